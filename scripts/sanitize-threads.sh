#!/usr/bin/env bash
# Builds the library and the concurrency test with ThreadSanitizer (build-tsan/) and runs the test:
# every export from many threads at once while the log settings change.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-tsan}
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMAR_TSAN=ON -DQUILLMAR_BENCH=OFF >/dev/null
cmake --build "$dir" --target concurrency_tests -j"$(nproc)"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
  ctest --test-dir "$dir" -R '^Concurrency\.' --output-on-failure
