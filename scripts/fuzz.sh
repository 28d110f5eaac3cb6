#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan, UBSan, the whole library instrumented) and runs
# each for a while on a working copy of its committed seeds (fuzz/corpus/TARGET) with its
# dictionary (fuzz/*.dict). Stops at the first target that finds a crash, a leak or a hang;
# libFuzzer leaves the input as crash-*, leak-* or timeout-* in build/fuzz/findings/.
#   scripts/fuzz.sh [SECONDS]   seconds per target, default 60
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
seconds="${1:-60}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

declare -A dictionaries=([json_value]=json_value [program]=program [program_read]=program
                         [expression]=expression)
# The seeds are made from the test tables, the parser corpus and the examples.
python3 scripts/gen-fuzz-corpus.py >/dev/null
work=build/fuzz/corpus
findings=build/fuzz/findings
mkdir -p "$findings"
for target in json_value program_read program expression datetime regex; do
  mkdir -p "$work/$target"
  cp -rn fuzz/corpus/"$target"/. "$work/$target/"
  echo "fuzz: ${target} for ${seconds}s" >&2
  log="build/fuzz/${target}.log"
  if ! nice build/fuzz/fuzz/"${target}_fuzz" -max_total_time="$seconds" -max_len=8192 \
      -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      ${dictionaries[$target]:+-dict=fuzz/${dictionaries[$target]}.dict} \
      -artifact_prefix="$findings/" \
      "$work/$target" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "fuzz: ${target} failed; the input is in $findings/" >&2
    exit 1
  fi
  grep -E '^#[0-9]+ +DONE|stat::number_of_executed_units|cov:' "$log" | tail -n 2 >&2
done
