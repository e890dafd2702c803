#!/usr/bin/env bash
# Installs what is needed, builds the library and the quillmar command (not the tests and
# benchmarks), and scans the bundled sample requests and access log.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build build --target quillmar_cli -j"$(nproc)"
build/quillmar scan examples/requests.jsonl examples/access.log
