#!/usr/bin/env bash
# What a match costs in shards on Slurm against one referee on the same
# cores: GAMES (default 400) games of build/mirtal against the random player,
# once with one referee at --concurrency N (default 8) and once as N shards
# of one game at a time on a single-node cluster of this machine
# (tools/cluster/local-slurm), timed by the wall clock, submission to the
# merged report.
#
#   bench/cluster_match.sh [BUILD_DIR [N [CPUS]]]
#
# CPUS, a taskset list such as 0-7, pins both runs (and the cluster's
# daemons, whose tasks inherit it) to those cores. The load average is
# printed before and after: other work on the machine skews the figure.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
shards=${2:-8}
cpus=${3:-}
games=${GAMES:-400}
pin=()
[ -n "$cpus" ] && pin=(taskset -c "$cpus")
work=$(mktemp -d)
trap 'tools/cluster/local-slurm stop "$work/cluster"; rm -rf "$work"' EXIT
export "$("${pin[@]}" tools/cluster/local-slurm start "$work/cluster")"

echo "cores: $(nproc), pinned to: ${cpus:-none}, load: $(cut -d' ' -f1-3 /proc/loadavg)"
match=("$build/mirtal" random --games "$games" --quiet)
seconds() { # LABEL COMMAND...: the wall-clock seconds; its report's first line on stderr
  local label=$1 start end
  shift
  start=$(date +%s.%N)
  "$@" >"$work/$label.out" 2>"$work/$label.err" || true
  end=$(date +%s.%N)
  echo "$label: $(grep '^result: ' "$work/$label.out" || echo "no result: $(tail -n 3 "$work/$label.err")")" >&2
  awk -v start="$start" -v end="$end" 'BEGIN { print end - start }'
}
one=$(seconds "one referee" "${pin[@]}" "$build/referee" "${match[@]}" --concurrency "$shards")
sharded=$(seconds "$shards shards" tools/cluster/slurm-match --shards "$shards" --dir "$work/run" -- \
  "$build/referee" "${match[@]}")
awk -v one="$one" -v sharded="$sharded" -v n="$shards" 'BEGIN {
  printf "one referee at concurrency %s: %.2f s, %s shards on Slurm: %.2f s, ratio %.2f\n", n, one, n, sharded, sharded / one }'
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
