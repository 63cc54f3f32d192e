#!/usr/bin/env bash
# tessal-mpi on N ranks (default 3: rank 0 and two workers) against tessal-cli on one thread,
# in both orders: the 8 by 6 rectangle searched to its end, and puzzle 2 up to 300,000,000
# moves. The runs of a case alternate, so both see the same machine, and each pair's
# summaries must agree. Prints every time and each case's median speed-up.
#
#   bench/mpi_vs_cli.sh [BUILD_DIR] [REPEATS] [RANKS] [CASE...]
#
# A CASE is one of rectangle-scan, rectangle-fewest, puzzle2-scan, puzzle2-fewest (default:
# all four; puzzle2-fewest takes minutes).
set -euo pipefail
build=${1:-build}
repeats=${2:-3}
ranks=${3:-3}
shift $(($# < 3 ? $# : 3))
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(rectangle-scan rectangle-fewest puzzle2-scan puzzle2-fewest)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for _ in 1 2 3 4 5 6; do echo "........"; done >"$work/eight-by-six.txt"
mpirun=(mpirun --oversubscribe -np "$ranks")
[ "$(id -u)" -eq 0 ] && export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1

arguments() {
  case $1 in
  rectangle-scan) echo "--board $work/eight-by-six.txt" ;;
  rectangle-fewest) echo "--board $work/eight-by-six.txt --order fewest" ;;
  puzzle2-scan) echo "--puzzle 2 --max-moves 300000000" ;;
  puzzle2-fewest) echo "--puzzle 2 --max-moves 300000000 --order fewest" ;;
  *) echo "unknown case: $1" >&2; return 1 ;;
  esac
}

seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >"$work/out"
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }'
}

for name in "${cases[@]}"; do
  read -r -a args <<<"$(arguments "$name")"
  ratios=()
  for i in $(seq "$repeats"); do
    cli=$(seconds "$build/tessal-cli" "${args[@]}" --quiet --jobs 1)
    cp "$work/out" "$work/cli.out"
    mpi=$(seconds "${mpirun[@]}" "$build/tessal-mpi" "${args[@]}" --quiet)
    cmp -s "$work/cli.out" "$work/out" || { echo "$name, run $i: the summaries differ" >&2; exit 1; }
    ratio=$(awk -v a="$cli" -v b="$mpi" 'BEGIN { printf "%.2f", a / b }')
    ratios+=("$ratio")
    echo "$name, run $i: tessal-cli --jobs 1 ${cli} s, mpirun -np $ranks tessal-mpi ${mpi} s, speed-up $ratio"
  done
  printf '%s\n' "${ratios[@]}" | sort -n |
    awk -v name="$name" '{a[NR]=$1} END {print name ": median speed-up " a[int((NR+1)/2)]}'
done
