// Topological order, Kahn's count, node and incoming-edge look-ups, and the index behind them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/builder.h"
#include "program/order.h"

namespace korvel {
namespace {

using testing_support::make_program;
using NT = NodeType;

std::vector<std::string> ids(const Program& program, const std::vector<std::size_t>& order) {
  std::vector<std::string> out;
  for (const std::size_t p : order)
    out.push_back(program.nodes[p].id);
  return out;
}

std::vector<std::string> order_of(const Program& program) {
  Result<std::vector<std::size_t>> order = topological_order(program);
  EXPECT_TRUE(order.ok()) << order.error().to_string();
  return order.ok() ? ids(program, *order) : std::vector<std::string>{};
}

TEST(TopologicalOrderTest, QueueIsFirstInFirstOut) {
  // Ready at the start in document order: a, e. Taking a releases c then b (the document
  // order of a's edges); d waits for its last edge, the one from b.
  const Program p = make_program(
      {{"d", NT::Expr}, {"a", NT::Const}, {"b", NT::Expr}, {"c", NT::Expr}, {"e", NT::Const}},
      {{"1", "a", "c", "a"}, {"2", "a", "b", "a"}, {"3", "c", "d", "a"}, {"4", "b", "d", "b"}},
      "d");
  EXPECT_EQ(order_of(p), (std::vector<std::string>{"a", "e", "c", "b", "d"}));
}

TEST(TopologicalOrderTest, EachNodeOnceAfterItsSources) {
  // Two edges between the same nodes count twice; x appears once, after a.
  const Program p = make_program({{"x", NT::Expr}, {"a", NT::Const}},
                                 {{"1", "a", "x", "a"}, {"2", "a", "x", "b"}}, "x");
  EXPECT_EQ(order_of(p), (std::vector<std::string>{"a", "x"}));
  // Only b has an incoming edge: a comes before b, c is free.
  const Program q = make_program({{"a", NT::Const}, {"b", NT::Output}, {"c", NT::Const}},
                                 {{"1", "a", "b", "value"}}, "b");
  EXPECT_EQ(order_of(q), (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_TRUE(order_of(make_program({}, {}, "x")).empty());
}

TEST(TopologicalOrderTest, CyclesFail) {
  const Program loop = make_program({{"a", NT::Expr}}, {{"1", "a", "a", "a"}}, "a");
  const Program three =
      make_program({{"o", NT::Const}, {"x", NT::Expr}, {"y", NT::Expr}, {"z", NT::Expr}},
                   {{"1", "x", "y", "a"}, {"2", "y", "z", "a"}, {"3", "z", "x", "a"}}, "o");
  for (const Program* p : {&loop, &three}) {
    Result<std::vector<std::size_t>> order = topological_order(*p);
    ASSERT_FALSE(order.ok());
    EXPECT_EQ(order.error(), Error::validation(ValidationErrorKind::CycleDetected,
                                               "Cannot topologically sort: cycle detected"));
    const Status status = check_cycles(*p);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(),
              Error::validation(ValidationErrorKind::CycleDetected, "Program contains a cycle"));
  }
  EXPECT_TRUE(check_cycles(make_program({{"a", NT::Const}, {"b", NT::Output}},
                                        {{"1", "a", "b", "value"}}, "b"))
                  .ok());
}

TEST(TopologicalOrderTest, UnvalidatedProgramsReportRatherThanGuess) {
  // Called without validation: edges naming unknown nodes and repeated node ids are errors,
  // never out-of-range reads.
  struct Row {
    Program program;
    Error error;
  };
  const std::vector<Row> rows = {
      {make_program({{"a", NT::Const}}, {{"e", "ghost", "a", "x"}}, "a"),
       Error::validation(ValidationErrorKind::InvalidEdgeReference,
                         "Edge 'e' references unknown source node: ghost")},
      {make_program({{"a", NT::Const}}, {{"e", "a", "ghost", "x"}}, "a"),
       Error::validation(ValidationErrorKind::InvalidEdgeReference,
                         "Edge 'e' references unknown target node: ghost")},
      {make_program({{"a", NT::Const}, {"a", NT::Const}}, {}, "a"),
       Error::validation_at_node(ValidationErrorKind::DuplicateNodeId, "Duplicate node ID: a",
                                 "a")},
  };
  for (const Row& row : rows) {
    Result<std::vector<std::size_t>> order = topological_order(row.program);
    ASSERT_FALSE(order.ok());
    EXPECT_EQ(order.error(), row.error);
    const Status status = check_cycles(row.program);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), row.error);
  }
}

TEST(LookupTest, GetNodeAndIncomingEdges) {
  Program p =
      make_program({{"a", NT::Const}, {"b", NT::Expr}, {"a", NT::Output}},
                   {{"1", "a", "b", "x"}, {"2", "b", "a", "value"}, {"3", "a", "b", "y"}}, "b");
  const ProgramIndex index(p);
  for (const Node* node : {get_node(p, "a"), get_node(p, index, "a")}) {
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->type, NT::Const);  // the first in document order
  }
  EXPECT_EQ(get_node(p, "zz"), nullptr);
  EXPECT_EQ(get_node(p, index, "zz"), nullptr);

  const auto edge_ids = [](const std::vector<const Edge*>& edges) {
    std::vector<std::string> out;
    for (const Edge* e : edges)
      out.push_back(e->id);
    return out;
  };
  EXPECT_EQ(edge_ids(incoming_edges(p, "b")), (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(edge_ids(incoming_edges(p, index, "b")), (std::vector<std::string>{"1", "3"}));
  EXPECT_TRUE(incoming_edges(p, "zz").empty());
  EXPECT_TRUE(incoming_edges(p, index, "zz").empty());
  // Nodes sharing an id share its incoming edges.
  EXPECT_EQ(index.incoming(0).size(), 1u);
  EXPECT_EQ(index.incoming(2).size(), 1u);
  EXPECT_EQ(index.first_duplicate_node(), 2u);

  // The index holds positions only, so it stays valid for the moved program.
  const Program moved = std::move(p);
  EXPECT_EQ(index.find_node(moved, "b"), 1u);
  EXPECT_EQ(edge_ids(incoming_edges(moved, index, "b")), (std::vector<std::string>{"1", "3"}));
}

TEST(LookupTest, IndexResolvesEdgeEndpoints) {
  const Program p = make_program({{"a", NT::Const}, {"b", NT::Output}},
                                 {{"1", "a", "b", "value"}, {"2", "ghost", "b", "value"}}, "b");
  const ProgramIndex index(p);
  EXPECT_EQ(index.edge_source(0), 0u);
  EXPECT_EQ(index.edge_target(0), 1u);
  EXPECT_EQ(index.edge_source(1), ProgramIndex::kNoNode);
  EXPECT_EQ(index.incoming(1).size(), 2u);  // edges into b whatever their source
  EXPECT_EQ(index.outgoing(0).size(), 1u);
}

}  // namespace
}  // namespace korvel
