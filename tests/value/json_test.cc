// Tests of reading values from JSON and writing them back: numbers, tagged values, key
// order, nesting bound, malformed text, the inputs object and the reader on a cursor.
#include "value/json.h"

#include <gtest/gtest.h>

#include <string>

#include "value/json_reader.h"

namespace korvel::json {
namespace {

// Repeats `open` depth times, then `inner`, then `close` depth times; for example, nested(2, "[",
// "", "]") gives "[[]]". With "{\"a\":" and "[]", nested(127, ...) nests 127 objects around one
// array, which is 128 levels.
std::string nested(std::size_t depth, std::string_view open, std::string_view inner,
                   std::string_view close) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i)
    text += open;
  text += inner;
  for (std::size_t i = 0; i < depth; ++i)
    text += close;
  return text;
}

// The JSON a text reads as, written back; or "error: " and the reader's message.
std::string reread(std::string_view text) {
  Result<Value> v = parse_value(text);
  if (!v.ok()) {
    // Every failed read must carry a validation record of kind InvalidJson, so a case that expects
    // an error still fails if the reader gives up with another kind of error.
    const ValidationError* record = v.error().as_validation();
    EXPECT_TRUE(record != nullptr && record->kind == ValidationErrorKind::InvalidJson);
    return "error: " + std::string(v.error().message());
  }
  return to_json(*v);
}

// Builds the tagged form that to_json writes for a decimal; for example, dec("1.5") gives
// {"_type":"Decimal","value":"1.5"}, so expectations state only the digits and scale.
std::string dec(std::string_view text) {
  return R"({"_type":"Decimal","value":")" + std::string(text) + "\"}";
}

struct ReadCase {
  std::string input;
  std::string expected;  // written JSON, or "error: " and a part of the message
};

// Googletest prints a parameter with this overload. Cutting the input to 60 characters keeps the
// 100000-level nesting cases from flooding the output.
void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.input.substr(0, 60);
}

class ReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadTest, ReadsAndWritesBack) {
  const ReadCase& c = GetParam();
  std::string got = reread(c.input);
  // An expected "error: ..." is matched by prefix, then by containing the text after those 7
  // characters. A bare "error: " leaves an empty remainder, which find locates at position 0, so
  // that case only checks that reading failed.
  if (c.expected.rfind("error: ", 0) == 0) {
    EXPECT_EQ(got.rfind("error: ", 0), 0u) << c.input << " -> " << got;
    EXPECT_NE(got.find(c.expected.substr(7)), std::string::npos) << c.input << " -> " << got;
  } else {
    EXPECT_EQ(got, c.expected) << c.input;
  }
}

// Bare numbers read as decimals. Integers that fit 64 bits are exact, from -9223372036854775808 to
// 18446744073709551615. Others go through a double, keep at most 15 significant digits, and drop
// trailing zeros: 0.6666666666666666 gives 0.666666666666667, and 1.50 gives 1.5. Magnitudes from
// 1e29 up fail to convert, while underflow such as 1e-400 reads as 0.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ReadTest,
    testing::ValuesIn(std::vector<ReadCase>{
        {"0", dec("0")},
        {"-0", dec("0")},
        {"-0.0", dec("-0")},
        {"42", dec("42")},
        {"1.50", dec("1.5")},
        {"2.0", dec("2")},
        {"1e2", dec("100")},
        {"1E+2", dec("100")},
        {"1e-30", dec("0")},
        {"1e-400", dec("0")},
        {"0.1", dec("0.1")},
        {"0.30000000000000004", dec("0.3")},
        {"0.6666666666666666", dec("0.666666666666667")},
        {"9223372036854775807", dec("9223372036854775807")},
        {"-9223372036854775808", dec("-9223372036854775808")},
        {"-9223372036854775809", dec("-9223372036854775808")},  // through the float
        {"18446744073709551615", dec("18446744073709551615")},
        {"18446744073709551616", dec("18446744073709551616")},
        {"1e28", dec("9999999999999999583119736832")},
        {"[100000000000000000000000]", "[" + dec("99999999999999991611392") + "]"},
        {"1e29", "error: cannot convert f64 to Decimal"},
        {"[1e400]", "error: cannot convert f64 to Decimal"},
        {"-1e400", "error: cannot convert f64 to Decimal"},
        {"0." + std::string(2000, '0') + "1", dec("0")},  // beyond simdjson's root buffer
        {"[01]", "error: "},
        {"1.", "error: "},
        {"[.5]", "error: "},
        {"[-]", "error: "},
        {"[1e]", "error: "},
        {"+1", "error: "},
    }));

// Objects with a string "_type" and a string "value" become Decimal or DateTime whatever the key
// order or extra keys. Other tags stay plain objects, with their numbers read as decimals.
// Repeated keys are settled before the tag is looked at, so "_type":"A","_type":"Decimal" with a
// later "value":"2" reads as the decimal 2.
INSTANTIATE_TEST_SUITE_P(
    Tagged, ReadTest,
    testing::ValuesIn(std::vector<ReadCase>{
        {R"({"_type":"Decimal","value":"1.50"})", dec("1.50")},
        {R"({"_type":"Decimal","value":"1","extra":[1,2]})", dec("1")},
        {R"({"extra":true,"_type":"Decimal","value":"-0.000"})", dec("-0.000")},
        {R"({"value":"1","_type":"Decimal"})", R"({"_type":"Decimal","value":"1"})"},
        {R"({"_type":"Money","value":"1"})", R"({"_type":"Money","value":"1"})"},
        {R"({"_type":"Decimal"})", R"({"_type":"Decimal"})"},
        {R"({"value":5,"_type":"X"})", R"({"_type":"X","value":)" + dec("5") + "}"},
        {R"({"value":5,"_type":"X","value":"a"})", R"({"_type":"X","value":"a"})"},
        {R"({"_type":"A","_type":"Decimal","value":"x","value":"2"})", dec("2")},
        {R"({"_type":"DateTime","value":"2024-03-01T12:00:00+02:00"})",
         R"({"_type":"DateTime","value":"2024-03-01T10:00:00+00:00"})"},
        {R"({"_type":"DateTime","value":"2024-03-01T10:00:00.123456Z"})",
         R"({"_type":"DateTime","value":"2024-03-01T10:00:00.123456+00:00"})"},
        {R"([{"a":{"_type":"Decimal","value":"7.0"}}])", R"([{"a":)" + dec("7.0") + "}]"},
        {R"({"_type":"Money","value":5})",
         "error: \"value\" of a tagged value must be a JSON "
         "string, found a number"},
        {R"({"_type":1,"value":"1"})", "error: \"_type\" of a tagged value must be a JSON string"},
        {R"({"_type":null})", "error: \"_type\" of a tagged value must be a JSON string"},
        {R"({"_type":"Decimal","value":"1e3"})", "error: "},
        {R"({"_type":"Decimal","value":""})", "error: "},
        {R"({"_type":"DateTime","value":"2024-13-01T00:00:00Z"})", "error: "},
        // Years beyond four digits are written signed, and read back.
        {R"({"_type":"DateTime","value":"+10000-01-01T00:00:00+00:00"})",
         R"({"_type":"DateTime","value":"+10000-01-01T00:00:00+00:00"})"},
        {R"({"_type":"DateTime","value":"-0001-12-31T23:59:59Z"})",
         R"({"_type":"DateTime","value":"-0001-12-31T23:59:59+00:00"})"},
        {R"({"_type":"Decimal","value":"1","x":[1e400]})", "error: cannot convert"},
    }));

// Trailing content is reported with the byte offset where it starts: in "1 2" the second token is
// at byte 2. A literal token followed by more characters is an error at the literal's offset.
// Nesting may reach 128 levels: 128 arrays read back, 129 fail with the depth message.
INSTANTIATE_TEST_SUITE_P(
    Structure, ReadTest,
    testing::ValuesIn(std::vector<ReadCase>{
        {" null ", "null"},
        {"true", "true"},
        {" \"plain\"\n", "\"plain\""},
        {"\"caf\\u00e9 \\n\\\"q\\\"\"", "\"caf\xc3\xa9 \\n\\\"q\\\"\""},
        {"\"\\ud83d\\ude00\"", "\"\xf0\x9f\x98\x80\""},
        {"[]", "[]"},
        {"{}", "{}"},
        {R"({"b":1,"a":[true,null,"x"],"c":{}})",
         R"({"a":[true,null,"x"],"b":)" + dec("1") + R"(,"c":{}})"},
        {R"({"a":1,"a":2})", R"({"a":)" + dec("2") + "}"},
        {R"({"\u0061":1,"a":null})", R"({"a":null})"},  // keys compared unescaped
        {"\t[ 1 ,\r\n 2 ]\n", "[" + dec("1") + "," + dec("2") + "]"},
        {"", "error: "},
        {"   ", "error: "},
        {"[1] x", "error: trailing content in the JSON input (at byte 4)"},
        {"[1]]", "error: "},
        {"{} {}", "error: "},
        {"1 2", "error: trailing content in the JSON input (at byte 2)"},
        {"\"a\" \"b\"", "error: "},
        {"null x", "error: (at byte 5)"},
        // An integer document of 21 characters reads as inside an array, not as the
        // integer of its first 20 characters.
        {"-10477599375935439534", dec("-10477599375935438848")},
        {"104775993759354395340", dec("104775993759354388480")},
        // A long number document converts from its whole token, as inside an array.
        {"0.0000000003000000030000001500000015000000000e41", "error: cannot convert f64"},
        {"0.0000000003000000030000001500000015000000000e31", dec("3000000030000001581056")},
        // A literal document with more characters in its token is not the literal.
        {"false0", "error: atom starting with the letter 'f' (at byte 0)"},
        {" null2 ", "error: atom starting with the letter 'n' (at byte 1)"},
        {"true1", "error: atom starting with the letter 't'"},
        {"true false", "error: "},
        {"[1,2", "error: "},
        {"[1,]", "error: (at byte 3)"},
        {"{\"a\":1,}", "error: "},
        {"{\"a\" 1}", "error: "},
        {"{a:1}", "error: "},
        {"[tru]", "error: "},
        {"[nul]", "error: "},
        {"nul", "error: "},
        {"'a'", "error: "},
        {"\"\xff\"", "error: "},          // invalid UTF-8 in a string
        {"{\"\xc3\":1}", "error: "},      // ... and in a key
        {"\"\xed\xa0\x80\"", "error: "},  // an encoded surrogate
        {"\"\\ud800\"", "error: "},       // an unpaired surrogate escape
        {"\"\\x\"", "error: "},
        {"\"a\nb\"", "error: "},      // an unescaped control character
        {"{\"a\tb\":1}", "error: "},  // ... in a key
        {R"({"q\"k":"v\\","p":"\/"})", R"({"p":"/","q\"k":"v\\"})"},  // escapes
        {"\"unterminated", "error: "},
        {nested(128, "[", "", "]"), nested(128, "[", "", "]")},
        {nested(129, "[", "", "]"), "error: JSON nesting is deeper than 128 levels"},
        {nested(127, "{\"a\":", "[]", "}"), nested(127, "{\"a\":", "[]", "}")},
        {nested(128, "{\"a\":", "[]", "}"), "error: JSON nesting is deeper than 128 levels"},
        {nested(100000, "[", "", "]"), "error: "},
        {nested(100000, "[", "", ""), "error: "},
    }));

TEST(JsonTest, WritesEveryVariant) {
  ObjectMap entries = {{"z", Value::string("a\"b\\c\x01")},
                       {"a", Value::datetime(*DateTime::parse_rfc3339("2024-01-02T03:04:05Z"))},
                       {"m", Value::array({Value(), Value::boolean(true), Value(-3)})}};
  EXPECT_EQ(to_json(Value::object_from_entries(entries)),
            R"({"a":{"_type":"DateTime","value":"2024-01-02T03:04:05+00:00"},)"
            R"("m":[null,true,{"_type":"Decimal","value":"-3"}],"z":"a\"b\\c\u0001"})");
  // write_value appends to the string it is given rather than replacing it, which the "prefix:"
  // check shows.
  std::string out = "prefix:";
  write_value(Value::string("x"), out);
  EXPECT_EQ(out, "prefix:\"x\"");
}

// One read and write reaches a fixed point: reading the written text again writes identical JSON
// and gives a value equal to the first.
TEST(JsonTest, RoundTripsKeepTheValue) {
  const std::string_view texts[] = {
      R"({"a":[{"_type":"Decimal","value":"1.50"},{"_type":"Decimal","value":"-0"}]})",
      R"({"_type":"X","value":"y"})",
      R"([{"_type":"DateTime","value":"1999-12-31T23:59:59.999999999+00:00"},"\u001f"])",
      R"({"":{"":[]},"\u00e9":"\ud83d\ude00"})",
  };
  for (std::string_view text : texts) {
    Result<Value> first = parse_value(text);
    ASSERT_TRUE(first.ok()) << text;
    std::string written = to_json(*first);
    Result<Value> second = parse_value(written);
    ASSERT_TRUE(second.ok()) << written;
    EXPECT_EQ(to_json(*second), written);
    EXPECT_TRUE(*first == *second);
  }
  // The scale survives the tagged form.
  Value v = *parse_value(R"({"_type":"Decimal","value":"1.50"})");
  // A tagged "1.50" keeps scale 2, unlike the bare number 1.50, which reads as 1.5.
  EXPECT_EQ(v.as_decimal()->scale(), 2u);
}

// At the root of an inputs object, "_type" and "value" are ordinary entries. Entries come back
// sorted by name, and a repeated name keeps its last value, so the three entries are _type, b and
// value, and b is the object {"x":null}.
TEST(JsonTest, ReadsInputsObject) {
  Result<ObjectMap> entries =
      parse_object_entries(R"({"b":1,"_type":"Decimal","value":"2","b":{"x":null}})");
  ASSERT_TRUE(entries.ok()) << entries.error().message();
  ASSERT_EQ(entries->size(), 3u);
  // The names are plain keys: no tagged value at this level; the later "b" wins.
  EXPECT_EQ((*entries)[0].first, "_type");
  EXPECT_EQ((*entries)[1].first, "b");
  EXPECT_EQ(to_json((*entries)[1].second), R"({"x":null})");
  EXPECT_EQ((*entries)[2].first, "value");

  EXPECT_TRUE(parse_object_entries("{}").ok());
  for (std::string_view bad : {"[]", "1", "null", "\"x\"", "{} 1", "{\"a\":}", ""}) {
    Result<ObjectMap> r = parse_object_entries(bad);
    EXPECT_FALSE(r.ok()) << bad;
  }
  // A root that is not an object fails with a message naming the JSON kind that was found instead.
  EXPECT_EQ(parse_object_entries("[1]").error().message(),
            "expected a JSON object, found an array");
  // Depth counts from the inputs object itself.
  EXPECT_TRUE(parse_object_entries("{\"a\":" + nested(127, "[", "", "]") + "}").ok());
  EXPECT_FALSE(parse_object_entries("{\"a\":" + nested(128, "[", "", "]") + "}").ok());
}

// Another document reader hands a cursor and the depth of the enclosing containers.
TEST(JsonTest, ReadsValuesFromAnotherReadersCursor) {
  simdjson::padded_string text(
      std::string(R"({"data":{"value":[1,{"_type":"Decimal","value":"2.5"}]}})"));
  simdjson::ondemand::parser parser;
  simdjson::ondemand::document doc;
  ASSERT_EQ(parser.iterate(text).get(doc), simdjson::SUCCESS);
  simdjson::ondemand::object root;
  ASSERT_EQ(doc.get_object().get(root), simdjson::SUCCESS);
  simdjson::ondemand::object data;
  ASSERT_EQ(root["data"].get_object().get(data), simdjson::SUCCESS);
  simdjson::ondemand::value v;
  ASSERT_EQ(data["value"].get(v), simdjson::SUCCESS);
  // The cursor already sits inside the root object and "data", so depth 2 is passed in. Nested
  // values are then bounded by the same total as a whole document.
  Result<Value> value = read_value(v, 2);
  ASSERT_TRUE(value.ok()) << value.error().message();
  EXPECT_EQ(to_json(*value), "[" + dec("1") + "," + dec("2.5") + "]");

  // At depth kMaxDepth - 1 one more level fits; at kMaxDepth it does not.
  simdjson::padded_string deep(std::string(R"({"v":[[]]})"));
  // The value [[]] adds two levels. At kMaxDepth - 2 the total reaches kMaxDepth exactly and
  // reads; at kMaxDepth - 1 it would exceed the bound and fails.
  for (std::size_t depth : {kMaxDepth - 2, kMaxDepth - 1}) {
    // Each pass iterates the text again, so doc, root and v all come from a fresh document before
    // the next read_value.
    ASSERT_EQ(parser.iterate(deep).get(doc), simdjson::SUCCESS);
    ASSERT_EQ(doc.get_object().get(root), simdjson::SUCCESS);
    ASSERT_EQ(root["v"].get(v), simdjson::SUCCESS);
    EXPECT_EQ(read_value(v, depth).ok(), depth == kMaxDepth - 2);
  }
  EXPECT_EQ(depth_error().message(), "JSON nesting is deeper than 128 levels");
  // reader_error takes simdjson's message for the code and appends the given context in
  // parentheses.
  EXPECT_EQ(reader_error(simdjson::TAPE_ERROR, "object key").message(),
            std::string(simdjson::error_message(simdjson::TAPE_ERROR)) + " (object key)");
}

}  // namespace
}  // namespace korvel::json
