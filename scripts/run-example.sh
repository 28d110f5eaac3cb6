#!/usr/bin/env bash
# Builds the Node addon (installing what is missing first) and runs one example program
# through it, printing the result record.
#   scripts/run-example.sh [NAME]    NAME is a folder of examples/ (default order-routing)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
node scripts/build-addon.js >&2
node examples/run.js "${1:-order-routing}"
