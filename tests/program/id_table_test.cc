// IdTable: first positions, repeats and look-ups, also when crafted ids crowd one hash slot
// and the table falls back to its sorted list.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "program/builder.h"
#include "program/id_table.h"
#include "program/validate.h"

namespace korvel {
namespace {

using program_detail::IdTable;

// `count` distinct ids whose hashes share their low `bits` bits, so in a table of 2^bits
// slots they all start probing at the same slot.
std::vector<std::string> crowded_ids(std::size_t count, unsigned bits) {
  std::map<std::uint64_t, std::vector<std::string>> by_slot;
  for (std::size_t i = 0;; ++i) {
    std::string id = "n" + std::to_string(i);
    std::vector<std::string>& ids = by_slot[IdTable::hash(id) & ((std::uint64_t{1} << bits) - 1)];
    ids.push_back(std::move(id));
    if (ids.size() == count) return ids;
  }
}

// Checks the table against a plain map on the ids `ids`.
void expect_like_a_map(const std::vector<std::string>& ids) {
  IdTable table;
  const auto key_of = [&ids](std::size_t p) -> std::string_view { return ids[p]; };
  std::vector<std::pair<std::size_t, std::size_t>> repeats;
  table.build(ids.size(), key_of,
              [&](std::size_t p, std::size_t first) { repeats.emplace_back(p, first); });
  std::map<std::string, std::size_t> first;
  std::vector<std::pair<std::size_t, std::size_t>> expected;
  for (std::size_t p = 0; p < ids.size(); ++p) {
    const auto [it, inserted] = first.emplace(ids[p], p);
    if (!inserted) expected.emplace_back(p, it->second);
  }
  EXPECT_EQ(repeats, expected);
  for (const auto& [id, position] : first)
    EXPECT_EQ(table.find(id, key_of), position) << id;
  EXPECT_FALSE(table.find("absent", key_of));
  EXPECT_EQ(table.find("", key_of).has_value(), first.count("") == 1);
}

TEST(IdTableTest, FirstPositionsAndRepeats) {
  expect_like_a_map({});
  expect_like_a_map({"a"});
  expect_like_a_map({"a", "b", "a", "c", "b", "a", ""});
}

TEST(IdTableTest, CrowdedIdsFallBackToTheSortedList) {
  // 300 ids in a table of 1024 slots, all with one home slot: far past the probe limit.
  std::vector<std::string> ids = crowded_ids(300, 10);
  ids.push_back(ids[7]);
  ids.push_back(ids[3]);
  ids.push_back(ids[7]);
  expect_like_a_map(ids);
  // A few crowded ids stay within the probe limit of the hashed table.
  std::vector<std::string> few = crowded_ids(20, 4);
  few.push_back(few[0]);
  expect_like_a_map(few);
}

TEST(IdTableTest, ValidationWithCrowdedIds) {
  std::vector<testing_support::N> nodes;
  std::vector<testing_support::E> edges;
  const std::vector<std::string> ids = crowded_ids(500, 11);
  for (const std::string& id : ids)
    nodes.push_back({id, NodeType::Const});
  nodes.push_back({"out", NodeType::Output});
  edges.push_back({"e", ids[250], "out", "value"});
  EXPECT_TRUE(testing_support::make_program(nodes, edges, "out").validate().ok());
  nodes.push_back({ids[42], NodeType::Const});
  const Status status = testing_support::make_program(nodes, edges, "out").validate();
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), Error::validation_at_node(ValidationErrorKind::DuplicateNodeId,
                                                      "Duplicate node ID: " + ids[42], ids[42]));
}

}  // namespace
}  // namespace korvel
