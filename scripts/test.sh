#!/usr/bin/env bash
# Builds everything and runs every test: the C++ tests through CTest, then the Node tests
# against the freshly built addon. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)

cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs"
ctest --preset dev -j "$jobs"

node scripts/build-addon.js
node --test tests/node/
