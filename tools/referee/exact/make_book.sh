#!/usr/bin/env bash
# Makes the perfect player's book: every position of fewer than PLIES moves
# that the perfect player can meet on the 7 x 6 board from the empty board,
# solved with the solver of the build.
#
#   tools/referee/exact/make_book.sh build/perfect-book 7 8 > tools/referee/exact/perfect_book.txt
#
# (the book shipped: every such position of up to six moves).
#
# Ply 1 is solved first and gives the empty board's line; then the plies
# two at a time (they depend only on the two before), JOBS processes at once.
set -euo pipefail
tool=$1 plies=$2 jobs=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

solve() {  # positions on stdin -> book lines, one position per process, which balances the load
  xargs -r -n 1 -P "$jobs" sh -c 'printf "%s\n" "$@" | "$0" solve' "$tool"
}

# One move: the seven positions, mirror images once.
printf '1\n2\n3\n4\n' | solve > "$work/1"
"$tool" root < "$work/1" > "$work/0"
for ((ply = 2; ply < plies; ply += 2)); do
  { "$tool" next < "$work/$((ply - 2))"
    if ((ply + 1 < plies)); then "$tool" next < "$work/$((ply - 1))"; fi
  } | solve > "$work/batch"
  awk -v ply="$ply" -v dir="$work" '{ n = ($1 == ".") ? 0 : length($1); print > (dir "/" n) }' "$work/batch"
  echo "make_book: plies $ply and $((ply + 1)) done at $(date -u +%T)" >&2
done

echo "# The perfect player's book: every position of fewer than $plies moves that it can meet"
echo "# from the empty board, made by make_book.sh $plies. The moves (. for none), then each"
echo "# column's value for the side to move in signed plies (book.h)."
cat "$work"/[0-9]* | awk '{ print (($1 == ".") ? 0 : length($1)), $0 }' | sort -k1,1n -k2,2 | cut -d' ' -f2-
