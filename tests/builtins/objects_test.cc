// Tests for the object builtins, called from expressions with objects given as variables.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "builtins/builtins.h"
#include "support/builtin_harness.h"
#include "value/json.h"
#include "value/limits.h"

namespace korvel::builtins {
namespace {

using testing_support::BuiltinRow;
// Used where a call has too few arguments; the message names the builtin and the smallest count it
// still needs.
constexpr auto kInvalid = RuntimeErrorKind::InvalidArgument;
// Used where argument 2 of get, set or hasKey is not a string; the message names the builtin and
// the position.
constexpr auto kType = RuntimeErrorKind::TypeError;

// An object whose keys arrive out of order, with nested objects and arrays to walk.
constexpr std::string_view kDoc = R"({"o": {"b": 2, "a": 1, "c": null},
  "n": {"a": {"b": 1}, "items": [{"name": "x"}, {"name": "y"}], "": {"": 7}, "m": [[5, 6]],
        "a.b": "dotted", "k[0]": "bracketed", "x": {"0": "zero key"}},
  "arr": [10, 20]})";

// Each row gives the expression and the expected JSON, then for failures an error kind and
// message, and last the variables as JSON. kDoc's "o" lists b, a, c, yet keys gives a, b, c, so
// listings come out in sorted key order. Non-objects list as []. In fromEntries the later
// duplicate wins ('a' ends as 2). Pairs with fewer than two elements or a non-string key are
// skipped, elements past the second are ignored, and a non-array gives {}.
const BuiltinRow kListingRows[] = {
    {"keys(o)", R"(["a", "b", "c"])", {}, "", kDoc},
    {"values(o)", "[1, 2, null]", {}, "", kDoc},
    {"entries(o)", R"([["a", 1], ["b", 2], ["c", null]])", {}, "", kDoc},
    {"keys({})", "[]"},
    {"entries({})", "[]"},
    {"keys(arr)", "[]", {}, "", kDoc},
    {"values('abc')", "[]"},
    {"entries(null)", "[]"},
    {"keys()", "", kInvalid, "Function 'keys' requires at least 1 argument(s)"},
    {"values()", "", kInvalid, "Function 'values' requires at least 1 argument(s)"},
    {"entries()", "", kInvalid, "Function 'entries' requires at least 1 argument(s)"},
    {"fromEntries(entries(o))", R"({"a": 1, "b": 2, "c": null})", {}, "", kDoc},
    {"fromEntries(entries({}))", "{}"},
    {"fromEntries([['a', 1], ['a', 2], ['b'], [3, 4], 'x'])", R"({"a": 2})"},
    {"fromEntries([['z', 1, 'extra'], ['y', [2]]])", R"({"y": [2], "z": 1})"},
    {"fromEntries([[null, 1], [], [['k'], 1]])", "{}"},
    {"fromEntries({a: 1})", "{}"},
    {"fromEntries('ab')", "{}"},
    {"fromEntries()", "", kInvalid, "Function 'fromEntries' requires at least 1 argument(s)"},
};
BUILTIN_ROWS_TEST(ObjectListing, kListingRows);

// Full stops always split the path, and a segment may be name[index] with an unsigned index that
// may carry '+' or leading zeros. Brackets index only into arrays: 'x[0]' is null because x is an
// object, while 'x.0' finds its key "0". Only one bracket per segment works, so 'm[0][1]' is null
// but 'm[0].1' gives 6. The key "k[0]" cannot be reached, because its bracket is read as an index.
// The index 18446744073709551616 is 2^64, one past the unsigned 64-bit range, and gives null.
const BuiltinRow kGetRows[] = {
    {"get(n, 'a.b')", "1", {}, "", kDoc},  // full stops always split: not the key "a.b"
    {"get(n, 'a')", R"({"b": 1})", {}, "", kDoc},
    {"get(n, 'a.c')", "null", {}, "", kDoc},
    {"get(n, 'a.b.c')", "null", {}, "", kDoc},
    {"get(n, 'items[0].name')", R"("x")", {}, "", kDoc},
    {"get(n, 'items.1.name')", R"("y")", {}, "", kDoc},
    {"get(n, 'items[+1].name')", R"("y")", {}, "", kDoc},
    {"get(n, 'items[2].name')", "null", {}, "", kDoc},
    {"get(n, 'items.01.name')", R"("y")", {}, "", kDoc},
    {"get(arr, '1')", "20", {}, "", kDoc},
    {"get(arr, '[1]')", "20", {}, "", kDoc},
    {"get(arr, '[0]')", "10", {}, "", kDoc},
    {"get(arr, '-1')", "null", {}, "", kDoc},
    // Empty segments are keys like any other; the path is never trimmed.
    {"get(o, '')", "null", {}, "", kDoc},
    {"get(n, '')", R"({"": 7})", {}, "", kDoc},
    {"get(n, '.')", "7", {}, "", kDoc},
    {"get(n, ' a')", "null", {}, "", kDoc},
    {"get(n, 'a..b')", "null", {}, "", kDoc},
    {"get(n, 'a.b.')", "null", {}, "", kDoc},
    {"get(n, 'x.0')", R"("zero key")", {}, "", kDoc},
    // Bracket segments: name[index] only, with an unsigned index into an array.
    {"get(n, 'x[0]')", "null", {}, "", kDoc},
    {"get(n, 'a[0]')", "null", {}, "", kDoc},
    {"get(n, 'items[x]')", "null", {}, "", kDoc},
    {"get(n, 'items[-1]')", "null", {}, "", kDoc},
    {"get(n, 'items[]')", "null", {}, "", kDoc},
    {"get(n, 'items[0')", "null", {}, "", kDoc},
    {"get(n, 'items[ 0]')", "null", {}, "", kDoc},
    {"get(n, 'items[0]x')", "null", {}, "", kDoc},
    {"get(n, 'm[0][1]')", "null", {}, "", kDoc},
    {"get(n, 'm[0].1')", "6", {}, "", kDoc},
    {"get(n, 'k[0]')", "null", {}, "", kDoc},
    {"get(n, 'nope[0]')", "null", {}, "", kDoc},
    {"get(n, 'items[18446744073709551616]')", "null", {}, "", kDoc},
    {"get(5, '')", "null"},
    {"get(null, 'a')", "null"},
    {"get('abc', '0')", "null"},
    {"get(n, 1)", "", kType, "Function 'get' argument 2 must be a string", kDoc},
    {"get(n, null)", "", kType, "Function 'get' argument 2 must be a string", kDoc},
    {"get(n)", "", kInvalid, "Function 'get' requires at least 2 argument(s)", kDoc},
};
BUILTIN_ROWS_TEST(ObjectGet, kGetRows);

// The arity message depends on how many arguments came: set({a: 1}) reports 2 but set({a: 1}, 'k')
// reports 3, and pick() reports 1 but pick({a: 1}) reports 2. hasKey(5, null) still fails on its
// key, so argument 2's type is checked even when argument 1 is not an object. merge replaces n
// wholesale rather than combining {x: 1} with {y: 2}. omit returns its first argument as it is
// when the keys are not an array (omit(5, 'a') gives 5), but gives {} for a non-object with array
// keys. Non-string keys are ignored by both omit and pick.
const BuiltinRow kReshapeRows[] = {
    // set: the key is literal; a non-object becomes a one-entry object.
    {"set({a: 1}, 'a.b', 2)", R"({"a": 1, "a.b": 2})"},
    {"set(o, 'b', [1])", R"({"a": 1, "b": [1], "c": null})", {}, "", kDoc},
    {"set(o, '0', 0)", R"({"0": 0, "a": 1, "b": 2, "c": null})", {}, "", kDoc},
    {"set(o, 'z', 0)", R"({"a": 1, "b": 2, "c": null, "z": 0})", {}, "", kDoc},
    {"set(o, '', null)", R"({"": null, "a": 1, "b": 2, "c": null})", {}, "", kDoc},
    {"set(5, 'k', true)", R"({"k": true})"},
    {"set([1], '0', 2)", R"({"0": 2})"},
    {"set({a: 1}, 'k')", "", kInvalid, "Function 'set' requires at least 3 argument(s)"},
    {"set({a: 1})", "", kInvalid, "Function 'set' requires at least 2 argument(s)"},
    {"set({a: 1}, 1, 2)", "", kType, "Function 'set' argument 2 must be a string"},
    // hasKey: entries with null values count; arrays and other values have no keys.
    {"hasKey(o, 'c')", "true", {}, "", kDoc},
    {"hasKey(o, 'd')", "false", {}, "", kDoc},
    {"hasKey(arr, '0')", "false", {}, "", kDoc},
    {"hasKey(null, 'a')", "false"},
    {"hasKey(o, 1)", "", kType, "Function 'hasKey' argument 2 must be a string", kDoc},
    {"hasKey(5, null)", "", kType, "Function 'hasKey' argument 2 must be a string"},
    {"hasKey(o)", "", kInvalid, "Function 'hasKey' requires at least 2 argument(s)", kDoc},
    // merge: shallow, later wins, non-objects skipped.
    {"merge({a: 1, n: {x: 1}}, 5, {a: 2, n: {y: 2}})", R"({"a": 2, "n": {"y": 2}})"},
    {"merge({b: 1}, {a: 2}, {c: 3, b: 4})", R"({"a": 2, "b": 4, "c": 3})"},
    {"merge(null, o)", R"({"a": 1, "b": 2, "c": null})", {}, "", kDoc},
    {"merge()", "{}"},
    {"merge([1], 'x', null)", "{}"},
    // omit: a keys argument that is not an array gives the first argument back.
    {"omit({a: 1, b: 2}, ['a', 7])", R"({"b": 2})"},
    {"omit(o, ['c', 'a', 'zz', 'a'])", R"({"b": 2})", {}, "", kDoc},
    {"omit({a: 1, b: 2}, 'a')", R"({"a": 1, "b": 2})"},
    {"omit({a: 1, b: 2}, [])", R"({"a": 1, "b": 2})"},
    {"omit(5, 'a')", "5"},
    {"omit(5, ['a'])", "{}"},
    {"omit(arr, null)", "[10, 20]", {}, "", kDoc},
    {"omit({a: 1})", "", kInvalid, "Function 'omit' requires at least 2 argument(s)"},
    // pick: a keys argument that is not an array gives {}.
    {"pick({a: 1, b: 2}, ['b', 'z', 'b'])", R"({"b": 2})"},
    {"pick(o, ['c', 1, 'a'])", R"({"a": 1, "c": null})", {}, "", kDoc},
    {"pick({a: 1, b: 2}, 'b')", "{}"},
    {"pick(5, ['a'])", "{}"},
    {"pick(arr, ['0'])", "{}", {}, "", kDoc},
    {"pick()", "", kInvalid, "Function 'pick' requires at least 1 argument(s)"},
    {"pick({a: 1})", "", kInvalid, "Function 'pick' requires at least 2 argument(s)"},
};
BUILTIN_ROWS_TEST(ObjectReshape, kReshapeRows);

// The arguments are never changed: the variable still holds its entries after each call.
const BuiltinRow kUnchangedRows[] = {
    {"[set(o, 'a', 9), omit(o, ['a']), pick(o, ['a']), merge(o, {a: 0}), o]",
     R"([{"a": 9, "b": 2, "c": null}, {"b": 2, "c": null}, {"a": 1}, {"a": 0, "b": 2, "c": null},
         {"a": 1, "b": 2, "c": null}])",
     {},
     "",
     kDoc},
};
BUILTIN_ROWS_TEST(ObjectArgumentsUnchanged, kUnchangedRows);

// Unlike toNumber among the math builtins, none of these names reports under another name.
TEST(ObjectRegistryTest, EveryNameIsRegistered) {
  for (std::string_view name : {"get", "keys", "values", "hasKey", "set", "merge", "pick", "omit",
                                "entries", "fromEntries"}) {
    const BuiltinEntry* entry = find_builtin(name);
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_EQ(entry->reported_name(), name);
  }
}

// Every walk over entries, elements or path segments stops once the run's deadline passed.
TEST(ObjectLimitsTest, WalksStopAtTheDeadline) {
  // Each value holds at least one entry, element or segment for its builtin to walk.
  const Value o = json::parse_value(R"({"a": 1, "b": {"c": 2}})").value();
  const Value keys = json::parse_value(R"(["a"])").value();
  const Value pairs = json::parse_value(R"([["a", 1]])").value();
  // Pairs each builtin name with the arguments it is called with; get is given a two-segment path
  // so that its path walk is reached.
  const struct {
    std::string_view name;
    std::vector<Value> args;
  } calls[] = {
      {"keys", {o}},       {"values", {o}},
      {"entries", {o}},    {"fromEntries", {pairs}},
      {"merge", {o, o}},   {"omit", {o, keys}},
      {"pick", {o, keys}}, {"get", {o, Value::string("b.c")}},
  };
  // The run is marked expired before the scope is opened, so the deadline has already passed when
  // the first call begins.
  RunLimits limits;
  limits.expired = true;
  const RunLimitsScope scope(&limits);
  // A call that returns a result fails the test at once, so as_timeout is only read on an error,
  // and a non-null pointer shows that the error is a timeout.
  for (const auto& c : calls) {
    Result<Value> result =
        call_entry(*find_builtin(c.name), c.args, testing_support::test_context());
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_NE(result.error().as_timeout(), nullptr) << c.name;
  }
}

}  // namespace
}  // namespace korvel::builtins
