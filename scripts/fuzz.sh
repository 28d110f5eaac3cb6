#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan, UBSan) and runs each for a while.
#   scripts/fuzz.sh [SECONDS]   seconds per target, default 60
# Seeds come from the example programs; corpora grow in build/fuzz/corpus/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
seconds="${1:-60}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
corpus=build/fuzz/corpus
mkdir -p "$corpus"/{json_value,program,expression,datetime,regex}
for example in examples/*/; do
  cp "$example/program.json" "$corpus/program/$(basename "$example").json"
  cp "$example/inputs.json" "$corpus/json_value/$(basename "$example").json"
done
printf 'a * 2 + xs[0] > 1 ? o.b.c : s[1]' >"$corpus/expression/seed"
printf '\001%%a %%e %%G-W%%V %%.3f %%:z %%Z %%+\n2024-02-29T23:30:00.5+05:30\nmonths\n13' \
  >"$corpus/datetime/seed"
printf '(?<name>\\w+)\\s(?=\\d)|[[:alpha:]]+?\\b\0ab12 c\xC3\xA9 aa' >"$corpus/regex/seed"
for target in json_value program expression datetime regex; do
  echo "fuzz: ${target} for ${seconds}s" >&2
  build/fuzz/fuzz/"${target}_fuzz" -max_total_time="$seconds" -max_len=4096 \
    "$corpus/$target" 2>&1 | tail -n 2
done
