// What reading a program costs in memory: a document with more nodes than a program may have
// keeps only the first kMaxNodes records (and fails validation as before), and
// program_heap_bytes never counts less than the heap a read program really holds. The heap is
// counted through this test program's own global operator new (support/heap_counter.h).
#include <gtest/gtest.h>

#include <string>

#include "program/footprint.h"
#include "program/reader.h"
#include "program/validate.h"
#include "support/heap_counter.h"

namespace korvel {
namespace {

using testing_support::live_heap_bytes;
using testing_support::peak_heap_bytes;
using testing_support::reset_heap_peak;

// A document of `count` Const nodes n0, n1, ...; node `broken` (if any) lacks its type.
std::string many_nodes(std::size_t count, std::size_t broken = SIZE_MAX) {
  std::string text = R"({"specVersion":"1.0","id":"p","name":"n","nodes":[)";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += R"({"id":"node-number-)" + std::to_string(i) + '"';
    if (i != broken) text += R"(,"type":"Const","data":{"value":{"k":[1,2,3]}})";
    text += '}';
  }
  return text + R"(],"edges":[],"outputNodeId":"n0"})";
}

TEST(ReadingMemoryTest, KeepsOnlyTheFirstNodeRecordsAndReportsTheFullCount) {
  const std::string text = many_nodes(20000);
  (void)read_program(text);  // the thread's reader buffers reach their size
  const std::size_t before = reset_heap_peak();
  Result<Program> program = read_program(text);
  const std::size_t peak = peak_heap_bytes.load() - before;
  ASSERT_TRUE(program.ok()) << program.error().to_string();
  EXPECT_EQ(program->nodes.size(), kMaxNodes);
  EXPECT_EQ(program->node_count(), 20000u);
  EXPECT_EQ(program->nodes.back().id, "node-number-999");
  // Keeping every node record read would cost several times the text itself.
  if (testing_support::kHeapCounted) {
    EXPECT_LT(peak, text.size()) << "peak " << peak << " for " << text.size() << " text bytes";
  }

  const Status valid = program->validate();
  ASSERT_FALSE(valid.ok());
  EXPECT_EQ(valid.error().as_validation()->kind, ValidationErrorKind::TooManyNodes);
  EXPECT_EQ(valid.error().message(), "Program has 20000 nodes, maximum is 1000");
}

TEST(ReadingMemoryTest, NodesBeyondTheLimitAreStillCheckedInOrder) {
  // A malformed node past the limit fails the read with its own path.
  Result<Program> late = read_program(many_nodes(1500, 1200));
  ASSERT_FALSE(late.ok());
  EXPECT_NE(late.error().message().find("$.nodes[1200]"), std::string_view::npos)
      << late.error().message();
  // The version is checked before the count.
  std::string text = many_nodes(1001);
  text.replace(text.find("1.0"), 3, "9.9");
  Result<Program> versioned = read_program(text);
  ASSERT_TRUE(versioned.ok());
  EXPECT_EQ(versioned->validate().error().as_validation()->kind,
            ValidationErrorKind::UnsupportedSpecVersion);
}

TEST(ReadingMemoryTest, HeapEstimateCoversWhatAReadProgramHolds) {
  if (!testing_support::kHeapCounted) GTEST_SKIP() << "the heap is not counted in this build";
  const std::string texts[] = {
      many_nodes(300),
      // Long strings and values, every config variant shape, metadata and edges.
      R"({"specVersion":"1.1","id":"a program id longer than sixteen","name":"n",
          "description":"a description that does not fit in a short string buffer",
          "inputs":[{"name":"an input with a long name","type":"Number"}],
          "nodes":[
           {"id":"first node with a long id","type":"Expr",
            "data":{"expression":"a + b * someLongVariableName","config":{"input_ports":["a","b"]}},
            "metadata":{"label":"a label that is long enough","description":"and a long text"}},
           {"id":"m","type":"Match","data":{"config":{"cases":[{"pattern":"a long pattern text",
            "value":{"nested":[{"deep":["strings that are longer than sixteen bytes"]}]}}],
            "default":[1,2,3,4,5,6,7,8,9,10]}}},
           {"id":"g","type":"Const","data":{"config":{"input_ports":1,"a key longer than 16":
            {"x":"a value longer than sixteen"}}}},
           {"id":"l","type":"Lambda","data":{"config":{"params":["item","index","accumulator"],
            "expr":"item * index + accumulator"}}}],
          "edges":[{"id":"an edge id longer than sixteen","source":"first node with a long id",
                    "target":"m","targetHandle":"value"}],
          "outputNodeId":"first node with a long id"})"};
  for (const std::string& text : texts) {
    (void)read_program(text);
    const std::size_t before = live_heap_bytes.load();
    Result<Program> program = read_program(text);
    ASSERT_TRUE(program.ok()) << program.error().to_string();
    const std::size_t held = live_heap_bytes.load() - before;
    const std::size_t estimate = program_heap_bytes(*program);
    EXPECT_GE(estimate, held);
    EXPECT_LE(estimate, held + held / 2) << "the estimate should stay close";
  }
}

}  // namespace
}  // namespace korvel
