// Tests for the memory of value blocks: values made under a TransientBlocks mark read and
// compare like any other, slabs go back to the pool once every block on them is freed (by
// any thread, in any order), a parallel read hands the mark to its worker threads, and blocks
// outside the mark still come from the general allocator.
#include "value/block_memory.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "value/json.h"
#include "value/value.h"

namespace korvel {
namespace {

// Under AddressSanitizer every block comes from operator new.
const bool kSlabs = detail::slabs_in_use();

// A text of `count` records with strings long enough to need a block of their own.
std::string records_text(std::size_t count) {
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += R"({"id":)" + std::to_string(i) + R"(,"name":"a customer name of some length )" +
            std::to_string(i) + R"(","tags":["x","y"]})";
  }
  return text + "]";
}

TEST(BlockMemoryTest, TransientValuesMatchOrdinaryOnesAndTheirSlabsReturnToThePool) {
  const std::string text = records_text(20'000);  // read on the thread pool
  const Value ordinary = *json::parse_value(text);
  const std::size_t pooled_before = detail::pooled_slabs();
  {
    Value transient;
    {
      const TransientBlocks mark;
      transient = *json::parse_value(text);
      // A copy of a value made outside the mark shares its blocks; a new string inside it
      // comes from a slab and outlives the mark.
      EXPECT_EQ(transient, ordinary);
      EXPECT_EQ(json::to_json(transient), json::to_json(ordinary));
    }
    EXPECT_FALSE(transient_blocks());
    // Freed on another thread, as the background releaser does.
    std::thread([moved = std::move(transient)]() mutable { moved = Value(); }).join();
  }
  if (kSlabs) {
    // Every slab the records filled is back, except the ones threads still carve from.
    EXPECT_GT(detail::pooled_slabs(), pooled_before + 10);
  }
  // The pooled slabs serve the next read, which gives the same value again.
  {
    const TransientBlocks mark;
    EXPECT_EQ(*json::parse_value(text), ordinary);
  }
}

TEST(BlockMemoryTest, RepeatedReadsReuseTheirSlabs) {
  const std::string text = records_text(5'000);
  std::size_t pooled_after_first = 0;
  for (int round = 0; round < 20; ++round) {
    {
      const TransientBlocks mark;
      const Value value = *json::parse_value(text);
      ASSERT_EQ(value.as_array()->size(), 5'000u);
    }
    if (round == 0) pooled_after_first = detail::pooled_slabs();
  }
  // The first round's slabs came back, and a slab never given back would leave the pool a
  // little smaller after every round.
  if (kSlabs) {
    EXPECT_GT(pooled_after_first, 0u);
    EXPECT_GE(detail::pooled_slabs() + 4, pooled_after_first);
  }
}

TEST(BlockMemoryTest, BlocksFreedInAnyOrderOnSeveralThreadsFreeTheirSlab) {
  std::vector<Value> strings;
  {
    const TransientBlocks mark;
    for (int i = 0; i < 5'000; ++i)
      strings.push_back(
          Value::string("a string of more than twenty-one bytes " + std::to_string(i)));
  }
  const std::size_t pooled_before = detail::pooled_slabs();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&strings, t] {
      for (std::size_t i = static_cast<std::size_t>(t); i < strings.size(); i += 4)
        strings[strings.size() - 1 - i] = Value();
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  if (kSlabs) {
    EXPECT_GT(detail::pooled_slabs(), pooled_before);
  }
}

// Strings long enough for a block of their own.
Value long_string(int i) {
  return Value::string("a string of more than twenty-one bytes " + std::to_string(i));
}

// A call whose blocks are all gone when its mark ends leaves the thread's slab to be carved
// again from where that call began; a block that outlives its mark keeps its memory.
TEST(BlockMemoryTest, ACallThatFreesEveryBlockLeavesItsMemoryToTheNext) {
  if (!kSlabs) GTEST_SKIP() << "blocks come from operator new in this build";
  const void* first_block = nullptr;
  {
    const TransientBlocks mark;
    Value primer = long_string(0);  // the thread's slab is in use from here on
  }
  for (int call = 0; call < 3; ++call) {
    const TransientBlocks mark;
    const Value a = long_string(1);
    const Value b = long_string(2);
    if (call == 0) first_block = a.as_str()->data();
    EXPECT_EQ(a.as_str()->data(), first_block) << "call " << call;
    EXPECT_NE(b.as_str()->data(), first_block);
  }
  Value kept;
  {
    const TransientBlocks mark;
    kept = long_string(3);
    EXPECT_EQ(kept.as_str()->data(), first_block);
  }
  {
    const TransientBlocks mark;
    const Value next = long_string(4);
    EXPECT_NE(next.as_str()->data(), first_block);
    EXPECT_EQ(*kept.as_str(), *long_string(3).as_str());
  }
}

TEST(BlockMemoryTest, TheMarkNestsAndLargeBlocksStayOrdinary) {
  EXPECT_FALSE(transient_blocks());
  {
    const TransientBlocks outer;
    EXPECT_TRUE(transient_blocks());
    {
      const TransientBlocks inner(false);
      EXPECT_FALSE(transient_blocks());
    }
    EXPECT_TRUE(transient_blocks());
    const Value large = Value::string(std::string(100'000, 'z'));
    EXPECT_EQ(large.as_str()->size(), 100'000u);
  }
  EXPECT_FALSE(transient_blocks());
}

}  // namespace
}  // namespace korvel
