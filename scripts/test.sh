#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test (GoogleTest and pytest, through ctest).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build
ctest --test-dir build --output-on-failure -j"$(nproc)"
