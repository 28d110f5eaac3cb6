// strings.cc: the text builtins concat, split, trim, lower, upper, replace, substring, length
// and template. `length` counts UTF-8 bytes, `substring` counts Unicode scalar values. Case
// mapping comes from ICU's C-level calls, which report failure by code and never throw,
// except for text of ASCII and characters up to U+00FF that keep their length, which maps
// by table to the same result; White_Space from support/white_space.h. Loops over characters,
// pieces and matches check the run's limits, and a result text is measured before it is built, so
// one beyond the memory budget fails early.
#include <unicode/casemap.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "builtins/args.h"
#include "builtins/builtins.h"
#include "support/utf8.h"
#include "support/white_space.h"
#include "value/decimal.h"
#include "value/limits.h"

namespace korvel::builtins {
namespace {

// Byte loops check the run's limits once per this many bytes.
constexpr std::size_t kBytesPerCheck = 4096;

// Ok when `bytes` more bytes fit the run's memory budget and a std::string; otherwise the
// Memory error with the bytes the run would hold.
Status check_new_bytes(uint128 bytes) {
  const RunLimits* limits = current_run_limits();
  const std::uint64_t limit = limits != nullptr ? limits->memory_limit_bytes : UINT64_MAX;
  const std::int64_t used =
      limits != nullptr ? limits->memory_used_bytes.load(std::memory_order_relaxed) : 0;
  const uint128 total = bytes + static_cast<uint128>(std::max<std::int64_t>(used, 0));
  if (total <= limit && bytes <= std::string().max_size()) return {};
  return Error::memory(limit, static_cast<std::uint64_t>(std::min<uint128>(total, UINT64_MAX)));
}

// Appends `value` to `list`, first checking the budget when the list must grow.
Status push_piece(ValueList& list, Value value) {
  if (list.size() == list.capacity()) {
    RETURN_IF_ERROR(check_new_bytes(static_cast<uint128>(list.size() + 1) * 2 * sizeof(Value)));
  }
  list.push_back(std::move(value));
  return {};
}

// The number of occurrences of `search` (not empty) in `text`, scanning from the left
// without overlaps.
Result<std::uint64_t> count_occurrences(std::string_view text, std::string_view search) {
  std::uint64_t count = 0;
  for (std::size_t at = text.find(search); at != std::string_view::npos;
       at = text.find(search, at + search.size())) {
    RETURN_IF_ERROR(check_run_limits());
    ++count;
  }
  return count;
}

// Writes `text` with every occurrence of `search` (not empty) replaced by `replacement`,
// scanning from the left without overlaps, into `out`, and gives the number of occurrences.
// `out` is left untouched when there is none; `text` may view `out`, which is replaced
// only after the last read of `text`.
Result<std::uint64_t> replace_all(std::string_view text, std::string_view search,
                                  std::string_view replacement, std::string& out) {
  ASSIGN_OR_RETURN(const std::uint64_t count, count_occurrences(text, search));
  if (count == 0) return count;
  const uint128 size = static_cast<uint128>(text.size()) -
                       static_cast<uint128>(count) * search.size() +
                       static_cast<uint128>(count) * replacement.size();
  RETURN_IF_ERROR(check_new_bytes(size));
  std::string result;
  result.reserve(static_cast<std::size_t>(size));
  std::size_t from = 0;
  for (std::size_t at = text.find(search); at != std::string_view::npos;
       at = text.find(search, from)) {
    RETURN_IF_ERROR(check_run_limits());
    result.append(text, from, at - from);
    result += replacement;
    from = at + search.size();
  }
  result.append(text, from);
  out = std::move(result);
  return count;
}

// Appends the text form of every argument: strings as they are, other values as their
// decimal, datetime, JSON or keyword text.
Result<Value> concat(const BuiltinCall& call) {
  std::string out;
  for (const Value& arg : call.args) {
    RETURN_IF_ERROR(check_run_limits());
    arg.append_text(out);
  }
  return Value::string(std::move(out));
}

// The pieces of the text between the occurrences of the separator; an empty separator gives
// an empty piece, every character on its own, and an empty piece.
Result<Value> split(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const std::string_view text, require_string(call, 0));
  ASSIGN_OR_RETURN(const std::string_view separator, require_string(call, 1));
  ValueList pieces;
  if (separator.empty()) {
    RETURN_IF_ERROR(push_piece(pieces, Value::string(std::string_view())));
    for (std::size_t at = 0; at < text.size();) {
      RETURN_IF_ERROR(check_run_limits());
      const std::size_t next = support::next_char_boundary(text, at);
      RETURN_IF_ERROR(push_piece(pieces, Value::string(text.substr(at, next - at))));
      at = next;
    }
    RETURN_IF_ERROR(push_piece(pieces, Value::string(std::string_view())));
    return Value::array(std::move(pieces));
  }
  std::size_t from = 0;
  for (std::size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator, from)) {
    RETURN_IF_ERROR(check_run_limits());
    RETURN_IF_ERROR(push_piece(pieces, Value::string(text.substr(from, at - from))));
    from = at + separator.size();
  }
  RETURN_IF_ERROR(push_piece(pieces, Value::string(text.substr(from))));
  return Value::array(std::move(pieces));
}

// The text without its leading and trailing White_Space characters.
Result<Value> trim(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const std::string_view text, require_string(call, 0));
  const std::string_view trimmed = support::trim_white_space(text);
  if (trimmed.size() == text.size()) return call.args[0];
  return Value::string(trimmed);
}

enum class CaseMapping { Lower, Upper };

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;

// Whether every byte of `text` is below 0x80.
bool is_ascii(std::string_view text) {
  std::uint64_t bits = 0;
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    bits |= word;
  }
  for (; at < text.size(); ++at)
    bits |= static_cast<unsigned char>(text[at]);
  return (bits & kHighBits) == 0;
}

// Eight ASCII bytes with the letters from `first` to `first` + 25 switched to the other case:
// adding 0x80 - first sets bit 7 of the bytes at or above `first`, adding 0x80 - first - 26
// sets it for those above the range, and bit 5 tells the cases apart. No byte carries into
// the next, as every byte is below 0x80.
std::uint64_t switch_case(std::uint64_t word, unsigned char first) {
  const std::uint64_t at_least = word + kEveryByte * (0x80 - first);
  const std::uint64_t above = word + kEveryByte * (0x80 - first - 26);
  return word ^ (((at_least & ~above) & kHighBits) >> 2);
}

// ASCII case mapping of `text` (all bytes below 0x80) into `dest` (text.size() bytes).
Status map_ascii_case(std::string_view text, CaseMapping mapping, char* dest) {
  const unsigned char first = mapping == CaseMapping::Lower ? 'A' : 'a';
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    if (at % kBytesPerCheck == 0) RETURN_IF_ERROR(check_run_limits());
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    word = switch_case(word, first);
    std::memcpy(dest + at, &word, 8);
  }
  for (; at < text.size(); ++at) {
    const auto c = static_cast<unsigned char>(text[at]);
    dest[at] = static_cast<char>(static_cast<unsigned char>(c - first) < 26 ? c ^ 0x20 : c);
  }
  return {};
}

// The full mapping of one character from U+0080 to U+00FF when it is a single character of
// two UTF-8 bytes, or 0 when it is not (upper-casing ß gives SS).
constexpr std::uint32_t latin1_upper(std::uint32_t scalar) {
  if (scalar == 0xDF) return 0;
  if (scalar == 0xB5) return 0x39C;  // micro sign to capital mu
  if (scalar == 0xFF) return 0x178;  // ÿ to Ÿ
  if (scalar >= 0xE0 && scalar <= 0xFE && scalar != 0xF7) return scalar - 0x20;
  return scalar;
}

constexpr std::uint32_t latin1_lower(std::uint32_t scalar) {
  if (scalar >= 0xC0 && scalar <= 0xDE && scalar != 0xD7) return scalar + 0x20;
  return scalar;
}

using Latin1Table = std::array<std::uint16_t, 128>;

// The two UTF-8 bytes (first byte high) of each mapped character from U+0080 to U+00FF, by
// its offset from U+0080; 0 where the full mapping must decide.
constexpr Latin1Table latin1_table(std::uint32_t (*map)(std::uint32_t)) {
  Latin1Table table{};
  for (std::uint32_t i = 0; i < table.size(); ++i) {
    const std::uint32_t mapped = map(0x80 + i);
    if (mapped == 0 || mapped >= 0x800) continue;
    table[i] = static_cast<std::uint16_t>((0xC0 | mapped >> 6) << 8 | (0x80 | (mapped & 0x3F)));
  }
  return table;
}

constexpr Latin1Table kLatin1Upper = latin1_table(latin1_upper);
constexpr Latin1Table kLatin1Lower = latin1_table(latin1_lower);

// Case mapping of text made of ASCII and the characters U+0080 to U+00FF into `dest`
// (text.size() bytes), which holds whenever each of them maps to one character of the same
// UTF-8 length. Those mappings look at no neighbouring character. False, with `dest` partly
// written, at the first character it cannot map so.
Result<bool> map_latin1_case(std::string_view text, CaseMapping mapping, char* dest) {
  const Latin1Table& table = mapping == CaseMapping::Lower ? kLatin1Lower : kLatin1Upper;
  const unsigned char first = mapping == CaseMapping::Lower ? 'A' : 'a';
  std::size_t next_check = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (at >= next_check) {
      RETURN_IF_ERROR(check_run_limits());
      next_check = at + kBytesPerCheck;
    }
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) {
      dest[at++] = static_cast<char>(static_cast<unsigned char>(c - first) < 26 ? c ^ 0x20 : c);
      continue;
    }
    if ((c != 0xC2 && c != 0xC3) || at + 1 == text.size()) return false;
    const auto next = static_cast<unsigned char>(text[at + 1]);
    if ((next & 0xC0) != 0x80) return false;
    const std::uint16_t mapped = table[(c - 0xC2u) * 64u + (next - 0x80u)];
    if (mapped == 0) return false;
    dest[at] = static_cast<char>(mapped >> 8);
    dest[at + 1] = static_cast<char>(mapped & 0xFF);
    at += 2;
  }
  return true;
}

// One ICU case mapping call in the root locale (no language-specific rules) into `dest`;
// gives the length the full result needs.
int32_t icu_map_case(CaseMapping mapping, std::string_view text, char* dest, int32_t capacity,
                     UErrorCode& status) {
  const auto size = static_cast<int32_t>(text.size());
  switch (mapping) {
    case CaseMapping::Lower:
      return icu::CaseMap::utf8ToLower("", 0, text.data(), size, dest, capacity, nullptr, status);
    case CaseMapping::Upper:
      return icu::CaseMap::utf8ToUpper("", 0, text.data(), size, dest, capacity, nullptr, status);
  }
  return 0;
}

// Texts up to this many bytes are mapped into a buffer on the stack.
constexpr std::size_t kStackText = 256;

// Sets `result` to the mapping of `text` by `map(text, mapping, dest)` (which writes
// text.size() bytes) unless `map` gives false; gives what `map` gave.
template <typename Map>
Result<bool> map_same_length(std::string_view text, CaseMapping mapping, Map map, Value& result) {
  if (text.size() <= kStackText) {
    char buffer[kStackText];
    ASSIGN_OR_RETURN(const bool mapped, map(text, mapping, buffer));
    if (mapped) result = Value::string(std::string_view(buffer, text.size()));
    return mapped;
  }
  std::string out(text.size(), '\0');
  ASSIGN_OR_RETURN(const bool mapped, map(text, mapping, out.data()));
  if (mapped) result = Value::string(std::move(out));
  return mapped;
}

Result<bool> map_ascii(std::string_view text, CaseMapping mapping, char* dest) {
  RETURN_IF_ERROR(map_ascii_case(text, mapping, dest));
  return true;
}

// Unicode default case mapping of the whole text, with the mappings that change the number
// of characters (ß to SS) and, when lower-casing, the final-sigma rule.
Result<Value> map_case(const BuiltinCall& call, CaseMapping mapping) {
  ASSIGN_OR_RETURN(const std::string_view text, require_string(call, 0));
  // Fast path: ASCII text maps byte by byte.
  if (is_ascii(text)) {
    Value out;
    RETURN_IF_ERROR(map_same_length(text, mapping, map_ascii, out));
    return out;
  }
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) {
    return Error::runtime(
        RuntimeErrorKind::InvalidArgument,
        "Text too long for case conversion: " + std::to_string(text.size()) + " bytes");
  }
  RETURN_IF_ERROR(check_run_limits());
  // Most texts keep their length; a second call gets the exact size when one grows.
  std::size_t capacity = std::min<std::size_t>(text.size() + text.size() / 8 + 16, INT32_MAX);
  RETURN_IF_ERROR(check_new_bytes(capacity));
  // Fast path: characters up to U+00FF that keep their length map by table.
  Value latin1;
  ASSIGN_OR_RETURN(const bool mapped, map_same_length(text, mapping, map_latin1_case, latin1));
  if (mapped) return latin1;
  std::string out;
  for (int attempt = 0; attempt < 2; ++attempt) {
    RETURN_IF_ERROR(check_new_bytes(capacity));
    out.resize(capacity);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        icu_map_case(mapping, text, out.data(), static_cast<int32_t>(out.size()), status);
    if (status == U_BUFFER_OVERFLOW_ERROR && length > 0) {
      capacity = static_cast<std::size_t>(length);
      continue;
    }
    if (U_FAILURE(status)) {
      return Error::runtime(RuntimeErrorKind::InternalError,
                            std::string("Case conversion failed: ") + u_errorName(status));
    }
    out.resize(static_cast<std::size_t>(length));
    return Value::string(std::move(out));
  }
  return Error::runtime(RuntimeErrorKind::InternalError,
                        "Case conversion failed: the result did not fit its measured size");
}

Result<Value> lower(const BuiltinCall& call) {
  return map_case(call, CaseMapping::Lower);
}

Result<Value> upper(const BuiltinCall& call) {
  return map_case(call, CaseMapping::Upper);
}

// Every occurrence of the search text replaced by the replacement, taken literally; an empty
// search text puts the replacement before every character and once at the end.
Result<Value> replace(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const std::string_view text, require_string(call, 0));
  ASSIGN_OR_RETURN(const std::string_view search, require_string(call, 1));
  ASSIGN_OR_RETURN(const std::string_view replacement, require_string(call, 2));
  if (!search.empty()) {
    std::string out;
    ASSIGN_OR_RETURN(const std::uint64_t count, replace_all(text, search, replacement, out));
    if (count == 0) return call.args[0];
    return Value::string(std::move(out));
  }
  const std::size_t characters = support::count_scalars(text);
  const uint128 size =
      text.size() + static_cast<uint128>(characters + 1) * static_cast<uint128>(replacement.size());
  RETURN_IF_ERROR(check_new_bytes(size));
  std::string out;
  out.reserve(static_cast<std::size_t>(size));
  for (std::size_t at = 0; at < text.size();) {
    RETURN_IF_ERROR(check_run_limits());
    const std::size_t next = support::next_char_boundary(text, at);
    out += replacement;
    out.append(text, at, next - at);
    at = next;
  }
  out += replacement;
  return Value::string(std::move(out));
}

// A substring position argument: a decimal whose text reads as an unsigned integer gives
// that integer; anything else (a negative number, a fraction, 2.0, a numeric string) gives
// nothing.
std::optional<std::uint64_t> position_of(const Value& arg) {
  const Decimal* d = arg.as_decimal();
  if (d == nullptr) return std::nullopt;
  return decimal_as_unsigned(*d, UINT64_MAX);
}

// The byte offset of the scalar value `count` characters after byte `from` (a character
// boundary), or text.size() when the text ends first. Words of eight bytes that end before
// the wanted character are only counted.
Result<std::size_t> advance_scalars(std::string_view text, std::size_t from, std::uint64_t count) {
  std::uint64_t seen = 0;
  for (std::size_t block = from; block < text.size(); block += kBytesPerCheck) {
    RETURN_IF_ERROR(check_run_limits());
    const std::size_t end = std::min(text.size(), block + kBytesPerCheck);
    std::size_t at = block;
    for (; at + 8 <= end; at += 8) {
      const std::size_t starts = support::count_scalars(text.substr(at, 8));
      if (seen + starts > count) break;
      seen += starts;
    }
    for (; at < end; ++at) {
      if (!support::is_char_boundary(text, at)) continue;
      if (seen == count) return at;
      ++seen;
    }
  }
  return text.size();
}

// The characters from position start up to but not including position end, both counted in
// Unicode scalar values and lowered to the number of characters; a start at or beyond the
// end gives the empty text.
Result<Value> substring(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const std::string_view text, require_string(call, 0));
  ASSIGN_OR_RETURN(const Value& start_arg, require_arg(call, 1));
  const std::uint64_t start = position_of(start_arg).value_or(0);
  std::uint64_t end = text.size();  // a missing or unreadable end: the text's byte length
  if (call.args.size() > 2) end = position_of(call.args[2]).value_or(end);
  // Fast path: the whole text.
  if (start == 0 && end >= text.size()) return call.args[0];
  if (start >= end) return Value::string(std::string_view());
  ASSIGN_OR_RETURN(const std::size_t begin_byte, advance_scalars(text, 0, start));
  ASSIGN_OR_RETURN(const std::size_t end_byte, advance_scalars(text, begin_byte, end - start));
  return Value::string(text.substr(begin_byte, end_byte - begin_byte));
}

// The UTF-8 byte length of a string, the elements of an array, the entries of an object;
// 0 for every other value.
Result<Value> length(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const Value& arg, require_arg(call, 0));
  return Value::from_unsigned(arg.len().value_or(0));
}

// One placeholder found in a template: its full text and its key, both views into the text.
struct Placeholder {
  std::string_view text;
  std::string_view key;
};

// The placeholders of `text` from left to right without overlaps: a dollar sign, an opening
// brace, one or more characters other than a closing brace (the key), a closing brace.
Result<std::vector<Placeholder>> find_placeholders(std::string_view text) {
  std::vector<Placeholder> found;
  for (std::size_t at = text.find("${"); at != std::string_view::npos;) {
    RETURN_IF_ERROR(check_run_limits());
    const std::size_t close = text.find('}', at + 2);
    if (close == std::string_view::npos) break;  // no later placeholder can close either
    if (close == at + 2) {                       // "${}" has no key
      at = text.find("${", at + 1);
      continue;
    }
    found.push_back({text.substr(at, close + 1 - at), text.substr(at + 2, close - at - 2)});
    at = text.find("${", close + 1);
  }
  return found;
}

// The text with its placeholders filled from the data: for each placeholder in turn, every
// occurrence of its full text in the running result is replaced by the text form of the
// data's entry under its key (`get`: an object's key or an array's position), or by the
// empty text when there is none. A filled-in value that holds a later placeholder's text is
// filled in too, by that later step.
Result<Value> template_(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const std::string_view text, require_string(call, 0));
  ASSIGN_OR_RETURN(const Value& data, require_arg(call, 1));
  ASSIGN_OR_RETURN(const std::vector<Placeholder> placeholders, find_placeholders(text));
  if (placeholders.empty()) return call.args[0];
  std::string result(text);
  std::string value_text;
  for (const Placeholder& placeholder : placeholders) {
    RETURN_IF_ERROR(check_run_limits());
    value_text.clear();
    if (const Value* value = data.get(placeholder.key)) value->append_text(value_text);
    RETURN_IF_ERROR(replace_all(result, placeholder.text, value_text, result));
  }
  return Value::string(std::move(result));
}

constexpr BuiltinEntry kStringsTable[] = {
    {"concat", concat},       {"split", split},   {"trim", trim},
    {"lower", lower},         {"upper", upper},   {"replace", replace},
    {"substring", substring}, {"length", length}, {"template", template_},
};

}  // namespace

std::span<const BuiltinEntry> strings_table() {
  return kStringsTable;
}

}  // namespace korvel::builtins
