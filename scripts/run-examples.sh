#!/usr/bin/env bash
# Installs what is needed, builds, and evaluates the bundled sample requests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build
build/quillmar examples/requests.tsv
