// Checks that whole texts read exactly as the cursor reader reads the same values inside a
// document, both as small texts (the small reader first) and padded with white space beyond
// the small reader's size (the tape reader first): a table of texts at the edges (key order
// and repeats, tagged values, numbers, strings, nesting), then thousands of random documents.
// Both the written JSON (decimals with their scales) and failing alike must match.
#include <gtest/gtest.h>
#include <simdjson.h>

#include <random>
#include <string>

#include "value/json.h"
#include "value/json_reader.h"
#include "value/json_small.h"

namespace korvel::json {
namespace {

// The written JSON of what the cursor reader reads for the root array or object of `text`,
// or "error".
std::string cursor_read(const std::string& text) {
  simdjson::ondemand::parser parser;
  simdjson::padded_string padded(text);
  simdjson::ondemand::document doc;
  if (parser.iterate(padded).get(doc)) return "error";
  simdjson::ondemand::value root;
  if (doc.get_value().get(root)) return "error";
  Result<Value> value = read_value(root, 0);
  if (!value.ok() || !check_document_end(doc).ok()) return "error";
  return to_json(*value);
}

// The same for json::parse_value.
std::string whole_read(const std::string& text) {
  Result<Value> value = parse_value(text);
  return value.ok() ? to_json(*value) : "error";
}

// The same for json::parse_value on a text too large for the small reader.
std::string padded_read(const std::string& text) {
  return whole_read(text + std::string(detail::kSmallText, ' '));
}

TEST(JsonTapeTest, EdgeCasesReadAsTheCursorReads) {
  const std::string cases[] = {
      // Key order, repeats (the later wins), keys with escapes and bytes above 0x7F.
      R"({"b":1,"a":2,"c":3})",
      R"({"a":1,"a":2,"b":[1],"b":{"x":null}})",
      R"({"\u0061":1,"a\"b":2,"é":3,"z":4,"\u00e9":5,"":6})",
      R"({"k1":1,"k10":2,"k2":3,"k":4})",
      // Tagged values and objects that only look tagged.
      R"([{"_type":"Decimal","value":"1.50"},{"_type":"DateTime","value":"2024-03-01T10:00:00Z"}])",
      R"([{"value":"1","_type":"Decimal"},{"_type":"Decimal"},{"_type":"Other","value":"x"}])",
      R"([{"value":"a","_type":"Other","value":"b","x":1},{"_type":"A","_type":"Decimal","value":"2"}])",
      R"([{"_type":"X","value":"1","value":"2"},{"a":{"_type":"Decimal","value":"-0.00"}}])",
      R"({"a":1e30,"_type":"Decimal","value":"1"})",
      R"({"a":[1,{"b":2}],"_type":"Decimal","value":"1","c":"x"})",
      R"({"_type":1})",
      R"({"_type":"Decimal","value":5})",
      R"({"_type":"Decimal","value":"1e5"})",
      R"({"_type":"DateTime","value":"yesterday"})",
      // Numbers: integers exact, others through a double; beyond 64 bits and the double range.
      R"([0,-0,1,-1,9223372036854775807,-9223372036854775808,9223372036854775808,18446744073709551615])",
      R"([18446744073709551616,-9223372036854775809,123456789012345678901234567890])",
      R"([0.0,-0.0,1.0,1e2,1E-2,0.37,80.19,2.675,1e-30,4.5e-29,1e28,7.9e28,8e28])",
      R"([1e400,-1e400,1e-400,0.1e1000000000000000000000,1e000000000000000000001])",
      R"([0.30000000000000004,123456789.123456789,4503599627370495.5,1.7976931348623157e308])",
      R"([01,1.,.5,-,1e,+1])",
      // Numbers at the edges of what the small reader computes itself.
      R"([999999999999999999,-999999999999999999,1000000000000000000,-0e0,-0.0e5,0e-400])",
      R"([123456789012345,1234567890.12345,0.000123456789012345,1.23456789012345e-7])",
      R"([1234567890123456,12345678901234.56,9007199254740993.0,0.1234567890123456])",
      R"([1e22,1e23,1e-22,1e-23,5e-324,1.5e+2,1.5E+02,2.5e0010,2.5e00010,100.50,-7.000])",
      R"([0.1,0.2,0.3,1.1,2.675,1.005,1234.5678,1e15,123456789012345e7,1e-7])",
      R"([1.2.3,1e5e5,--1,-a,0x10,1_0,Infinity,NaN,tru,nul,falsey])",
      // Strings with escapes, surrogates and bytes above 0x7F, and escapes in keys.
      R"(["\"\\\/\b\f\n\r\t","\u00e9\u20ac\uD834\uDD1E","\ud83d","\udc00x","\ud83dx","\u12G4"])",
      R"({"a\u0062":1,"a\"":2,"\\":{"x\n":3}})",
      "[\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\",\"\xc3\",\"\xed\xa0\x80\",\"a\\\x01\"]",
      "[\"tab\there\"]",
      " \t\r\n[ 1 , { \"a\" : 2 } ] \n",
      // Strings, literals and nesting.
      R"(["","a","ab\ncd","\u0000","\ud83d\ude00","sixteen bytes...","seventeen bytes..",true,false,null])",
      R"(["\ud800"])",
      R"([[],{},[[]],[{}],{"a":[]},{"a":{}}])",
      "[" + std::string(127, '[') + std::string(128, ']'),
      "[" + std::string(128, '[') + std::string(129, ']'),
      std::string(127, '[') + R"({"a":1})" + std::string(127, ']'),
      std::string(128, '[') + R"({"a":1})" + std::string(128, ']'),
      // Malformed texts.
      R"({"a":1,})",
      R"([1 2])",
      R"({"a" 1})",
      "[\"\xff\"]",
      R"([1]x)",
      "",
      "  ",
  };
  for (const std::string& text : cases) {
    const std::string cursor = cursor_read(text);
    EXPECT_EQ(whole_read(text), cursor) << text.substr(0, 80);
    EXPECT_EQ(padded_read(text), cursor) << text.substr(0, 80);
  }
}

// A random JSON text of at most `depth` levels, from a small alphabet of keys (with the tag
// keys) and of numbers, strings and tagged payloads.
class RandomDocument {
 public:
  explicit RandomDocument(std::uint64_t seed) : random_(seed) {}

  std::string text() {
    std::string out;
    container(out, 4);
    return out;
  }

 private:
  std::size_t pick(std::size_t n) { return static_cast<std::size_t>(random_() % n); }

  void container(std::string& out, int depth) {
    const std::size_t count = pick(6);
    const bool object = pick(2) == 0;
    out += object ? '{' : '[';
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) out += ',';
      if (object) {
        static const char* const kKeys[] = {"\"_type\"", "\"value\"", "\"a\"",       "\"b\"",
                                            "\"B\"",     "\"\"",      "\"\\u0062\"", "\"ab\""};
        out += kKeys[pick(std::size(kKeys))];
        out += ':';
      }
      if (depth > 0 && pick(4) == 0) {
        container(out, depth - 1);
      } else {
        scalar(out);
      }
    }
    out += object ? '}' : ']';
  }

  void scalar(std::string& out) {
    static const char* const kScalars[] = {
        "\"Decimal\"", "\"DateTime\"", "\"1.50\"", "\"-0\"", "\"2024-03-01T10:00:00Z\"",
        "\"x\"",       "\"\"",         "0",        "-0",     "1.5",
        "-2.25e3",     "0.1",          "1e-29",    "1e30",   "12345678901234567890",
        "-7",          "true",         "false",    "null",   "3.14159265358979323846"};
    out += kScalars[pick(std::size(kScalars))];
  }

  std::mt19937_64 random_;
};

TEST(JsonTapeTest, RandomDocumentsReadAsTheCursorReads) {
  RandomDocument documents(7);
  int failures = 0;
  for (int i = 0; i < 20'000 && failures < 10; ++i) {
    const std::string text = documents.text();
    const std::string whole = whole_read(text);
    const std::string padded = padded_read(text);
    const std::string cursor = cursor_read(text);
    if (whole != cursor || padded != cursor) {
      ++failures;
      ADD_FAILURE() << text << "\n  whole:  " << whole << "\n  padded: " << padded
                    << "\n  cursor: " << cursor;
    }
  }
}

TEST(JsonTapeTest, ShortFractionsReadAsTheCursorReads) {
  // The small reader takes numbers of up to 15 significant digits with a fraction straight
  // to their decimal; the tape and cursor readers go through the double. Digits of every
  // length, placed at every scale up to 22, written plain, with leading and trailing zeros,
  // and with an exponent, must give the same decimals.
  std::mt19937_64 random(23);
  auto pick = [&](std::uint64_t n) { return random() % n; };
  for (int document = 0; document < 2000; ++document) {
    std::string text = "[";
    for (int i = 0; i < 100; ++i) {
      const std::size_t length = 1 + pick(15);
      std::string digits(length, '0');
      for (char& digit : digits)
        digit = static_cast<char>('0' + pick(10));
      if (digits[0] == '0') digits[0] = '1';
      const std::size_t zeros = pick(4);  // trailing zeros: significant digits too
      if (length + zeros <= 15) digits.append(zeros, '0');
      const auto scale = static_cast<std::int64_t>(pick(23));
      std::string number = pick(2) == 0 ? "-" : "";
      switch (pick(3)) {
        case 0: {  // plain: 0.000ddd, ddd.ddd or ddd
          const auto size = static_cast<std::int64_t>(digits.size());
          if (scale >= size) {
            number += "0." + std::string(static_cast<std::size_t>(scale - size), '0') + digits;
          } else if (scale > 0) {
            number += digits.substr(0, static_cast<std::size_t>(size - scale)) + "." +
                      digits.substr(static_cast<std::size_t>(size - scale));
          } else {
            number += digits + (digits.size() < 15 ? ".0" : "");  // the zero is a 16th digit
          }
          break;
        }
        case 1:  // ddd e-scale
          number += digits + "e-" + std::to_string(scale);
          break;
        default:  // d.dd E±n
          number += digits.substr(0, 1) + (digits.size() > 1 ? "." + digits.substr(1) : "") + "E" +
                    std::to_string(static_cast<std::int64_t>(digits.size()) - 1 - scale);
      }
      text += (i > 0 ? "," : "") + number;
    }
    text += "]";
    ASSERT_TRUE(detail::small_read_value(text).has_value()) << text;  // not left to the tape
    const std::string cursor = cursor_read(text);
    ASSERT_EQ(whole_read(text), cursor) << text;
    ASSERT_EQ(padded_read(text), cursor) << text;
  }
}

TEST(JsonTapeTest, LargeArraysBuiltInParallelReadAsTheCursorReads) {
  // Arrays of thousands of elements are built on several threads: the order of the
  // elements, nested large arrays, and a failure in any one element must come out as the
  // cursor reader's.
  RandomDocument documents(11);
  std::string records = "[";
  for (int i = 0; i < 20'000; ++i) {
    if (i > 0) records += ',';
    if (i % 1000 == 0) {
      records += '[';  // a nested array large enough to be built in parallel too
      for (int j = 0; j < 5000; ++j)
        records += std::to_string(j * 0.25) + (j + 1 < 5000 ? "," : "");
      records += ']';
    } else {
      std::string text = documents.text();
      while (cursor_read(text) == "error")
        text = documents.text();
      records += text;
    }
  }
  records += ']';
  const std::string whole = whole_read(records);
  EXPECT_NE(whole, "error");
  EXPECT_EQ(whole, cursor_read(records));
  const std::size_t middle = records.size() / 2;
  const std::size_t comma = records.find(',', middle);
  for (const std::string bad : {"1e999", "{\"_type\":\"Decimal\",\"value\":\"x\"}"}) {
    std::string failing = records;
    failing.insert(comma + 1, bad + ",");
    EXPECT_EQ(whole_read(failing), "error");
    EXPECT_EQ(cursor_read(failing), "error");
  }
}

TEST(JsonTapeTest, InputsReadAsTheCursorReads) {
  // The root object's names are plain keys: a "_type" there is an input like any other.
  const std::string text =
      R"({"b":[{"y":1,"x":2}],"_type":"Decimal","value":"1","a":0.37,"b":{"_type":"Decimal","value":"2.50"}})";
  // Each text is read as a small text and padded beyond the small reader's size.
  auto written_entries = [](const std::string& read) {
    Result<ObjectMap> entries = parse_object_entries(read);
    if (!entries.ok()) return "error: " + std::string(entries.error().message());
    std::string written;
    for (const auto& [name, value] : *entries)
      written += name + "=" + to_json(value) + ";";
    return written;
  };
  for (const std::string& read : {text, text + std::string(detail::kSmallText, ' ')}) {
    EXPECT_EQ(written_entries(read), R"(_type="Decimal";a={"_type":"Decimal","value":"0.37"};)"
                                     R"(b={"_type":"Decimal","value":"2.50"};value="1";)");
  }
  // Plain inputs, which the small reader reads itself, and texts that are not objects.
  const std::string plain =
      R"({"tier":"gold","items":[{"qty":2,"price":19.99}],"tier":"x","n":-0})";
  for (const std::string& read : {plain, plain + std::string(detail::kSmallText, ' ')}) {
    EXPECT_EQ(written_entries(read),
              R"(items=[{"price":{"_type":"Decimal","value":"19.99"},)"
              R"("qty":{"_type":"Decimal","value":"2"}}];n={"_type":"Decimal","value":"0"};)"
              R"(tier="x";)");
  }
  for (const std::string_view bad : {"[1]", "{\"a\":1,}", "{\"a\":1} x", "{\"a\":01}"}) {
    EXPECT_FALSE(parse_object_entries(bad).ok()) << bad;
  }
}

}  // namespace
}  // namespace korvel::json
