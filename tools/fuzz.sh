#!/usr/bin/env bash
# Runs the fuzz targets (fuzz/*_fuzz.cpp) for a bounded time each, at most three at once.
#   tools/fuzz.sh SECONDS [TARGET...]   targets: scenario module map replay (default: all)
# Builds them first (build-fuzz/, Clang with libFuzzer and the sanitizers). Each target grows its
# corpus in build-fuzz/corpus/TARGET from the seeds in fuzz/corpus/TARGET (and examples/ or
# maps/); an input that crashes is saved as build-fuzz/crashes/TARGET/crash-*, and the script
# exits 1. Its log is build-fuzz/logs/TARGET.log.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: tools/fuzz.sh SECONDS [TARGET...]}
shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(scenario module map replay)

cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DVANTOR_FUZZ=ON \
  ${VANTOR_WERROR:+-DVANTOR_WERROR=$VANTOR_WERROR} >/dev/null
cmake --build build-fuzz --target "${targets[@]/%/_fuzz}"

run_one() {
  local target=$1 seconds=$2
  local seeds=(fuzz/corpus/"$target") dict=()
  case "$target" in
    scenario) seeds+=(examples) ;;
    map) seeds+=(maps) ;;
  esac
  case "$target" in
    scenario | module) dict=(-dict=fuzz/scenario.dict) ;;
    map) dict=(-dict=fuzz/map.dict) ;;
  esac
  mkdir -p build-fuzz/corpus/"$target" build-fuzz/crashes/"$target" build-fuzz/logs
  local log=build-fuzz/logs/$target.log
  local status=0
  ./build-fuzz/"${target}_fuzz" build-fuzz/corpus/"$target" "${seeds[@]}" "${dict[@]}" \
    -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix=build-fuzz/crashes/"$target"/ >"$log" 2>&1 || status=$?
  local runs
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  if [ "$status" -eq 0 ]; then
    echo "fuzz $target: $runs runs in $seconds s, no fault"
  else
    echo "fuzz $target: FAULT after $runs runs (status $status); see $log:"
    grep -m 3 -E 'ERROR|runtime error|a refusal|a loaded scenario|Test unit written' "$log" || tail -5 "$log"
  fi
  return "$status"
}
export -f run_one

printf '%s\n' "${targets[@]}" | xargs -P 3 -I{} bash -c 'run_one "$1" "$2"' _ {} "$seconds"
