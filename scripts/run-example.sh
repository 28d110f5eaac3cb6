#!/usr/bin/env bash
# Builds the Node addon and the korvel command (installing what is missing first), runs one
# example program through the addon, printing the result record, and writes the run's trace
# page with the command, saying where on standard error.
#   scripts/run-example.sh [NAME]    NAME is a folder of examples/ (default order-routing)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
node scripts/build-addon.js >&2
name="${1:-order-routing}"
status=0
node examples/run.js "$name" || status=$?
folder="examples/$name"
if [[ -f "$folder/program.json" ]]; then
  page="build/examples/$name.html"
  mkdir -p build/examples
  context=()
  [[ -f "$folder/context.json" ]] && context=(--context "$folder/context.json")
  build/addon/cli/korvel run "$folder/program.json" --inputs "$folder/inputs.json" \
    "${context[@]}" --html "$page" >/dev/null || true
  echo "Trace page of this run: $page" >&2
fi
exit "$status"
