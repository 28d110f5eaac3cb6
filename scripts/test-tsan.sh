#!/usr/bin/env bash
# Builds the tests that run code on several threads with clang and ThreadSanitizer and runs
# them: the parallel Map and Filter tests, the concurrent-call stress test and the shared
# cache test. Any report fails the script. Reports from inside the uninstrumented oneTBB
# library are suppressed by scripts/tsan.supp (see the notes there).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
targets=(nodes_expression_nodes_test engine_concurrency_test support_text_cache_test)
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan.supp"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$(nproc)" --target "${targets[@]}"
build/tsan/tests/nodes_expression_nodes_test --gtest_filter='ParallelIteration*' --gtest_brief=1
build/tsan/tests/engine_concurrency_test --gtest_brief=1
build/tsan/tests/support_text_cache_test --gtest_brief=1
