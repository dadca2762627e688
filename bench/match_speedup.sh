#!/usr/bin/env bash
# How much faster a match runs with games played at once: GAMES (default 200)
# games of build/mirtal against the random player with --concurrency 1 and
# with --concurrency N (default 8), timed by the wall clock.
#
#   bench/match_speedup.sh [BUILD_DIR [N [CPUS]]]
#
# CPUS, a taskset list such as 0-7, pins both runs to those cores. The load
# average is printed before and after: other work on the machine skews the
# figure.
set -euo pipefail
build=${1:-build}
concurrency=${2:-8}
cpus=${3:-}
games=${GAMES:-200}
pin=()
[ -n "$cpus" ] && pin=(taskset -c "$cpus")

echo "cores: $(nproc), pinned to: ${cpus:-none}, load: $(cut -d' ' -f1-3 /proc/loadavg)"
seconds() {
    local start end
    start=$(date +%s.%N)
    "${pin[@]}" "$build/referee" "$build/mirtal" random --games "$games" --quiet --concurrency "$1" \
        | grep '^result: ' >&2
    end=$(date +%s.%N)
    awk -v start="$start" -v end="$end" 'BEGIN { print end - start }'
}
one=$(seconds 1)
many=$(seconds "$concurrency")
awk -v one="$one" -v many="$many" -v n="$concurrency" \
    'BEGIN { printf "concurrency 1: %.2f s, concurrency %s: %.2f s, speed-up %.2f\n", one, n, many, one / many }'
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
