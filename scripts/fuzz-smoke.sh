#!/usr/bin/env bash
# The fuzzing step of CI: builds the fuzz preset and runs every fuzz target for about 30
# seconds on its seed corpus (scripts/fuzz.sh); fails when any target finds a problem.
set -euo pipefail
cd "$(dirname "$0")/.."
exec scripts/fuzz.sh "${FUZZ_SECONDS:-30}"
