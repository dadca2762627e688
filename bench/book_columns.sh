#!/usr/bin/env bash
# Every column's exact value at every move of random 7 x 6 games, natively on
# one thread, with an opening book: the worst and the median time of a
# solve by the number of pieces on the board. Random games from the
# referee's `random` players; every position before the last move of each.
#
#   [THREADS=N] bench/book_columns.sh GAMES FROM_PLY TO_PLY [BOOK] [BUILD]
#
# (THREADS: the solver's threads, default 1; zel-solve's own default is
# every processor.)
# BOOK and BUILD default to books/7x6.book and build. Positions deeper than the book take a
# search each: keep GAMES small for those plies.
set -euo pipefail
games=$1 from=$2 to=$3 book=${4:-books/7x6.book} build=${5:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/referee" random random --games "$games" --seed 7 --quiet --record "$work/games.jsonl" >/dev/null
sed -n 's/.*"moves":"\([1-7]*\)".*/\1/p' "$work/games.jsonl" |
  awk -v from="$from" -v to="$to" '{ for (n = from; n <= to && n < length($0); ++n) print substr($0, 1, n) }' \
  >"$work/positions"
# A first solve allocates the table, which no position should pay for: the
# position after 4444 (beyond no book of depth 4 or more) is solved first and left out.
{ echo 4444; cat "$work/positions"; } | "$build/zel-solve" --columns --time --threads "${THREADS:-1}" --memory 256 --book "$book" | tail -n +2 >"$work/solved"
# The moves, the 7 values, the microseconds and the nodes: by pieces, sorted by time.
awk '{ print (($0 ~ /^ /) ? 0 : length($1)), $(NF - 1) / 1000 }' "$work/solved" | sort -k1,1n -k2,2g |
  awk 'function report() { if (m) printf "%2d pieces: %5d positions, median %9.2f ms, worst %9.2f ms\n", ply, m, t[int((m + 1) / 2)], t[m] }
       $1 != ply { report(); ply = $1; m = 0 } { t[++m] = $2 } END { report() }'
