#!/usr/bin/env bash
# tessal-mpi on N ranks (default 3: rank 0 and two workers) against tessal-cli on one thread,
# on the 8 by 6 rectangle searched to its end: the runs alternate, so both see the same
# machine, and each pair's summaries must agree. Prints every time and the speed-up.
#
#   bench/mpi_vs_cli.sh [BUILD_DIR] [REPEATS] [RANKS]
set -euo pipefail
build=${1:-build}
repeats=${2:-3}
ranks=${3:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for _ in 1 2 3 4 5 6; do echo "........"; done >"$work/eight-by-six.txt"
mpirun=(mpirun --oversubscribe -np "$ranks")
[ "$(id -u)" -eq 0 ] && export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1

seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >"$work/out"
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }'
}

ratios=()
for i in $(seq "$repeats"); do
  cli=$(seconds "$build/tessal-cli" --board "$work/eight-by-six.txt" --quiet --jobs 1)
  cp "$work/out" "$work/cli.out"
  mpi=$(seconds "${mpirun[@]}" "$build/tessal-mpi" --board "$work/eight-by-six.txt" --quiet)
  cmp -s "$work/cli.out" "$work/out" || { echo "run $i: the summaries differ" >&2; exit 1; }
  ratio=$(awk -v a="$cli" -v b="$mpi" 'BEGIN { printf "%.2f", a / b }')
  ratios+=("$ratio")
  echo "run $i: tessal-cli --jobs 1 ${cli} s, mpirun -np $ranks tessal-mpi ${mpi} s, speed-up $ratio"
done
printf '%s\n' "${ratios[@]}" | sort -n | awk '{a[NR]=$1} END {print "median speed-up: " a[int((NR+1)/2)]}'
