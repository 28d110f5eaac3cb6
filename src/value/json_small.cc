// json_small.cc: small texts read in one pass. Values come out as the tape reader builds
// them: 64-bit integers exactly, other numbers through their double (computed exactly here,
// see number) and the decimal float conversion, or for short fractions straight from their
// digits to the decimal that conversion gives, strings checked as UTF-8, objects
// sorted by key bytes with the later of repeated keys kept, every array and object held at
// exactly its size. Whatever it does not take on, it leaves to the tape reader.
#include "value/json_small.h"

#include <simdjson.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/same_text.h"
#include "value/json.h"
#include "value/json_tape.h"

namespace korvel::json::detail {
namespace {

constexpr std::string_view kTypeKey = "_type";

// An object's key (a view into the text) with its value, while the object is being read.
struct KeyedValue {
  std::string_view key;
  Value value;
};

// Per-thread stacks on which arrays and objects collect their members (nested ones above
// their parents'), the entry order of an object being finished, and room for strings with
// escapes. Emptied after every text, so no value outlives its read here.
struct SmallState {
  std::vector<Value> items;
  std::vector<KeyedValue> keyed;
  std::vector<KeyedValue*> order;
  std::string unescaped;
};

SmallState& small_state() {
  thread_local SmallState state;
  return state;
}

struct ClearOnExit {
  SmallState& state;
  ~ClearOnExit() {
    state.items.clear();
    state.keyed.clear();
    state.order.clear();
  }
};

// The powers of ten a double holds exactly.
constexpr std::array<double, 23> kExactPowers = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxFloatDigits = 15;    // significant digits whose value a double holds exactly
constexpr int kMaxIntegerDigits = 18;  // digits that always fit a signed 64-bit integer
constexpr int kMaxExponentDigits = 4;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

class SmallReader {
 public:
  SmallReader(std::string_view text, SmallState& state)
      : at_(text.data()), end_(text.data() + text.size()), state_(state) {}

  // The value at the reading position; `depth` arrays and objects enclose it. Inlined into
  // the loops of arrays and objects, which stay out of line: a scalar costs no call.
  [[gnu::always_inline]] bool value(std::size_t depth, Value& out) {
    skip_space();
    if (at_ == end_) return false;
    switch (*at_) {
      case '{':
        return object(depth + 1, out);
      case '[':
        return array(depth + 1, out);
      case '"': {
        std::string_view text;
        if (!string(text, /*key=*/false)) return false;
        out = Value::string(text);
        return true;
      }
      case 't':
        return literal("true", Value::boolean(true), out);
      case 'f':
        return literal("false", Value::boolean(false), out);
      case 'n':
        return literal("null", Value::null(), out);
      default:
        return number(out);
    }
  }

  // The members of the root object as plain entries ("_type" is an input like any other),
  // sorted by key bytes with the later of repeated keys kept.
  bool root_entries(ObjectMap& entries) {
    skip_space();
    const std::size_t start = state_.keyed.size();
    bool in_order = false;
    if (at_ == end_ || *at_ != '{' || !members(1, /*root=*/true, in_order)) return false;
    std::vector<KeyedValue*>& order = point_at_members(start);
    const std::size_t kept = keep_last_of_keys(order.data(), order.size(), key_of);
    entries.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i)
      entries.emplace_back(std::string(order[i]->key), std::move(order[i]->value));
    return true;
  }

  // Whether only white space is left.
  bool at_end() {
    skip_space();
    return at_ == end_;
  }

 private:
  // Every JSON space byte is at most ' ': most positions hold none and need one test.
  void skip_space() {
    if (at_ == end_ || static_cast<unsigned char>(*at_) > ' ') return;
    while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t'))
      ++at_;
  }

  bool consume(char c) {
    if (at_ == end_ || *at_ != c) return false;
    ++at_;
    return true;
  }

  bool literal(std::string_view word, Value value, Value& out) {
    if (static_cast<std::size_t>(end_ - at_) < word.size() ||
        std::string_view(at_, word.size()) != word) {
      return false;
    }
    at_ += word.size();
    out = std::move(value);
    return true;
  }

  // A key and its colon; keys with escapes and the tag key are left to the tape reader.
  bool member_head(std::string_view& key) {
    if (at_ == end_ || *at_ != '"' || !string(key, /*key=*/true)) return false;
    skip_space();
    return consume(':');
  }

  // The string at the opening quote: a view into the text, or (with escapes, values only)
  // into the state's room for unescaped text, valid until the next string.
  bool string(std::string_view& out, bool key) {
    const char* const start = ++at_;
    bool wide = false;
    bool escaped = false;
    for (;; ++at_) {
      if (at_ == end_) return false;
      const auto c = static_cast<unsigned char>(*at_);
      if (c == '"') break;
      if (c < 0x20) return false;
      if (c == '\\') {
        if (key || ++at_ == end_) return false;
        escaped = true;
      }
      wide |= c >= 0x80;
    }
    const std::string_view raw(start, static_cast<std::size_t>(at_ - start));
    ++at_;
    if (wide && !simdjson::validate_utf8(raw.data(), raw.size())) return false;
    if (!escaped) {
      out = raw;
      return true;
    }
    if (!unescape(raw, state_.unescaped)) return false;
    out = state_.unescaped;
    return true;
  }

  static bool unescape(std::string_view raw, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < raw.size();) {
      const std::size_t slash = raw.find('\\', i);
      if (slash == std::string_view::npos) {
        out.append(raw.substr(i));
        break;
      }
      out.append(raw.substr(i, slash - i));
      i = slash + 1;  // a slash is never the last byte: string() stops at the closing quote
      const char c = raw[i++];
      switch (c) {
        case '"':
        case '\\':
        case '/':
          out += c;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          std::uint32_t code = 0;
          if (!hex4(raw, i, code)) return false;
          if (code >= 0xDC00 && code <= 0xDFFF) return false;  // a lone low surrogate
          if (code >= 0xD800 && code <= 0xDBFF) {
            std::uint32_t low = 0;
            if (i + 2 > raw.size() || raw[i] != '\\' || raw[i + 1] != 'u') return false;
            i += 2;
            if (!hex4(raw, i, low) || low < 0xDC00 || low > 0xDFFF) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          append_utf8(out, code);
          break;
        }
        default:
          return false;
      }
    }
    return true;
  }

  static bool hex4(std::string_view raw, std::size_t& i, std::uint32_t& code) {
    if (i + 4 > raw.size()) return false;
    for (std::size_t k = 0; k < 4; ++k) {
      const int digit = hex_digit(raw[i + k]);
      if (digit < 0) return false;
      code = code * 16 + static_cast<std::uint32_t>(digit);
    }
    i += 4;
    return true;
  }

  std::size_t digits(std::uint64_t& mantissa, int& significant) {
    const char* const start = at_;
    for (; at_ != end_ && *at_ >= '0' && *at_ <= '9'; ++at_) {
      const auto digit = static_cast<std::uint64_t>(*at_ - '0');
      if (mantissa == 0 && digit == 0) continue;  // leading zeros are not significant
      if (++significant <= kMaxIntegerDigits + 1) mantissa = mantissa * 10 + digit;
    }
    return static_cast<std::size_t>(at_ - start);
  }

  // The decimal the float conversion gives for `value`, the double nearest to `digits` x
  // 10^-scale (a nonzero number of at most 15 significant digits, scale at most 22), when it
  // is that very number without its trailing fraction zeros; nothing when that is not sure.
  // The conversion rounds the double at the most fraction digits whose coefficient stays
  // below 2^52, rounding up a remainder of 4/9 of a unit or more. There the double lies
  // within half a unit of the number's own digits (15 digits and a scale of at most 22 put
  // them on that grid): below them it rounds up to them, above them it rounds down to them
  // while the excess stays under 4/9 of a unit. The excess `above`, measured at the number's
  // scale, grows tenfold per further digit, and the digits stop before the coefficient
  // reaches 2^52: it stays below 3/8 of a unit when above x 2^52 < 3/8 x digits.
  static std::optional<Decimal> short_decimal(double value, std::uint64_t digits,
                                              std::uint32_t scale, bool negative) {
    const auto exact = static_cast<double>(digits);
    const double above = std::fma(value, kExactPowers[scale], -exact);  // one rounding
    if (above > 0 && above * 0x1p52 >= 0.375 * exact) return std::nullopt;
    while (scale > 0 && digits % 10 == 0) {
      digits /= 10;
      --scale;
    }
    return Decimal::from_parts(digits, scale, negative).value();
  }

  // A JSON number. Integers of up to 18 digits are 64-bit integers as in the tape; other
  // numbers take the double a correctly rounded reader gives: with at most 15 significant
  // digits and a power of ten up to 22, the mantissa and the power are exact doubles and one
  // multiplication or division rounds correctly. For such a number with a fraction (a power
  // of ten at or below 0) short_decimal mostly gives the decimal without the conversion.
  bool number(Value& out) {
    const bool negative = consume('-');
    if (at_ == end_ || *at_ < '0' || *at_ > '9') return false;
    if (*at_ == '0' && at_ + 1 != end_ && at_[1] >= '0' && at_[1] <= '9') return false;
    std::uint64_t mantissa = 0;
    int significant = 0;
    const std::size_t integer_digits = digits(mantissa, significant);
    std::size_t fraction_digits = 0;
    const bool fraction = consume('.');
    if (fraction) {
      fraction_digits = digits(mantissa, significant);
      if (fraction_digits == 0) return false;
    }
    int exponent = 0;
    const bool has_exponent = at_ != end_ && (*at_ == 'e' || *at_ == 'E');
    if (has_exponent) {
      ++at_;
      const bool negative_exponent = consume('-');
      if (!negative_exponent) consume('+');
      const char* const start = at_;
      for (; at_ != end_ && *at_ >= '0' && *at_ <= '9'; ++at_) {
        if (at_ - start >= kMaxExponentDigits) return false;
        exponent = exponent * 10 + (*at_ - '0');
      }
      if (at_ == start) return false;
      if (negative_exponent) exponent = -exponent;
    }
    if (!fraction && !has_exponent) {
      if (integer_digits > static_cast<std::size_t>(kMaxIntegerDigits)) return false;
      if (negative && mantissa == 0) return false;  // "-0": left to the tape reader
      const auto magnitude = static_cast<std::int64_t>(mantissa);
      out = Value(negative ? -magnitude : magnitude);
      return true;
    }
    if (significant > kMaxFloatDigits) return false;
    double result = 0.0;
    if (mantissa != 0) {
      const int power = exponent - static_cast<int>(fraction_digits);
      if (power < -22 || power > 22) return false;
      const auto exact = static_cast<double>(mantissa);
      result = power >= 0 ? exact * kExactPowers[static_cast<std::size_t>(power)]
                          : exact / kExactPowers[static_cast<std::size_t>(-power)];
      if (power <= 0) {
        if (const std::optional<Decimal> decimal =
                short_decimal(result, mantissa, static_cast<std::uint32_t>(-power), negative)) {
          out = Value::decimal(*decimal);
          return true;
        }
      }
    }
    Result<Decimal> decimal = Decimal::from_double(negative ? -result : result);
    if (!decimal.ok()) return false;
    out = Value::decimal(*decimal);
    return true;
  }

  [[gnu::noinline]] bool array(std::size_t level, Value& out) {
    if (level > kMaxDepth) return false;
    ++at_;
    std::vector<Value>& items = state_.items;
    const std::size_t start = items.size();
    skip_space();
    if (!consume(']')) {
      while (true) {
        Value item;
        if (!value(level, item)) return false;
        items.push_back(std::move(item));
        skip_space();
        if (consume(']')) break;
        if (!consume(',')) return false;
      }
    }
    ValueList list;
    list.reserve(items.size() - start);
    for (std::size_t i = start; i < items.size(); ++i)
      list.push_back(std::move(items[i]));
    items.resize(start);
    out = Value::array(std::move(list));
    return true;
  }

  [[gnu::noinline]] bool object(std::size_t level, Value& out) {
    if (level > kMaxDepth) return false;
    std::vector<KeyedValue>& keyed = state_.keyed;
    const std::size_t start = keyed.size();
    bool in_order = false;
    if (!members(level, /*root=*/false, in_order)) return false;
    if (in_order) {
      // Keys in byte order, each once (as most records have them): no sorting to do.
      ObjectBuilder object(keyed.size() - start);
      for (std::size_t i = start; i < keyed.size(); ++i)
        object.add(keyed[i].key, std::move(keyed[i].value));
      out = object.finish();
    } else {
      std::vector<KeyedValue*>& order = point_at_members(start);
      out = object_of_entries(order.data(), order.size(), key_of,
                              [](ObjectBuilder& object, KeyedValue* entry) {
                                object.add(entry->key, std::move(entry->value));
                              });
    }
    keyed.resize(start);
    return true;
  }

  // Reads the members of the object at the opening brace onto the keyed stack, where they
  // stay until the caller is done with them; `in_order` tells whether their keys came in byte
  // order, each once. The tag key is left to the tape reader except at the root, where it is
  // a plain input.
  bool members(std::size_t level, bool root, bool& in_order) {
    ++at_;
    std::vector<KeyedValue>& keyed = state_.keyed;
    const std::size_t start = keyed.size();
    in_order = true;
    skip_space();
    if (!consume('}')) {
      while (true) {
        std::string_view key;
        if (!member_head(key) || (!root && key == kTypeKey)) return false;
        // The members of nested values come off the stack before their value returns, so
        // the top is this object's previous member.
        if (keyed.size() > start)
          in_order = in_order && support::text_before(keyed.back().key, key);
        Value member;
        if (!value(level, member)) return false;
        keyed.push_back(KeyedValue{key, std::move(member)});
        skip_space();
        if (consume('}')) break;
        if (!consume(',')) return false;
        skip_space();
      }
    }
    return true;
  }

  // The state's order, pointed at the keyed entries from `start` on.
  std::vector<KeyedValue*>& point_at_members(std::size_t start) {
    std::vector<KeyedValue>& keyed = state_.keyed;
    std::vector<KeyedValue*>& order = state_.order;
    order.clear();
    for (std::size_t i = start; i < keyed.size(); ++i)
      order.push_back(&keyed[i]);
    return order;
  }

  static std::string_view key_of(const KeyedValue* entry) { return entry->key; }

  const char* at_;
  const char* const end_;
  SmallState& state_;
};

}  // namespace

std::optional<Value> small_read_value(std::string_view text) {
  SmallState& state = small_state();
  const ClearOnExit clear{state};
  SmallReader reader(text, state);
  Value value;
  if (!reader.value(0, value) || !reader.at_end()) return std::nullopt;
  return value;
}

std::optional<ObjectMap> small_read_entries(std::string_view text) {
  SmallState& state = small_state();
  const ClearOnExit clear{state};
  SmallReader reader(text, state);
  ObjectMap entries;
  if (!reader.root_entries(entries) || !reader.at_end()) return std::nullopt;
  return entries;
}

}  // namespace korvel::json::detail
