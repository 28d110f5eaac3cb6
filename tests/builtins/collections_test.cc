// Tests for the collection builtins: rows of expressions through the evaluator (tolerance
// of non-arrays, index normalisation, ordering, grouping and joining by key text, aggregates,
// range bounds), then the shared sort on a shuffled list of mixed variants and the run
// limits stopping every loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "builtins/builtins.h"
#include "builtins/reshape.h"
#include "support/builtin_harness.h"
#include "value/json.h"
#include "value/limits.h"
#include "value/sort.h"

namespace korvel::builtins {
namespace {

using testing_support::BuiltinRow;
constexpr auto kInvalid = RuntimeErrorKind::InvalidArgument;
constexpr auto kType = RuntimeErrorKind::TypeError;

// Tagged decimals whose scale a JSON number would lose.
constexpr std::string_view kScaled =
    R"({"a": {"_type": "Decimal", "value": "1.5"}, "b": {"_type": "Decimal", "value": "1.50"},
        "c": {"_type": "Decimal", "value": "1.10"}, "one": {"_type": "Decimal", "value": "1.0"},
        "max": {"_type": "Decimal", "value": "79228162514264337593543950335"}})";

const BuiltinRow kAccessRows[] = {
    {"arrayLength('abc')", "0"},
    {"arrayLength([1, [2, 3], {}])", "3"},
    {"arrayLength()", "", kInvalid, "Function 'arrayLength' requires at least 1 argument(s)"},
    {"first([])", "null"},
    {"first(5)", "null"},
    {"[first([7, 8]), last([7, 8]), last('x'), last([])]", "[7, 8, null, null]"},
    // at: truncation toward zero, negative from the end, outside gives null.
    {"[at([10, 20, 30], -1), at([10, 20, 30], 1.9), at([10, 20, 30], -1.5)]", "[30, 20, 30]"},
    {"[at([10, 20, 30], 3), at([10, 20, 30], -4), at('abc', 0)]", "[null, null, null]"},
    {"at([10, 20, 30], '1')", "20"},
    {"at([10, 20, 30], true)", "20"},
    // An index beyond 64 bits counts as -1: the last element.
    {"at([10, 20, 30], 100000000000000000000)", "30"},
    {"at([10, 20, 30])", "", kInvalid, "Function 'at' requires at least 2 argument(s)"},
    {"at([10, 20, 30], null)", "", kType, "Function 'at' argument 2 must be a number"},
    // slice: both bounds truncated and normalised; start >= end is empty.
    {"slice([1, 2, 3, 4], 1)", "[2, 3, 4]"},
    {"slice([1, 2, 3, 4], -2)", "[3, 4]"},
    {"slice([1, 2, 3, 4], 1, -1)", "[2, 3]"},
    {"slice([1, 2, 3, 4], 3, 1)", "[]"},
    {"slice([1, 2, 3, 4], -10, 100)", "[1, 2, 3, 4]"},
    {"slice([1, 2, 3, 4], 1.7, '3.9')", "[2, 3]"},
    {"slice([1, 2, 3, 4], 100000000000000000000)", "[1, 2, 3, 4]"},
    {"slice([1, 2, 3, 4], 1, 100000000000000000000)", "[2, 3, 4]"},
    {"slice([1, 2, 3, 4], 0, null)", "", kType, "Function 'slice' argument 3 must be a number"},
    {"slice('abc', 0, null)", "[]"},  // the end is read only for an array
    {"slice('abc', 'x')", "", kType, "Function 'slice' argument 2 must be a number"},
    {"slice([1])", "", kInvalid, "Function 'slice' requires at least 2 argument(s)"},
};
BUILTIN_ROWS_TEST(CollectionAccess, kAccessRows);

const BuiltinRow kBuildingRows[] = {
    {"concatArrays([1], 2, [3, [4]])", "[1, 3, [4]]"},
    {"concatArrays()", "[]"},
    {"append(5, 6)", "[6]"},
    {"append([1], [2])", "[1, [2]]"},
    {"prepend([1, 2], [0])", "[[0], 1, 2]"},
    {"prepend(null, 0)", "[0]"},
    {"append([1])", "", kInvalid, "Function 'append' requires at least 2 argument(s)"},
    {"reverse([1, 'b', [3]])", R"([[3], "b", 1])"},
    {"reverse({a: 1})", "[]"},
    {"flatten([1, [2, [3]], []])", "[1, 2, [3]]"},
    {"flatten(null)", "[]"},
    // unique tells elements apart by JSON text: 1.5 and 1.50 both stay.
    {"unique([1, '1', 1, [1], [1], {a: 1}, {a: 1}])", R"([1, "1", [1], {"a": 1}])"},
    {"unique([a, b, a])",
     R"([{"_type": "Decimal", "value": "1.5"}, {"_type": "Decimal", "value": "1.50"}])",
     {},
     "",
     kScaled},
    {"unique('abc')", "[]"},
    {"zip([1, 2, 3], 'x', [4, 5])", "[[1, 4], [2, 5]]"},
    {"zip([1], [], [2])", "[]"},
    {"zip()", "[]"},
};
BUILTIN_ROWS_TEST(CollectionBuilding, kBuildingRows);

const BuiltinRow kSearchRows[] = {
    {"[contains([a], b), indexOf([0, a], b)]", "[true, 1]", {}, "", kScaled},
    {"contains('abc', 'b')", "false"},
    {"contains([1, [2]], [2])", "true"},
    {"[indexOf([1, 2, 3, 2], 2), indexOf([1], '1'), indexOf('x', 1)]", "[1, -1, -1]"},
    {"contains([1])", "", kInvalid, "Function 'contains' requires at least 2 argument(s)"},
    // some/every in their three forms; an empty array, a non-array.
    {"[some([]), every([]), some('x'), every('x')]", "[false, true, false, false]"},
    {"[some([0, '', null]), some([0, 'a']), every([1, 'a']), every([1, 0])]",
     "[false, true, true, false]"},
    {"[some([1, 2], 2), every([2, 2.0], 2), every([2, '2'], 2)]", "[true, true, false]"},
    {"[some([{k: 1}, {}], 'k', 1), every([{k: 1}, {}], 'k', 1), every([{k: 1}], 'k', 1)]",
     "[true, false, true]"},
    {"[some([{k: null}], 'k', null), some([{}], 'k', null)]", "[true, false]"},
    {"[every([{'': 1}], 5, 1), some([{'': 2}], 5, 1)]", "[true, false]"},  // key 5 reads as ''"
    {"some([[5, 6]], '1', 6)", "true"},  // an array's entry by position
    {"some()", "", kInvalid, "Function 'some' requires at least 1 argument(s)"},
};
BUILTIN_ROWS_TEST(CollectionSearch, kSearchRows);

const BuiltinRow kOrderRows[] = {
    {"sort([3, null, 1, 'a', false])", R"([null, 1, 3, "a", false])"},  // mixed: by text
    {"sort([2, 1], 'DESC')", "[1, 2]"},
    {"sort([2, 1, 3], 'desc')", "[3, 2, 1]"},
    {"sort([[9], [10]])", "[[10], [9]]"},  // containers by JSON text
    {"sort('abc')", "[]"},
    {"sortBy([{n: 2}, {}, {n: 1}], 'n')", R"([{}, {"n": 1}, {"n": 2}])"},
    {"sortBy([{n: 2}, {}, {n: 1}], 'n', 'desc')", R"([{"n": 2}, {"n": 1}, {}])"},
    // Ties keep input order; 'desc' reverses the whole stable result.
    {"sortBy([{k: 1, n: 'a'}, {k: 0}, {k: 1, n: 'b'}], 'k')",
     R"([{"k": 0}, {"k": 1, "n": "a"}, {"k": 1, "n": "b"}])"},
    {"sortBy([{k: 1, n: 'a'}, {k: 0}, {k: 1, n: 'b'}], 'k', 'desc')",
     R"([{"k": 1, "n": "b"}, {"k": 1, "n": "a"}, {"k": 0}])"},
    {"sortBy([{k: 2}, {k: 1}])", R"([{"k": 2}, {"k": 1}])"},  // the empty key: no entry
    {"sortBy([{k: 2}, {k: 1}], 5, 'desc')", R"([{"k": 1}, {"k": 2}])"},
    {"sortBy([{k: '9'}, {k: 10}], 'k')", R"([{"k": 10}, {"k": "9"}])"},
    {"sortBy([{k: b}, {k: 1}, {k: a}, {k: -0.5}], 'k')",
     R"([{"k": -0.5}, {"k": 1}, {"k": {"_type": "Decimal", "value": "1.50"}}, {"k": 1.5}])",
     {},
     "",
     kScaled},
    {"sortBy([[3, 'c'], [1, 'a']], '0')", R"([[1, "a"], [3, "c"]])"},
    {"sortBy()", "", kInvalid, "Function 'sortBy' requires at least 1 argument(s)"},
};
BUILTIN_ROWS_TEST(CollectionOrder, kOrderRows);

const BuiltinRow kGroupJoinRows[] = {
    {"groupBy([{t: 'b'}, {t: null}, {t: 'a'}, {}, {t: 'b', n: 2}], 't')",
     R"({"a": [{"t": "a"}], "b": [{"t": "b"}, {"n": 2, "t": "b"}], "null": [{"t": null}, {}]})"},
    // Groups by text: 1 and '1' share "1"; 1.0 is "1.0".
    {"groupBy([{t: 1}, {t: '1'}, {t: one}], 't')",
     R"({"1": [{"t": 1}, {"t": "1"}], "1.0": [{"t": {"_type": "Decimal", "value": "1.0"}}]})",
     {},
     "",
     kScaled},
    {"groupBy([{t: [1]}, {t: true}], 't')",
     R"({"[{\"_type\":\"Decimal\",\"value\":\"1\"}]": [{"t": [1]}], "true": [{"t": true}]})"},
    {"groupBy([1, 2])", R"({"null": [1, 2]})"},
    {"groupBy('abc', 't')", "{}"},
    // Right entries win; one record per matching right element, in right order.
    {"joinArrays([{id: 1, a: 1}], [{id: 1, a: 2, b: 3}])", R"([{"a": 2, "b": 3, "id": 1}])"},
    {"joinArrays([{id: 1}, {id: 2}], [{id: 1, r: 'x'}, {id: 1, r: 'y'}])",
     R"([{"id": 1, "r": "x"}, {"id": 1, "r": "y"}])"},
    {"joinArrays([{id: 1}, {id: 2}], [{id: 3}], 'id', 'id', 'left')", R"([{"id": 1}, {"id": 2}])"},
    {"joinArrays([{id: 1}, {id: 2}], [{id: 3}, {id: 1, r: 1}, {id: 4}], 'id', 'id', 'full')",
     R"([{"id": 1, "r": 1}, {"id": 2}, {"id": 3}, {"id": 4}])"},
    {"joinArrays([{id: 2}], [{id: 3}, {id: 2, r: 1}], 'id', 'id', 'right')",
     R"([{"id": 2, "r": 1}, {"id": 3}])"},
    {"joinArrays([{id: 1}], [{id: 3}], 'id', 'id', 'LEFT')", "[]"},
    {"joinArrays([{id: 1}], [{id: '1', s: 1}])", R"([{"id": "1", "s": 1}])"},
    {"joinArrays([{id: 1}], [{id: one}])", "[]", {}, "", kScaled},
    {"joinArrays([{id: null}, {x: 1}], [{id: 'null'}, {y: 2}])",
     R"([{"id": "null"}, {"x": 1, "y": 2}])"},
    {"joinArrays([{uid: 7, a: 1}], [{ref: 7, b: 2}], 'uid', 'ref')",
     R"([{"a": 1, "b": 2, "ref": 7, "uid": 7}])"},
    // Keys that are not text are absent ("id"); elements lacking the key match each other.
    {"joinArrays([{k: 1}], [{k: 2}], 5, null, 7)", R"([{"k": 2}])"},
    {"joinArrays([1, {id: 2}], [{id: ''}, 'x'], 'id', 'id', 'full')",
     R"([{"id": ""}, {}, {"id": 2}])"},  // non-objects contribute no entries
    {"joinArrays('x', [{id: 1}], 'id', 'id', 'full')", "[]"},
    {"joinArrays([1])", "", kInvalid, "Function 'joinArrays' requires at least 2 argument(s)"},
};
BUILTIN_ROWS_TEST(CollectionGroupJoin, kGroupJoinRows);

const BuiltinRow kAggregateRows[] = {
    {"sum([1, '2', true, 'x', null, [3]])", "4"},
    {"sum('x')", "0"},
    {"sum([])", "0"},
    {"[sum([1.5, 2.25]), sum([c, 2])]",
     R"([3.75, {"_type": "Decimal", "value": "3.10"}])",
     {},
     "",
     kScaled},
    {"sum([max, 1])", "", kInvalid, "Decimal overflow in addition", kScaled},
    {"[avg([]), avg(['x']), avg('x'), avg([1, 2]), avg([1, 'a', '2', false])]",
     "[null, null, null, 1.5, 1]"},
    {"avg([max, max])", "", kInvalid, "Decimal overflow in addition", kScaled},
    {"sum()", "", kInvalid, "Function 'sum' requires at least 1 argument(s)"},
    // range: end excluded, negative steps, scale from addition, the 100,000 stop.
    {"range(0, 5)", "[0, 1, 2, 3, 4]"},
    {"range(5, 0, -2)", "[5, 3, 1]"},
    {"range(0, 5, -1)", "[]"},
    {"range(0, 1, 0.25)", R"([0, 0.25, {"_type": "Decimal", "value": "0.50"}, 0.75])"},
    {"range(one, 3)",
     R"([{"_type": "Decimal", "value": "1.0"}, {"_type": "Decimal", "value": "2.0"}])",
     {},
     "",
     kScaled},
    {"range('1', true)", "[]"},
    {"arrayLength(range(0, 1000000))", "100000"},
    {"last(range(0, -1000000, -3))", "-299997"},
    {"range(0, 1, 0)", "", kInvalid, "Step cannot be zero"},
    {"range(0, 1, -0.00)", "", kInvalid, "Step cannot be zero"},
    {"range(0, 1, null)", "", kType, "Function 'range' argument 3 must be a number"},
    {"range(0)", "", kInvalid, "Function 'range' requires at least 2 argument(s)"},
    {"range('a', 1)", "", kType, "Function 'range' argument 1 must be a number"},
    // A next value beyond the decimal range is past the end: the range is complete.
    {"range(max - 1, max, 1000000000000000000000000000)",
     R"([{"_type": "Decimal", "value": "79228162514264337593543950334"}])",
     {},
     "",
     kScaled},
};
BUILTIN_ROWS_TEST(CollectionAggregates, kAggregateRows);

// The JSON texts of a list, sorted: equal exactly when two lists are permutations.
std::vector<std::string> sorted_texts(const ValueList& items) {
  std::vector<std::string> texts;
  for (const Value& item : items)
    texts.push_back(json::to_json(item));
  std::sort(texts.begin(), texts.end());
  return texts;
}

// The value order is not consistent across variants (2 < 10 numerically, "10" < 2 and
// "10" == 10 by text); the sort must still finish with a permutation of its input.
TEST(CollectionSortTest, ShuffledMixedVariantsGiveAPermutation) {
  ValueList items;
  for (int i = 0; i < 300; ++i) {
    items.push_back(Value(i % 23));
    items.push_back(Value::string(std::to_string(i % 17)));
    if (i % 5 == 0) items.push_back(Value());
    if (i % 7 == 0) items.push_back(Value::boolean(i % 2 == 0));
    if (i % 11 == 0) items.push_back(Value::array({Value(i)}));
    if (i % 13 == 0) items.push_back(json::parse_value(R"({"k": "v"})").value());
  }
  std::mt19937 random(20240301);
  std::shuffle(items.begin(), items.end(), random);
  const Value input = Value::array(items);
  for (bool descending : {false, true}) {
    Result<Value> sorted = sort_values(input, descending);
    ASSERT_TRUE(sorted.ok());
    const ValueList& out = *sorted->as_array();
    EXPECT_EQ(sorted_texts(out), sorted_texts(items));
    const Value& first_or_last = descending ? out.back() : out.front();
    EXPECT_TRUE(first_or_last.is_null());  // null is below every value
  }
  // The same through sortBy on objects holding those values.
  ValueList records;
  for (const Value& item : items)
    records.push_back(Value::object({{"k", item}}));
  Result<Value> by_key = sort_by(Value::array(records), "k", false);
  ASSERT_TRUE(by_key.ok());
  EXPECT_EQ(sorted_texts(*by_key->as_array()), sorted_texts(records));
}

// Numeric keys of mixed scales and signs, many ties: ascending by number, ties in input
// order; "desc" is the exact reverse.
TEST(CollectionSortTest, DecimalKeysSortNumericallyAndStably) {
  std::mt19937 random(5);
  ValueList records;
  for (int i = 0; i < 2000; ++i) {
    const auto scale = static_cast<std::uint32_t>(random() % 4);
    const Decimal key = Decimal::from_parts(random() % 2000, scale, random() % 3 == 0).value();
    records.push_back(Value::object({{"i", Value(i)}, {"k", Value::decimal(key)}}));
  }
  Result<Value> up = sort_by(Value::array(records), "k", false);
  Result<Value> down = sort_by(Value::array(records), "k", true);
  ASSERT_TRUE(up.ok() && down.ok());
  const ValueList& asc = *up->as_array();
  ASSERT_EQ(asc.size(), records.size());
  for (std::size_t i = 1; i < asc.size(); ++i) {
    const int order = compare_values(*asc[i - 1].get("k"), *asc[i].get("k"));
    ASSERT_LE(order, 0) << i;
    if (order == 0) {
      ASSERT_LT(compare_values(*asc[i - 1].get("i"), *asc[i].get("i")), 0) << i;
    }
  }
  ValueList reversed(asc.rbegin(), asc.rend());
  EXPECT_EQ(Value::array(reversed), *down);
}

// Decimal sort keys are sorted as whole numbers at one scale when they all fit in 64 bits,
// else by the decimal comparison; either way in the value order, zeros of any sign and scale
// tying and ties keeping their input order. Each set is long enough for the radix sort.
TEST(CollectionSortTest, DecimalKeyFastPathsFollowTheValueOrder) {
  const auto d = [](uint128 coefficient, std::uint32_t scale, bool negative) {
    return Value::decimal(Decimal::from_parts(coefficient, scale, negative).value());
  };
  const uint128 int64_max = (uint128{1} << 63) - 1;
  const std::vector<std::vector<Value>> sets = {
      // Fit: zeros, signs, scales.
      {d(0, 0, false), d(0, 0, true), d(0, 2, false), d(0, 3, true), d(1, 0, false),
       d(10, 1, false), d(1, 0, true), d(5, 1, false), d(50, 2, true), d(123456, 4, false)},
      // Fit exactly at the edges of 64 bits, and 1 at scale 18 beside 9 at scale 0.
      {d(int64_max, 0, false), d(int64_max, 0, true), d(int64_max - 1, 0, false), d(0, 0, false),
       d(9, 0, false), d(1, 18, false), d(9, 0, true)},
      // Do not fit: -2^63, 10 at scale 0 beside scale 18, scale 19, the largest coefficient.
      {d(uint128{1} << 63, 0, true), d(5, 0, false), d(0, 0, true)},
      {d(10, 0, false), d(1, 18, false), d(3, 1, true)},
      {d(1, 0, false), d(1, 19, false), d(2, 19, true)},
      {d(Decimal::kMaxCoefficient, 0, false), d(Decimal::kMaxCoefficient, 28, true),
       d(7, 3, false)},
  };
  std::mt19937 random(11);
  for (std::size_t s = 0; s < sets.size(); ++s) {
    ValueList keys, records;
    for (int i = 0; i < 600; ++i)
      keys.push_back(sets[s][random() % sets[s].size()]);
    for (std::size_t i = 0; i < keys.size(); ++i)
      records.push_back(Value::object({{"i", Value::from_unsigned(i)}, {"k", keys[i]}}));
    ValueList expected = records;
    sort_stable(expected, [](const Value& a, const Value& b) {
      return compare_values(*a.get("k"), *b.get("k"));
    });
    for (bool descending : {false, true}) {
      if (descending) std::reverse(expected.begin(), expected.end());
      Result<Value> by_key = sort_by(Value::array(records), "k", descending);
      ASSERT_TRUE(by_key.ok());
      EXPECT_EQ(*by_key, Value::array(expected)) << "set " << s;
      // The bare decimals through sort: the same order, told apart by their texts.
      Result<Value> bare = sort_values(Value::array(keys), descending);
      ASSERT_TRUE(bare.ok());
      const ValueList& sorted = *bare->as_array();
      ASSERT_EQ(sorted.size(), expected.size());
      for (std::size_t i = 0; i < sorted.size(); ++i) {
        ASSERT_EQ(sorted[i].to_string_value(), expected[i].get("k")->to_string_value())
            << "set " << s << " at " << i;
      }
    }
  }
}

// A join of many records: the right side in another order, with elements that are not
// objects and keys shared by several elements; the result follows the left order, each
// left element's matches in right order, and the unmatched right elements last. With 6,000
// left elements the records are merged on the thread pool.
class CollectionJoinTest : public ::testing::TestWithParam<int> {};

TEST_P(CollectionJoinTest, ManyRecordsFollowTheLeftOrder) {
  const int kCount = GetParam();
  ValueList lefts, rights;
  for (int i = 0; i < kCount; ++i)
    lefts.push_back(Value::object({{"id", Value(i)}, {"l", Value(i)}}));
  for (int i = kCount + 49; i >= 0; --i) {
    if (i % 10 == 3) rights.push_back(Value::string("not an object"));
    rights.push_back(Value::object({{"id", Value(i % (kCount + 50))}, {"r", Value(i)}}));
    if (i % 7 == 0) rights.push_back(Value::object({{"id", Value(i)}, {"r", Value(-i)}}));
  }
  Result<Value> joined =
      join_arrays(Value::array(lefts), Value::array(rights), "id", "id", JoinType::Full);
  ASSERT_TRUE(joined.ok());
  const ValueList& out = *joined->as_array();
  std::size_t at = 0;
  for (int i = 0; i < kCount; ++i) {
    ASSERT_LT(at, out.size());
    EXPECT_EQ(json::to_json(out[at++]),
              json::to_json(Value::object({{"id", Value(i)}, {"l", Value(i)}, {"r", Value(i)}})));
    if (i % 7 == 0) {
      EXPECT_EQ(*out[at++].get("r"), Value(-i)) << i;
    }
  }
  // Unmatched right elements in right order: ids 1049 down to 1000, and the strings (their
  // empty key text matches no left element).
  std::size_t strings = 0, unmatched = 0;
  for (; at < out.size(); ++at) {
    if (out[at].is_string()) {
      ++strings;
    } else {
      ++unmatched;
    }
  }
  EXPECT_EQ(strings, static_cast<std::size_t>((kCount + 50) / 10));
  // kCount..kCount+49, and those of them that are multiples of 7 again under a second r.
  std::size_t sevens = 0;
  for (int i = kCount; i < kCount + 50; ++i)
    sevens += i % 7 == 0 ? 1 : 0;
  EXPECT_EQ(unmatched, 50u + sevens);
}

INSTANTIATE_TEST_SUITE_P(SequentialAndParallel, CollectionJoinTest, ::testing::Values(1000, 6000));

// A large join whose merged records pass the run's memory budget while the workers build
// them fails with the Memory error (the list of results itself fits).
TEST(CollectionLimitsTest, ParallelJoinPastTheBudgetFails) {
  ValueList lefts, rights;
  for (int i = 0; i < 6000; ++i) {
    lefts.push_back(Value::object({{"id", Value(i)}, {"l", Value(i)}}));
    rights.push_back(Value::object({{"id", Value(i)}, {"r", Value(i)}}));
  }
  const Value left = Value::array(std::move(lefts)), right = Value::array(std::move(rights));
  RunLimits limits;
  limits.memory_limit_bytes = 512 * 1024;
  RunLimitsScope scope(&limits);
  Result<Value> joined = join_arrays(left, right, "id", "id", JoinType::Inner);
  ASSERT_FALSE(joined.ok());
  EXPECT_NE(joined.error().as_memory(), nullptr) << joined.error().to_string();
}

// Every loop over data stops at the run's limits: here the deadline has already passed.
TEST(CollectionLimitsTest, ExpiredRunStopsEveryLoop) {
  RunLimits limits;
  limits.limit_ms = 0;
  limits.expired = true;
  RunLimitsScope scope(&limits);
  const Value list = json::parse_value(R"([{"id": 2}, [1], {"id": 1}])").value();
  const auto is_timeout = [](const Result<Value>& result) {
    return !result.ok() && result.error().as_timeout() != nullptr;
  };
  EXPECT_TRUE(is_timeout(sort_values(list, false)));
  EXPECT_TRUE(is_timeout(sort_by(list, "id", true)));
  EXPECT_TRUE(is_timeout(group_by(list, "id")));
  EXPECT_TRUE(is_timeout(join_arrays(list, list, "id", "id", JoinType::Full)));
  EXPECT_TRUE(is_timeout(flatten_once(list)));

  const Context context = testing_support::test_context();
  const std::vector<Value> args = {list, Value(1), Value(3)};
  for (std::string_view name : {"slice", "concatArrays", "append", "reverse", "unique", "contains",
                                "indexOf", "sum", "avg", "zip", "some", "every"}) {
    const BuiltinEntry* entry = find_builtin(name);
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_TRUE(is_timeout(call_entry(*entry, args, context))) << name;
  }
  const std::vector<Value> bounds = {Value(0), Value(3)};
  EXPECT_TRUE(is_timeout(call_entry(*find_builtin("range"), bounds, context)));
}

// A join whose result would not fit the run's memory budget fails before building it:
// every left element matching every right one multiplies the sizes of the sides.
TEST(CollectionLimitsTest, JoinLargerThanTheBudgetFails) {
  RunLimits limits;
  limits.memory_limit_bytes = 64 * 1024;
  RunLimitsScope scope(&limits);
  const auto same_keys = [](int n) {
    ValueList items;
    for (int i = 0; i < n; ++i)
      items.push_back(Value::object({{"id", Value(1)}, {"n", Value(i)}}));
    return Value::array(std::move(items));
  };
  Result<Value> fits = join_arrays(same_keys(10), same_keys(10), "id", "id", JoinType::Inner);
  ASSERT_TRUE(fits.ok());
  EXPECT_EQ(fits->as_array()->size(), 100u);
  Result<Value> too_big = join_arrays(same_keys(100), same_keys(100), "id", "id", JoinType::Inner);
  ASSERT_FALSE(too_big.ok());
  const MemoryError* error = too_big.error().as_memory();
  ASSERT_NE(error, nullptr) << too_big.error().to_string();
  EXPECT_EQ(error->limit_bytes, 64u * 1024);
  EXPECT_GE(error->used_bytes, 10000 * sizeof(Value));
}

}  // namespace
}  // namespace korvel::builtins
