#!/usr/bin/env bash
# Builds the libFuzzer targets (clang 14, ASan + UBSan, in their own build directory, apart from the
# GCC build) and runs each for SECONDS (default 60), from the seeds of the test cases and of the
# shared corpus (read where it lies) plus the corpus the earlier runs grew in the build directory.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]      targets: the *_fuzzer.cpp names without the suffix
#
# Environment: QUILLMAR_FUZZ_DIR (build directory, default build-fuzz), QUILLMAR_CORPUS_DIR (the
# shared corpus, default ../shared/corpus beside the project), QUILLMAR_FUZZ_SEEDS_PER_FILE (values
# taken from each corpus file), QUILLMAR_FUZZ_JOBS (targets run at once, default 1).
# A crash, a failed check, a leak or an input slower than 10 seconds stops the script with an error;
# the input is kept in $QUILLMAR_FUZZ_DIR/fuzz/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
dir=${QUILLMAR_FUZZ_DIR:-build-fuzz}
corpus=${QUILLMAR_CORPUS_DIR:-$PWD/../shared/corpus}

CC=clang-14 CXX=clang++-14 cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMAR_FUZZ=ON \
  -DQUILLMAR_BENCH=OFF >/dev/null
cmake --build "$dir" --target fuzzers -j"$(nproc)"

rm -rf "$dir/fuzz/seeds"
seed_args=(--per-file "${QUILLMAR_FUZZ_SEEDS_PER_FILE:-150}")
[ -d "$corpus" ] && seed_args+=(--corpus "$corpus")
/usr/bin/python3 fuzz/make_seeds.py "$dir/fuzz/seeds" "${seed_args[@]}"

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for f in fuzz/*_fuzzer.cpp; do targets+=("$(basename "$f" _fuzzer.cpp)"); done
fi

run() {
  local t=$1 log="$dir/fuzz/logs/$1.log"
  mkdir -p "$dir/fuzz/corpus/$t" "$dir/fuzz/artifacts" "$dir/fuzz/logs"
  if ! "$dir/fuzz/${t}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$dir/fuzz/artifacts/$t-" \
      "$dir/fuzz/corpus/$t" "$dir/fuzz/seeds/$t" >"$log" 2>&1; then
    echo "FAILED: $t (see $log)"
    grep -m1 -A30 -E 'fuzz check failed|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error' "$log" || tail -30 "$log"
    return 1
  fi
  local runs cov
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$')
  cov=$(grep -E '^#[0-9]+' "$log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[0-9a-zA-Z]+')
  printf '%-20s %10s runs  %s\n' "$t" "$runs" "$cov"
}

export -f run
export UBSAN_OPTIONS="print_stacktrace=1 ${UBSAN_OPTIONS:-}"
export dir seconds
jobs=${QUILLMAR_FUZZ_JOBS:-1}
status=0
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run {}' || status=1
exit $status
