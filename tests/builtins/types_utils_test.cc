// Tests for the registry, the argument rules and the type and utility builtins. Each row
// calls one builtin with arguments given as a JSON array and expects the result's JSON or an
// error kind and message.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "builtins/args.h"
#include "builtins/builtins.h"
#include "support/builtin_harness.h"
#include "support/builtin_names.h"
#include "value/json.h"

namespace korvel::builtins {
namespace {

using testing_support::test_context;

// Looks a builtin up by name and calls it with arguments parsed from a JSON array, so each row can
// write its arguments as text. An unknown name gives an InternalError result rather than a call.
Result<Value> call(std::string_view name, std::string_view args_json, const Context& context) {
  const BuiltinEntry* entry = find_builtin(name);
  if (entry == nullptr) return Error::runtime(RuntimeErrorKind::InternalError, "no such builtin");
  // args_json must be a JSON array, since the parsed value is read through as_array.
  Value args = json::parse_value(args_json).value();
  return call_entry(*entry, *args.as_array(), context);
}

// The text of a string result (copied out of the temporary value).
std::string text_of(const Result<Value>& result) {
  // Failures and non-string results give the same marker text, which none of the expected texts
  // below equals.
  return result.ok() && result->is_string() ? std::string(*result->as_str()) : "<no string>";
}

// One table case. `kind` and `message` matter only when `expected` is empty, so success rows keep
// their defaults.
struct Row {
  std::string_view name;
  std::string_view args;      // a JSON array
  std::string_view expected;  // JSON of the result, or empty when an error is expected
  RuntimeErrorKind kind = RuntimeErrorKind::InternalError;
  std::string_view message = "";
};

// `defaultTo` replaces only null, so 0 and "" are kept. `coalesce` with no arguments gives null,
// and false counts as a value. `equals` compares numbers by value (1 and 1.0 are equal) but never
// across types (1 vs "1", true vs 1). The `clone` result lists "a" before "b" though the input had
// "b" first.
const Row kRows[] = {
    {"typeOf", "[1]", R"("decimal")"},
    {"typeOf", "[null]", R"("null")"},
    {"typeOf", R"([{"_type":"DateTime","value":"2024-03-01T10:00:00Z"}])", R"("datetime")"},
    {"typeOf", "[[1], 2]", R"("array")"},
    {"typeOf", "[]", "", RuntimeErrorKind::InvalidArgument,
     "Function 'typeOf' requires at least 1 argument(s)"},
    {"isNumber", R"(["5"])", "false"},
    {"isString", R"(["5"])", "true"},
    {"isNull", "[null]", "true"},
    {"isNull", "[false]", "false"},
    {"isBoolean", "[false]", "true"},
    {"isObject", "[[]]", "false"},
    {"isObject", "[{}]", "true"},
    {"isArray", "[[]]", "true"},
    {"isArray", "[]", "", RuntimeErrorKind::InvalidArgument,
     "Function 'isArray' requires at least 1 argument(s)"},
    {"defaultTo", "[null, 5]", "5"},
    {"defaultTo", "[0, 5]", "0"},
    {"defaultTo", R"(["", 5])", R"("")"},
    {"defaultTo", "[null]", "", RuntimeErrorKind::InvalidArgument,
     "Function 'defaultTo' requires at least 2 argument(s)"},
    {"defaultTo", "[1]", "", RuntimeErrorKind::InvalidArgument,
     "Function 'defaultTo' requires at least 2 argument(s)"},
    {"coalesce", "[]", "null"},
    {"coalesce", R"([null, null, "x", "y"])", R"("x")"},
    {"coalesce", "[false, 1]", "false"},
    {"equals", R"([1, {"_type":"Decimal","value":"1.0"}])", "true"},
    {"equals", R"([1, "1"])", "false"},
    {"equals", R"([[1, {"a": 2}], [1, {"a": 2}]])", "true"},
    {"equals", "[true, 1]", "false"},
    {"equals", "[1]", "", RuntimeErrorKind::InvalidArgument,
     "Function 'equals' requires at least 2 argument(s)"},
    {"clone", R"([{"b": [1, "x"], "a": null}])", R"({"a": null, "b": [1, "x"]})"},
    {"clone", "[]", "", RuntimeErrorKind::InvalidArgument,
     "Function 'clone' requires at least 1 argument(s)"},
    // SeaHash of the five bytes "abc" (quotes included), computed from the algorithm's steps.
    {"hash", R"(["abc"])", R"("34988063f5dcbc42")"},
    {"hash", "[null]", R"("be2aec35a3b113f1")"},
    {"hash", "[1.5]", R"("9834ca26f63bc87b")"},
    {"hash", "[]", "", RuntimeErrorKind::InvalidArgument,
     "Function 'hash' requires at least 1 argument(s)"},
    // Arguments are ignored; the text comes from the context (see UuidFromContext).
    {"uuid", "[1, 2]", R"("018df974-d500-7488-a5b7-5e0bb9029083")"},
};

class BuiltinTableTest : public testing::TestWithParam<Row> {};

TEST_P(BuiltinTableTest, Call) {
  const Row& row = GetParam();
  // Compares the call's result JSON, or its error kind and message, with the row.
  testing_support::check_result(call(row.name, row.args, test_context()), row.expected, row.kind,
                                row.message);
}

// Makes one parameterised test case for each row of kRows.
INSTANTIATE_TEST_SUITE_P(TypesAndUtils, BuiltinTableTest, testing::ValuesIn(kRows));

// The same builtins called from expressions, with variables.
const testing_support::BuiltinRow kExpressionRows[] = {
    {"typeOf(x)", R"("array")", {}, "", R"({"x": [1]})"},
    {"coalesce(a, b, 3)", "2", {}, "", R"({"a": null, "b": 2})"},
    {"defaultTo(x)", "", RuntimeErrorKind::InvalidArgument,
     "Function 'defaultTo' requires at least 2 argument(s)", R"({"x": 1})"},
    {"equals([1, {a: 2}], [1.0, {a: 2}])", "true"},
};
BUILTIN_ROWS_TEST(TypesFromExpressions, kExpressionRows);

const auto& kAllNames = testing_support::kAllBuiltinNames;

TEST(BuiltinRegistryTest, NamesAreUniqueAndFromTheLibrary) {
  // Pins the library at 94 names, so adding or removing a name means changing this count.
  EXPECT_EQ(kAllNames.size(), 94u);
  std::set<std::string_view> seen;
  // Each registered name must be unique and in the library. `find_builtin` must return that very
  // entry, which a second entry with the same name would break.
  for (const BuiltinEntry& entry : registry()) {
    EXPECT_TRUE(seen.insert(entry.name).second) << "registered twice: " << entry.name;
    EXPECT_TRUE(kAllNames.count(entry.name)) << "not a library name: " << entry.name;
    EXPECT_EQ(find_builtin(entry.name), &entry) << entry.name;
  }
  // Exact, case-sensitive names only.
  for (std::string_view name : {"typeof", "TypeOf", "typeOf ", "", "isNul", "nosuch"})
    EXPECT_EQ(find_builtin(name), nullptr) << name;
}

// The reverse check. Together with the loop above, it makes the registry's names the library's
// names exactly.
TEST(BuiltinRegistryTest, EveryLibraryNameIsRegistered) {
  for (std::string_view name : kAllNames)
    EXPECT_NE(find_builtin(name), nullptr) << name;
}

TEST(BuiltinArgsTest, OptionalArgumentsAndUnsignedText) {
  const Context context = test_context();
  // The arguments are a string, a whole number, null, and a decimal written "2.0".
  const std::vector<Value> args = {Value::string("desc"), Value(12), Value(),
                                   Value::decimal(Decimal::parse("2.0").value())};
  // The name "f" is the one the argument helpers put in their messages.
  const BuiltinCall call{args, context, "f"};
  EXPECT_EQ(optional_string(call, 0, "asc"), "desc");
  // An argument that is missing or of the wrong type both give the default.
  EXPECT_EQ(optional_string(call, 1, "asc"), "asc");  // not a string: absent
  EXPECT_EQ(optional_string(call, 9, "asc"), "asc");
  // The second argument is an upper bound: 12 reads under UINT32_MAX but not under 11.
  EXPECT_EQ(optional_unsigned(call, 1, UINT32_MAX), 12u);
  EXPECT_EQ(optional_unsigned(call, 3, UINT32_MAX), std::nullopt);  // "2.0" does not read
  EXPECT_EQ(optional_unsigned(call, 0, UINT32_MAX), std::nullopt);  // a string
  EXPECT_EQ(optional_unsigned(call, 1, 11), std::nullopt);          // above the maximum
  EXPECT_EQ(optional_arg(call, 2), nullptr);
  // "-0" is rejected even though its value is zero.
  EXPECT_EQ(decimal_as_unsigned(Decimal::parse("-0").value(), 10), std::nullopt);
  // Messages number arguments from 1, so index 1 is "argument 2".
  EXPECT_EQ(require_string(call, 1).error().message(), "Function 'f' argument 2 must be a string");
}

TEST(BuiltinArgsTest, RequireStringAndDecimal) {
  const std::vector<Value> args = {Value::string("2.50"), Value::boolean(true), Value(),
                                   Value::string("x")};
  EXPECT_EQ(*require_string(args, 0, "f"), "2.50");
  Result<std::string_view> not_string = require_string(args, 1, "f");
  ASSERT_FALSE(not_string.ok());
  EXPECT_EQ(not_string.error().as_runtime()->kind, RuntimeErrorKind::TypeError);
  EXPECT_EQ(not_string.error().message(), "Function 'f' argument 2 must be a string");
  // With four arguments, index 4 asks for a fifth, so the message names 5 as the minimum.
  EXPECT_EQ(require_string(args, 4, "f").error().message(),
            "Function 'f' requires at least 5 argument(s)");

  // The string "2.50" keeps its scale, and true reads as the number 1.
  EXPECT_EQ(require_decimal(args, 0, "f")->to_string(), "2.50");
  EXPECT_EQ(require_decimal(args, 1, "f")->to_string(), "1");
  for (std::size_t i : {2u, 3u}) {  // null is not a number here; nor is unreadable text
    Result<Decimal> d = require_decimal(args, i, "g");
    ASSERT_FALSE(d.ok());
    EXPECT_EQ(d.error().as_runtime()->kind, RuntimeErrorKind::TypeError);
    EXPECT_EQ(d.error().message(),
              "Function 'g' argument " + std::to_string(i + 1) + " must be a number");
  }
  // A missing argument is an InvalidArgument, not a TypeError like a present argument of the wrong
  // type.
  EXPECT_EQ(require_decimal(args, 9, "g").error().as_runtime()->kind,
            RuntimeErrorKind::InvalidArgument);
}

TEST(BuiltinUuidTest, FromContextOnly) {
  const Context context = test_context();
  const std::string first = text_of(call("uuid", "[]", context));
  // The same context gives the same text on every call, so nothing but the context feeds it.
  EXPECT_EQ(first, text_of(call("uuid", "[]", context)));
  EXPECT_EQ(first, "018df974-d500-7488-a5b7-5e0bb9029083");
  ASSERT_EQ(first.size(), 36u);
  // In the 36-character form, position 14 holds the version digit and position 19 the variant,
  // which must be one of 8, 9, a or b.
  EXPECT_EQ(first[14], '7');                                                    // version digit
  EXPECT_NE(std::string_view("89ab").find(first[19]), std::string_view::npos);  // variant
  // The first 12 hexadecimal digits are `now` in milliseconds (0x018df974d500).
  EXPECT_EQ(first.substr(0, 8) + first.substr(9, 4), "018df974d500");
  // A context built with a different name keeps the time prefix "018df974-d500" but changes the
  // rest.
  const std::string other = text_of(call("uuid", "[]", test_context("run-2")));
  EXPECT_EQ(other, "018df974-d500-7daf-bf9a-838d5cadaebb");
  EXPECT_NE(other, first);
}

TEST(BuiltinHashTest, ScaleMattersAndTextIsStable) {
  const Context context = test_context();
  // 1.5 and 1.50 hash differently, so the decimal's scale takes part in the hash and not only its
  // value.
  const std::string a = text_of(call("hash", R"([{"_type":"Decimal","value":"1.5"}])", context));
  const std::string b = text_of(call("hash", R"([{"_type":"Decimal","value":"1.50"}])", context));
  EXPECT_NE(a, b);
  // Key order is the written order, not the input order.
  EXPECT_EQ(text_of(call("hash", R"([{"a": 1, "b": 2}])", context)),
            text_of(call("hash", R"([{"b": 2, "a": 1}])", context)));
}

}  // namespace
}  // namespace korvel::builtins
