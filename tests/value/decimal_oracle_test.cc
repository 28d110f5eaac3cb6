// Checks Decimal against the table that scripts/gen_decimal_oracle.py computes with Python's
// decimal module: arithmetic, text reading, float conversion, rounding and comparison on
// thousands of random operands. A mismatch names the line of the table.
#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "value/decimal.h"

namespace korvel {
namespace {

// The text form of a result, or the table's word for its failure.
std::string outcome(const Result<Decimal>& result) {
  if (result.ok()) return result->to_string();
  const RuntimeError* runtime = result.error().as_runtime();
  if (runtime != nullptr && runtime->kind == RuntimeErrorKind::DivisionByZero) return "divzero";
  return "error";
}

Decimal operand(const std::string& text) {
  Result<Decimal> d = Decimal::parse(text);
  EXPECT_TRUE(d.ok()) << "operand " << text << " does not read";
  return d.ok() ? *d : Decimal();
}

// What `op` gives for the row's operands; empty for an unknown op.
std::string evaluate(const std::string& op, const std::vector<std::string>& args) {
  if (op == "add") return outcome(operand(args[0]).checked_add(operand(args[1])));
  if (op == "sub") return outcome(operand(args[0]).checked_sub(operand(args[1])));
  if (op == "mul") return outcome(operand(args[0]).checked_mul(operand(args[1])));
  if (op == "div") return outcome(operand(args[0]).checked_div(operand(args[1])));
  if (op == "rem") return outcome(operand(args[0]).checked_rem(operand(args[1])));
  if (op == "parse") return outcome(Decimal::parse(args[0]));
  if (op == "f64") {
    double value = 0;
    const std::string& t = args[0];
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (ec != std::errc() || end != t.data() + t.size()) return "bad double " + t;
    return outcome(Decimal::from_double(value));
  }
  if (op == "round") {
    return operand(args[0])
        .round_half_even(static_cast<std::uint32_t>(std::stoul(args[1])))
        .to_string();
  }
  if (op == "floor") return operand(args[0]).floor().to_string();
  if (op == "ceil") return operand(args[0]).ceil().to_string();
  if (op == "cmp") return std::to_string(operand(args[0]).compare(operand(args[1])));
  return {};
}

TEST(DecimalOracleTest, EveryRowMatches) {
  std::ifstream in(std::string(KORVEL_TEST_DATA) + "/decimal_oracle.txt");
  ASSERT_TRUE(in) << "cannot open decimal_oracle.txt";
  std::string line;
  int line_number = 0;
  int rows = 0;
  int mismatches = 0;
  while (std::getline(in, line)) {
    ++line_number;
    if (line.empty()) continue;
    std::istringstream fields(line);
    std::string op;
    fields >> op;
    std::vector<std::string> words;
    for (std::string word; fields >> word;)
      words.push_back(word);
    ASSERT_GE(words.size(), 2u) << "line " << line_number << ": " << line;
    const std::string expected = words.back();
    words.pop_back();
    const std::string actual = evaluate(op, words);
    ASSERT_FALSE(actual.empty()) << "line " << line_number << ": unknown op " << op;
    ++rows;
    if (actual != expected && ++mismatches <= 20) {
      ADD_FAILURE() << "line " << line_number << ": " << line << "\n  got " << actual;
    }
  }
  EXPECT_EQ(mismatches, 0) << "of " << rows << " rows";
  EXPECT_GT(rows, 4000);
}

}  // namespace
}  // namespace korvel
