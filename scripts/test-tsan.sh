#!/usr/bin/env bash
# Builds the tests that run code on several threads with clang and ThreadSanitizer and runs
# them: the parallel Map and Filter tests, the concurrent-call stress test, the shared cache
# test, the background releaser, the reading of large arrays and the merging of large joins
# on the thread pool, and value blocks carved from slabs and freed on other threads. Any
# report fails the script. Reports from inside the uninstrumented oneTBB library are
# suppressed by scripts/tsan.supp (see the notes there).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
targets=(nodes_expression_nodes_test engine_concurrency_test support_text_cache_test
  support_background_release_test value_json_tape_test builtins_collections_test
  value_block_memory_test)
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan.supp"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$(nproc)" --target "${targets[@]}"
build/tsan/tests/nodes_expression_nodes_test --gtest_filter='ParallelIteration*' --gtest_brief=1
build/tsan/tests/engine_concurrency_test --gtest_brief=1
build/tsan/tests/support_text_cache_test --gtest_brief=1
build/tsan/tests/support_background_release_test --gtest_brief=1
build/tsan/tests/value_json_tape_test --gtest_filter='*Parallel*' --gtest_brief=1
build/tsan/tests/builtins_collections_test --gtest_filter='*CollectionJoinTest*:*ParallelJoin*' \
  --gtest_brief=1
build/tsan/tests/value_block_memory_test --gtest_brief=1
