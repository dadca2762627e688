#!/usr/bin/env bash
# What the players' sandbox costs a match: GAMES (default 2000) games of
# build/mirtal against the random player at --concurrency N (default 16),
# with the sandbox and with --no-sandbox, alternating ROUNDS times (default
# 2) so that the machine's other work weighs on both alike; timed by the
# wall clock, and the sandbox's share of the unsandboxed speed printed.
#
#   bench/sandbox_speed.sh [BUILD_DIR [N]]
set -euo pipefail
build=${1:-build}
concurrency=${2:-16}
games=${GAMES:-2000}
rounds=${ROUNDS:-2}

echo "cores: $(nproc), games: $games, concurrency: $concurrency, load: $(cut -d' ' -f1-3 /proc/loadavg)"
seconds() {
    local start end
    start=$(date +%s.%N)
    "$build/referee" "$build/mirtal" random --games "$games" --quiet --concurrency "$concurrency" "$@" \
        | grep '^result: ' >&2
    end=$(date +%s.%N)
    awk -v start="$start" -v end="$end" 'BEGIN { print end - start }'
}
sandboxed=0
unsandboxed=0
for ((round = 1; round <= rounds; ++round)); do
    with=$(seconds)
    without=$(seconds --no-sandbox)
    echo "round $round: sandbox $with s, no sandbox $without s"
    sandboxed=$(awk -v a="$sandboxed" -v b="$with" 'BEGIN { print a + b }')
    unsandboxed=$(awk -v a="$unsandboxed" -v b="$without" 'BEGIN { print a + b }')
done
awk -v with="$sandboxed" -v without="$unsandboxed" -v games="$games" -v rounds="$rounds" 'BEGIN {
    printf "games per second: sandbox %.1f, no sandbox %.1f; the sandbox runs at %.0f %% of the speed without\n",
        games * rounds / with, games * rounds / without, 100 * without / with }'
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
