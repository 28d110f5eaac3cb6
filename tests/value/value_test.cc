// Tests of Value: construction, accessors, truthiness, equality, text form, the value order,
// the stable sort, and the shared storage (copies, deep values, threads).
#include "value/value.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "value/json.h"
#include "value/limits.h"
#include "value/sort.h"

namespace korvel {
namespace {

// The parse result is dereferenced unchecked, so callers pass only text that Decimal::parse
// accepts; instant below has the same precondition.
Value dec(std::string_view text) {
  return Value::decimal(*Decimal::parse(text));
}
Value str(std::string_view text) {
  return Value::string(text);
}
Value arr(ValueList items) {
  return Value::array(std::move(items));
}
Value instant(std::string_view text) {
  return Value::datetime(*DateTime::parse_rfc3339(text));
}
Value obj(ObjectMap entries) {
  return Value::object_from_entries(std::move(entries));
}

// The Value type must take at most 24 bytes.
TEST(ValueTest, IsSmall) {
  EXPECT_LE(sizeof(Value), 24u);
}

// Each value must answer yes to its own accessor and no to every other, so a value matching two
// accessors fails.
TEST(ValueTest, VariantsTestsAndAccessors) {
  struct Case {
    Value value;
    Value::Kind kind;
    std::string_view type_name;
  };
  const Case cases[] = {
      {Value(), Value::Kind::Null, "null"},
      {Value::boolean(false), Value::Kind::Bool, "boolean"},
      {Value(7), Value::Kind::Decimal, "decimal"},
      {str("text"), Value::Kind::String, "string"},
      {instant("2024-03-01T10:00:00Z"), Value::Kind::DateTime, "datetime"},
      {Value::empty_array(), Value::Kind::Array, "array"},
      {Value::empty_object(), Value::Kind::Object, "object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type_name);
    EXPECT_EQ(c.value.kind(), c.kind);
    EXPECT_EQ(c.value.type_name(), c.type_name);
    EXPECT_EQ(c.value.is_null(), c.kind == Value::Kind::Null);
    EXPECT_EQ(c.value.as_bool().has_value(), c.kind == Value::Kind::Bool);
    EXPECT_EQ(c.value.as_decimal() != nullptr, c.kind == Value::Kind::Decimal);
    EXPECT_EQ(c.value.as_str().has_value(), c.kind == Value::Kind::String);
    EXPECT_EQ(c.value.as_datetime() != nullptr, c.kind == Value::Kind::DateTime);
    EXPECT_EQ(c.value.as_array() != nullptr, c.kind == Value::Kind::Array);
    EXPECT_EQ(c.value.as_object() != nullptr, c.kind == Value::Kind::Object);
  }
  // Integers convert to decimals of scale 0.
  Value big(std::int64_t{-9223372036854775807 - 1});
  EXPECT_EQ(big.as_decimal()->to_string(), "-9223372036854775808");
  EXPECT_EQ(Value(42).as_decimal()->scale(), 0u);
  // The largest uint64 must print in full, not wrap to a negative number.
  EXPECT_EQ(Value::from_unsigned(18446744073709551615u).as_decimal()->to_string(),
            "18446744073709551615");
}

TEST(ValueTest, StringsInlineAndShared) {
  // 21 bytes are kept inline, 22 go to shared storage; both read back unchanged after a
  // copy, a move, a swap and a concatenation across the boundary.
  for (std::string text : {std::string(), std::string(16, 'a'), std::string(17, 'b'),
                           std::string(21, 'c'), std::string(22, 'd'),
                           std::string("caf\xc3\xa9"), std::string(1000, 'z')}) {
    Value v = Value::string(std::string(text));
    EXPECT_EQ(*v.as_str(), text);
    Value copy = v;
    EXPECT_EQ(*copy.as_str(), text);
    Value moved = std::move(copy);
    EXPECT_EQ(*moved.as_str(), text);
    // This text is exactly 21 bytes, the inline limit, so the swap mixes inline and shared storage
    // in both directions.
    Value other = Value::string("other text of 21 byte");
    other.swap(moved);
    EXPECT_EQ(*other.as_str(), text);
    EXPECT_EQ(*moved.as_str(), "other text of 21 byte");
    // The original is still intact after its copy was moved out and swapped away.
    EXPECT_EQ(v, other);
  }
  // Every split of 21 and 22 bytes is tried; for example, left 10 with total 22 joins 10 'x' to 12
  // 'y'.
  for (std::size_t total : {21, 22}) {
    for (std::size_t left = 0; left <= total; ++left) {
      const std::string a(left, 'x');
      const std::string b(total - left, 'y');
      EXPECT_EQ(*Value::string_concat(a, b).as_str(), a + b);
    }
  }
  Value shared = str(std::string(100, 'x'));
  Value copy = shared;
  // Equal data pointers show that a long string's copy shares storage.
  EXPECT_EQ(shared.as_str()->data(), copy.as_str()->data());  // a reference, not a copy
  Value moved = std::move(copy);
  // The test relies on a moved-from Value reading as null.
  EXPECT_TRUE(copy.is_null());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(moved.as_str()->data(), shared.as_str()->data());
}

// Zero decimals of any scale or sign are false, only the empty string is false ("false" and "0"
// are true), the epoch datetime is true, and containers are false only when empty, even if they
// hold only a null.
TEST(ValueTest, Truthiness) {
  const std::pair<Value, bool> cases[] = {
      {Value(), false},
      {Value::boolean(false), false},
      {Value::boolean(true), true},
      {dec("0.00"), false},
      {dec("-0"), false},
      {dec("0.01"), true},
      {str(""), false},
      {str("false"), true},
      {str("0"), true},
      {instant("1970-01-01T00:00:00Z"), true},
      {Value::empty_array(), false},
      {arr({Value()}), true},
      {Value::empty_object(), false},
      {obj({{"a", Value()}}), true},
  };
  for (const auto& [value, truthy] : cases) {
    // The JSON form names the failing case in the message.
    EXPECT_EQ(value.is_truthy(), truthy) << json::to_json(value);
    EXPECT_EQ(value.to_bool(), truthy);
  }
}

TEST(ValueTest, Equality) {
  struct Case {
    Value a, b;
    bool equal;
  };
  // Decimals compare by value whatever their scale or the sign of zero, datetimes by instant
  // across offsets, objects regardless of entry order, and no value equals one of another kind.
  const Case cases[] = {
      {dec("1.5"), dec("1.50"), true},
      {dec("0"), dec("-0"), true},
      {dec("0"), dec("0.00"), true},
      {dec("1"), str("1"), false},
      {dec("1"), Value::boolean(true), false},
      {Value(), Value(), true},
      {str("a"), str("a"), true},
      {str("a"), str("A"), false},
      {instant("2024-03-01T12:00:00+02:00"), instant("2024-03-01T10:00:00Z"), true},
      {arr({Value(1), dec("2.0")}), arr({dec("1.0"), Value(2)}), true},
      {arr({Value(1)}), arr({Value(1), Value(1)}), false},
      {Value::empty_array(), Value::empty_object(), false},
      {obj({{"a", Value(1)}, {"b", arr({})}}), obj({{"b", arr({})}, {"a", dec("1.00")}}), true},
      {obj({{"a", Value(1)}}), obj({{"b", Value(1)}}), false},
      {obj({{"a", arr({obj({{"x", Value(1)}})})}}), obj({{"a", arr({obj({{"x", Value(2)}})})}}),
       false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << json::to_json(c.a) << " vs " << json::to_json(c.b);
    // Both directions are checked, so equality must be symmetric.
    EXPECT_EQ(c.b == c.a, c.equal);
  }
}

TEST(ValueTest, TextForm) {
  // Strings print raw without quotes, datetimes with milliseconds and a +00:00 offset, and
  // containers as JSON with tagged decimals and keys in sorted order.
  const std::pair<Value, std::string_view> cases[] = {
      {Value(), "null"},
      {Value::boolean(true), "true"},
      {dec("1.50"), "1.50"},
      {dec("-0"), "-0"},
      {str("plain \"text\""), "plain \"text\""},
      {instant("2024-03-01T10:00:00.5Z"), "2024-03-01T10:00:00.500+00:00"},
      {arr({Value(10), str("a")}), R"([{"_type":"Decimal","value":"10"},"a"])"},
      {obj({{"b", Value()}, {"a", Value::boolean(false)}}), R"({"a":false,"b":null})"},
  };
  for (const auto& [value, text] : cases)
    EXPECT_EQ(value.to_string_value(), text);
}

TEST(ValueTest, ToDecimal) {
  EXPECT_EQ(Value::boolean(true).to_decimal()->to_string(), "1");
  EXPECT_EQ(Value::boolean(false).to_decimal()->to_string(), "0");
  EXPECT_EQ(dec("2.50").to_decimal()->to_string(), "2.50");
  EXPECT_EQ(str("1.50").to_decimal()->to_string(), "1.50");
  EXPECT_EQ(str("-3").to_decimal()->to_string(), "-3");
  // Only plain decimal text converts: exponents, surrounding spaces and the empty string are
  // rejected, and so are null, datetimes and containers.
  for (const Value& v : {str(""), str("1e3"), str(" 1"), str("abc"), Value(),
                         instant("2024-01-01T00:00:00Z"), arr({Value(1)}), Value::empty_object()}) {
    EXPECT_FALSE(v.to_decimal().has_value()) << json::to_json(v);
  }
}

TEST(ValueTest, GetAndLen) {
  Value list = arr({str("a"), str("b"), str("c")});
  // Array keys are read as indexes: leading zeros and a plus sign are accepted, while signs alone,
  // minus, spaces, fractions, out-of-range and overflowing numbers give no element.
  const std::pair<std::string_view, const char*> keys[] = {{"0", "a"},
                                                           {"1", "b"},
                                                           {"01", "b"},
                                                           {"+1", "b"},
                                                           {"2", "c"},
                                                           {"3", nullptr},
                                                           {"-1", nullptr},
                                                           {" 1", nullptr},
                                                           {"1 ", nullptr},
                                                           {"", nullptr},
                                                           {"+", nullptr},
                                                           {"1.0", nullptr},
                                                           {"99999999999999999999999", nullptr}};
  for (const auto& [key, expected] : keys) {
    const Value* got = list.get(key);
    if (expected == nullptr) {
      EXPECT_EQ(got, nullptr) << key;
    } else {
      ASSERT_NE(got, nullptr) << key;
      EXPECT_EQ(*got->as_str(), expected);
    }
  }
  EXPECT_EQ(*list.get_index(2)->as_str(), "c");
  EXPECT_EQ(list.get_index(3), nullptr);

  Value map = obj({{"b", Value(2)}, {"a", Value(1)}, {"c", Value(3)}});
  EXPECT_EQ(*map.get("b"), Value(2));
  EXPECT_EQ(map.get("d"), nullptr);
  // Position lookup answers only for arrays, not for objects.
  EXPECT_EQ(map.get_index(0), nullptr);
  EXPECT_EQ(str("abc").get("0"), nullptr);

  // Length counts UTF-8 bytes, so one two-byte character gives 2.
  EXPECT_EQ(str("\xc3\xa9").len(), 2u);  // UTF-8 bytes, not characters
  EXPECT_EQ(list.len(), 3u);
  EXPECT_EQ(map.len(), 3u);
  EXPECT_EQ(Value::empty_array().len(), 0u);
  // Scalars have no length.
  EXPECT_FALSE(Value(5).len().has_value());
  EXPECT_FALSE(Value().len().has_value());
}

TEST(ValueTest, ObjectsKeepKeyOrderAndLaterDuplicates) {
  Value v = obj(
      {{"b", Value(1)}, {"a", Value(2)}, {"b", Value(3)}, {"\xc3\xa9", Value()}, {"Z", Value()}});
  std::vector<std::string> keys;
  for (const ObjectEntry& e : *v.as_object())
    keys.push_back(e.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"Z", "a", "b", "\xc3\xa9"}));  // byte order
  EXPECT_EQ(*v.get("b"), Value(3));
}

// The object forms that take entries in any order agree on key order and on the later of
// repeated keys winning, for a record's few keys (sorted in place) and for many (merged).
TEST(ValueTest, ObjectsFromUnsortedRangesKeepTheLaterDuplicate) {
  // Three sizes cover both the few-key path and the many-key path described above.
  for (const int n : {3, 40, 300}) {
    ObjectMap entries;
    std::vector<std::string> expected_keys;
    // The first pass gives each key i, in descending order; the second gives it -i, in ascending
    // order, so the later value -i must win.
    for (int i = n - 1; i >= 0; --i) {  // descending, and every key given twice
      entries.emplace_back("k" + std::to_string(1000 + i), Value(i));
      expected_keys.push_back("k" + std::to_string(1000 + i));
    }
    for (int i = 0; i < n; ++i)
      entries.emplace_back("k" + std::to_string(1000 + i), Value(-i));
    std::sort(expected_keys.begin(), expected_keys.end());
    // The moving form gets a copy, so entries stays whole for building obj(entries) to compare
    // against.
    ObjectMap copy = entries;
    const Value moved = Value::object_moving_unsorted(copy);
    EXPECT_EQ(moved, obj(entries)) << n;
    ASSERT_EQ(moved.len(), static_cast<std::uint64_t>(n));
    for (int i = 0; i < n; ++i) {
      const ObjectEntry& entry = (*moved.as_object())[static_cast<std::size_t>(i)];
      EXPECT_EQ(entry.first, expected_keys[static_cast<std::size_t>(i)]);
      // For example, "k1005" gives stoi("1005") = 1005, and -1005 + 1000 = -5, which is the second
      // pass's value for i = 5.
      EXPECT_EQ(entry.second, Value(-std::stoi(entry.first.substr(1)) + 1000)) << entry.first;
    }
  }
}

// An object is one block counted at its exact size: the header, its entries and its keys'
// heap text, given back in full when it is freed, including when a builder is dropped
// before it finishes.
TEST(ValueTest, ObjectBlocksAreCountedAtTheirSize) {
  // A 40-byte key is long enough that its text is counted on the heap.
  const std::string long_key(40, 'k');
  // Each maker runs under fresh limits; the count is taken while the value lives, then the value
  // is freed and the count must fall back to exactly zero.
  auto counted = [](auto make) {
    RunLimits limits;
    const RunLimitsScope scope(&limits);
    Value v = make();
    detail::fold_pending_bytes();
    const std::uint64_t used = limits.used_bytes();
    v = Value();
    detail::fold_pending_bytes();
    EXPECT_EQ(limits.used_bytes(), 0u);
    return used;
  };
  const std::uint64_t one = counted([] { return obj({{"a", Value(1)}}); });
  const std::uint64_t three = counted([] {
    return obj({{"c", Value(3)}, {"a", Value(1)}, {"b", Value(2)}});
  });
  // One entry costs one header plus one entry, so three minus one leaves exactly two entries.
  EXPECT_EQ(three - one, 2 * sizeof(ObjectEntry));
  const std::uint64_t keyed = counted([&] { return obj({{long_key, Value(1)}}); });
  // The long key adds its 40 bytes plus one, 41 in all.
  EXPECT_EQ(keyed - one, long_key.size() + 1);
  // Nested objects are freed without recursion and give back every block.
  const std::uint64_t nested = counted([] {
    Value v;
    for (int i = 0; i < 1000; ++i)
      v = obj({{"k", std::move(v)}, {"n", Value(i)}});
    return v;
  });
  // Each of the 1000 levels is a two-entry object, costing one single-entry object plus one more
  // entry.
  EXPECT_EQ(nested, 1000 * (one + sizeof(ObjectEntry)));
  EXPECT_EQ(counted([] { return Value::object({}); }), 0u);  // the empty object is free
  EXPECT_EQ(counted([&] {
              // A builder sized for three but given two, then dropped, must leave nothing counted,
              // including the 100-byte string and the inner object it took.
              ObjectBuilder partial(3);
              partial.add(std::string_view("a"), Value::string(std::string(100, 'x')));
              partial.add(long_key, obj({{"k", Value(1)}}));
              return Value();  // dropped with two of its three entries, never counted
            }),
            0u);
}

TEST(ValueTest, ValueOrder) {
  struct Case {
    Value a, b;
    int order;
  };
  // Null sorts first, decimals by number, strings by byte, and datetimes by instant; mixed kinds
  // compare by text, so 10 vs "9" compares "10" with "9" and is -1, true vs 1 is "true" over "1",
  // and "[]" precedes "{}".
  const Case cases[] = {
      {Value(), Value(), 0},
      {Value(), Value::boolean(false), -1},
      {Value(), str(""), -1},
      {Value(5), Value(), 1},
      {Value::boolean(false), Value::boolean(true), -1},
      {dec("2"), dec("10"), -1},
      {dec("1.5"), dec("1.50"), 0},
      {dec("-0"), dec("0"), 0},
      {str("a"), str("b"), -1},
      {str("ab"), str("a"), 1},
      {str("Z"), str("a"), -1},
      {str("\xc3\xa9"), str("z"), 1},  // bytes, not code points of a locale
      {instant("2024-01-01T00:00:00Z"), instant("2023-12-31T23:00:00-02:00"), -1},
      {Value(10), str("9"), -1},  // mixed variants by text
      {Value::boolean(true), Value(1), 1},
      {str("10"), Value(10), 0},
      {arr({Value(10)}), arr({Value(9)}), -1},
      {obj({{"a", Value(1)}}), obj({{"a", Value(1)}}), 0},
      {arr({}), obj({}), -1},  // "[]" < "{}"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(json::to_json(c.a) + " vs " + json::to_json(c.b));
    EXPECT_EQ(compare_values(c.a, c.b), c.order);
    // The reversed call must give the negated order.
    EXPECT_EQ(compare_values(c.b, c.a), -c.order);
    // The public form must agree with compare_values.
    EXPECT_EQ(compare_values_pub(c.a, c.b), c.order);
  }
}

TEST(ValueTest, SortOfMixedVariantsIsAPermutation) {
  ValueList items = {Value(2), str("10"), Value(10), Value(), Value::boolean(true), str("9")};
  ValueList input = items;
  sort_values_stable(items);
  ASSERT_EQ(items.size(), input.size());
  EXPECT_TRUE(items[0].is_null());
  for (const Value& v : input) {
    // The count uses ==, so values that compare equal are counted together in both lists.
    EXPECT_EQ(std::count(items.begin(), items.end(), v), std::count(input.begin(), input.end(), v));
  }
  // A comparator that answers at random still yields a permutation.
  std::vector<int> numbers(1000);
  for (int i = 0; i < 1000; ++i)
    numbers[i] = i;
  // This comparator answers -1, 0 or 1 from a linear congruential sequence, with no consistent
  // order; the sort must still neither lose nor duplicate an element.
  unsigned state = 12345;
  sort_stable(numbers, [&](int, int) {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) % 3) - 1;
  });
  std::vector<int> sorted = numbers;
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < 1000; ++i)
    ASSERT_EQ(sorted[i], i);
}

TEST(ValueTest, SortIsStable) {
  // Pairs sorted by their first element keep the input order of their second.
  std::vector<std::pair<int, int>> items;
  for (int i = 0; i < 200; ++i)
    items.push_back({(i * 7) % 5, i});
  // Subtraction is a valid three-way result here because the keys are small.
  sort_stable(items, [](const auto& a, const auto& b) { return a.first - b.first; });
  for (std::size_t i = 1; i < items.size(); ++i) {
    ASSERT_LE(items[i - 1].first, items[i].first);
    if (items[i - 1].first == items[i].first) {
      ASSERT_LT(items[i - 1].second, items[i].second);
    }
  }
  ValueList values = {dec("1.50"), Value(1), dec("1.5"), dec("0.5"), Value(1)};
  sort_values_stable(values);
  // The expected text keeps "1.50" ahead of "1.5", which is their input order.
  EXPECT_EQ(json::to_json(Value::array(values)),
            R"([{"_type":"Decimal","value":"0.5"},{"_type":"Decimal","value":"1"},)"
            R"({"_type":"Decimal","value":"1"},{"_type":"Decimal","value":"1.50"},)"
            R"({"_type":"Decimal","value":"1.5"}])");
}

// A value nested far deeper than any JSON we read: built, compared, written and freed
// without recursion.
TEST(ValueTest, DeepValuesNeedNoDeepStack) {
  // This depth lies far beyond any JSON the program reads, so recursion here would overflow the
  // stack.
  constexpr int kDepth = 100000;
  auto build = [] {
    Value v = Value(1);
    for (int i = 0; i < kDepth; ++i)
      v = arr({std::move(v)});
    return v;
  };
  Value a = build();
  Value b = build();
  EXPECT_TRUE(a == b);
  EXPECT_EQ(compare_values(a, b), 0);
  std::string text = json::to_json(a);
  // Each level adds "[" and "]", 2 characters, around the innermost tagged decimal: 200000 plus
  // 31.
  EXPECT_EQ(text.size(), 2u * kDepth + std::string(R"({"_type":"Decimal","value":"1"})").size());
  // The copy keeps its own hold on the chain, so freeing a must leave the outer array readable.
  Value shared = a;  // freeing one holder leaves the other intact
  a = Value();
  EXPECT_EQ(shared.len(), 1u);
  Value deep_object = Value();
  // The deep object chain is freed when the test ends, without recursion.
  for (int i = 0; i < kDepth; ++i)
    deep_object = obj({{"k", std::move(deep_object)}});
}

TEST(ValueTest, CopiesAcrossThreads) {
  Value shared = arr({str(std::string(40, 'x')), obj({{"k", arr({Value(1)})}})});
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Each thread captures its own copy of shared, so four threads copy and drop the same storage
    // at once.
    threads.emplace_back([shared] {
      for (int i = 0; i < 10000; ++i) {
        Value copy = shared;
        // Copying the array's items takes and releases a hold on each element on every pass.
        ValueList items = *copy.as_array();
        ASSERT_EQ(items.size(), 2u);
      }
    });
  }
  for (std::thread& t : threads)
    t.join();
  // After all threads join, the shared value must read exactly as built.
  EXPECT_EQ(json::to_json(shared), R"(["xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",)"
                                   R"({"k":[{"_type":"Decimal","value":"1"}]}])");
}

}  // namespace
}  // namespace korvel
