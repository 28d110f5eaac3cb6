// Tests for the key index of grouping and joining: whole numbers are recognised only in
// their canonical text, and the index numbers keys exactly as their text forms would be
// numbered, whichever variant (decimal, string, other) each key comes from.
#include "builtins/reshape_keys.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "value/json.h"

namespace korvel::builtins {
namespace {

TEST(WholeNumberTextTest, OnlyCanonicalDigitsInRange) {
  const struct {
    std::string_view text;
    std::optional<std::int64_t> whole;
  } rows[] = {
      {"0", 0},
      {"7", 7},
      {"-7", -7},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"-0", std::nullopt},
      {"00", std::nullopt},
      {"01", std::nullopt},
      {"+1", std::nullopt},
      {"1.0", std::nullopt},
      {"1e3", std::nullopt},
      {" 1", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& row : rows)
    EXPECT_EQ(whole_number_text(row.text), row.whole) << row.text;
}

// The text form of a key as grouping defines it.
std::string text_form(const Value* field, std::string_view missing) {
  return field == nullptr ? std::string(missing) : field->to_string_value();
}

// Keys from every variant whose texts collide or nearly collide, inserted and then looked
// up (with keys never inserted): the numbers, the "added" answers and the texts must be
// those of an index of the text forms.
TEST(KeyIndexTest, NumbersKeysAsTheirTextForms) {
  // Each text as a decimal (when it reads as one) and as a string, then other variants.
  ValueList fields;
  for (std::string_view text :
       {"1", "1.0", "-0", "0", "0.00", "00", "-1", "9223372036854775807", "9223372036854775808",
        "-9223372036854775808", "-9223372036854775809", "79228162514264337593543950335", "1",
        "0"}) {
    if (Result<Decimal> d = Decimal::parse(text); d.ok()) fields.push_back(Value::decimal(*d));
    fields.push_back(Value::string(text));
  }
  const Value others =
      json::parse_value(R"([null, "null", true, "true", "", [1], "[1]", {"a": 1}, "{\"a\":1}"])")
          .value();
  fields.insert(fields.end(), others.as_array()->begin(), others.as_array()->end());
  for (std::string_view missing : {"", "null"}) {
    KeyIndex index;
    std::map<std::string, std::size_t> reference;
    auto check_insert = [&](const Value* field) {
      const std::string text = text_form(field, missing);
      const auto [known, added] = reference.try_emplace(text, reference.size());
      const auto [number, inserted] = index.insert(field, missing);
      EXPECT_EQ(number, known->second) << text;
      EXPECT_EQ(inserted, added) << text;
    };
    for (std::size_t i = 0; i < fields.size(); i += 2)
      check_insert(&fields[i]);
    check_insert(nullptr);
    // Every key is now looked up, half of them never inserted.
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const std::string text = text_form(&fields[i], missing);
      const auto known = reference.find(text);
      const std::optional<std::size_t> found = index.find(&fields[i], missing);
      if (known == reference.end()) {
        EXPECT_FALSE(found.has_value()) << text;
      } else {
        EXPECT_EQ(found, known->second) << text;
      }
    }
    for (std::size_t i = 1; i < fields.size(); i += 2)
      check_insert(&fields[i]);
    ASSERT_EQ(index.size(), reference.size());
    for (const auto& [text, number] : reference)
      EXPECT_EQ(index.text(number), text);
  }
}

// Many whole-number keys (the table grows past its first size), each inserted twice.
TEST(KeyIndexTest, ManyWholeNumbersKeepTheirNumbers) {
  KeyIndex index(10);
  std::vector<Value> keys;
  for (std::int64_t i = 0; i < 5000; ++i)
    keys.push_back(Value::integer(i * 1024 - 100000));  // regular strides probe badly
  for (std::size_t i = 0; i < keys.size(); ++i)
    EXPECT_EQ(index.insert(&keys[i], ""), std::make_pair(i, true));
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const Value text = Value::string(keys[i].to_string_value());
    EXPECT_EQ(index.insert(&text, ""), std::make_pair(i, false));
  }
  EXPECT_EQ(index.text(3), "-96928");
}

}  // namespace
}  // namespace korvel::builtins
