// The read-program cache holds no more than its byte bound, measured on the real heap: many
// distinct programs whose records cost far more than their text go through it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/json_call.h"
#include "support/heap_counter.h"

namespace korvel {
namespace {

// A valid program whose Const values cost many times their text: `tag` makes it distinct.
std::string costly_program(std::size_t tag) {
  std::string values = "[";
  for (int i = 0; i < 400; ++i)
    values += i == 0 ? "[1]" : ",[1]";
  values += "]";
  std::string text =
      R"({"specVersion":"1.0","id":"p)" + std::to_string(tag) + R"(","name":"n","nodes":[)";
  for (int n = 0; n < 40; ++n) {
    if (n > 0) text += ',';
    text +=
        R"({"id":"c)" + std::to_string(n) + R"(","type":"Const","data":{"value":)" + values + "}}";
  }
  return text + R"(],"edges":[],"outputNodeId":"c0"})";
}

TEST(ProgramCacheTest, HoldsNoMoreThanItsByteBound) {
  if (!testing_support::kHeapCounted) GTEST_SKIP() << "the heap is not counted in this build";
  constexpr std::size_t kBound = std::size_t{64} << 20;  // the cache's byte bound
  const std::size_t before = testing_support::live_heap_bytes.load();
  std::size_t text_bytes = 0;
  for (std::size_t tag = 0; tag < 250; ++tag) {
    const std::string text = costly_program(tag);
    text_bytes += text.size();
    ASSERT_TRUE(read_prepared_program(text).ok());
  }
  const std::size_t held = testing_support::live_heap_bytes.load() - before;
  EXPECT_GT(held, kBound / 2) << "the programs should fill the cache";
  EXPECT_LE(held, kBound + (std::size_t{1} << 20))
      << "held " << held << " bytes after " << text_bytes << " bytes of program text";
}

}  // namespace
}  // namespace korvel
