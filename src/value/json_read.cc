// json_read.cc: the cursor reader (simdjson On-Demand): texts the tape reader (json_tape.h)
// leaves, and values inside the program and context documents. Numbers: 64-bit integers
// exactly, others through a double and the decimal float conversion. Objects: keys in text
// order, with the "_type"/"value" slots that make tagged decimals and datetimes. Only
// simdjson's error-code API is used.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <exception>
#include <string>
#include <system_error>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "value/json.h"
#include "value/json_reader.h"
#include "value/json_small.h"
#include "value/json_tape.h"
#include "value/storage.h"

namespace korvel::json {
namespace {

namespace od = simdjson::ondemand;

constexpr std::string_view kTypeKey = "_type";
constexpr std::string_view kPayloadKey = "value";

Error invalid(std::string message) {
  return Error::validation(ValidationErrorKind::InvalidJson, std::move(message));
}

bool is_json_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view trim_right(std::string_view text) {
  while (!text.empty() && is_json_space(text.back()))
    text.remove_suffix(1);
  return text;
}

std::string_view json_type_name(od::json_type type) {
  switch (type) {
    case od::json_type::array:
      return "an array";
    case od::json_type::object:
      return "an object";
    case od::json_type::number:
      return "a number";
    case od::json_type::string:
      return "a string";
    case od::json_type::boolean:
      return "a boolean";
    case od::json_type::null:
      return "null";
  }
  return "a value";
}

// Whether a well-formed number token whose double is out of range is tiny (rather than huge):
// the power of ten of its first significant digit is negative.
bool underflows(std::string_view token) {
  std::size_t i = token.front() == '-' ? 1 : 0;
  long long power = -1;
  std::size_t integer_digits = 0;
  while (i < token.size() && token[i] >= '0' && token[i] <= '9') {
    if (integer_digits > 0 || token[i] != '0') ++integer_digits;
    ++i;
  }
  if (integer_digits > 0) {
    power = static_cast<long long>(integer_digits) - 1;
  } else if (i < token.size() && token[i] == '.') {
    ++i;
    long long zeros = 0;
    while (i < token.size() && token[i] == '0') {
      ++zeros;
      ++i;
    }
    if (i == token.size() || token[i] < '1' || token[i] > '9') return true;  // all zeros
    power = -(zeros + 1);
  }
  while (i < token.size() && token[i] != 'e' && token[i] != 'E')
    ++i;
  if (i < token.size()) {
    ++i;
    const bool negative = token[i] == '-';
    if (token[i] == '-' || token[i] == '+') ++i;
    long long exponent = 0;
    for (; i < token.size(); ++i) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (token[i] - '0');
    }
    power += negative ? -exponent : exponent;
  }
  return power < 0;
}

Result<Value> from_double(double number) {
  Result<Decimal> d = Decimal::from_double(number);
  if (!d.ok()) return invalid(std::string(d.error().message()));
  return Value::decimal(*d);
}

// The number whose raw token simdjson's own conversions did not take: huge integers and
// numbers beyond a double's range or simdjson's root-number buffer.
Result<Value> number_from_token(std::string_view token) {
  token = trim_right(token);
  if (!well_formed_number(token)) return reader_error(simdjson::NUMBER_ERROR);
  double number = 0;
  auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), number);
  if (ec == std::errc::result_out_of_range) {
    if (!underflows(token)) return from_double(HUGE_VAL);  // the conversion's own message
    number = token.front() == '-' ? -0.0 : 0.0;
  } else if (ec != std::errc() || end != token.data() + token.size()) {
    return reader_error(simdjson::NUMBER_ERROR);
  }
  return from_double(number);
}

// The raw text of the token under a cursor, possibly with white space after it.
simdjson::error_code raw_token(od::value& v, std::string_view& token) {
  token = v.raw_json_token();
  return simdjson::SUCCESS;
}
simdjson::error_code raw_token(od::document& doc, std::string_view& token) {
  return doc.raw_json_token().get(token);
}

template <typename Cursor>
Status raw_token_status(Cursor& cursor, std::string_view& token) {
  if (auto error = raw_token(cursor, token)) return reader_error(error);
  if (token.empty()) return reader_error(simdjson::TAPE_ERROR);
  return {};
}

// The bytes of a JSON string that holds no escape, given the byte after its opening quote;
// nothing when it holds one. The reader has already checked that the string is closed and
// that the text is valid UTF-8 without raw control characters. The string lies in the
// reader's buffer, which has simdjson's padding after the text, so whole 16-byte blocks
// may be read past the closing quote.
std::optional<std::string_view> plain_string(const char* first) {
  const char* p = first;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  for (;; p += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int hits = _mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)));
    if (hits != 0) {
      p += __builtin_ctz(static_cast<unsigned>(hits));
      break;
    }
  }
#else
  while (*p != '"' && *p != '\\')
    ++p;
#endif
  if (*p == '\\') return std::nullopt;
  return std::string_view(first, static_cast<std::size_t>(p - first));
}

// A string at a cursor. Fast path: a string without escapes is used in place, skipping
// simdjson's copy into its string buffer.
template <typename Cursor>
simdjson::error_code read_string(Cursor& cursor, std::string_view& text) {
  std::string_view token;
  if (auto error = raw_token(cursor, token)) return error;
  if (!token.empty() && token.front() == '"') {
    if (std::optional<std::string_view> plain = plain_string(token.data() + 1)) {
      od::raw_json_string raw;
      if (auto error = cursor.get_raw_json_string().get(raw)) return error;
      text = *plain;
      return simdjson::SUCCESS;
    }
  }
  return cursor.get_string().get(text);
}

// An object key, by the same fast path.
simdjson::error_code read_key(od::field& field, std::string_view& key) {
  if (std::optional<std::string_view> plain = plain_string(field.key().raw())) {
    key = *plain;
    return simdjson::SUCCESS;
  }
  return field.unescaped_key().get(key);
}

// The longest integer token a 64-bit integer can have ("-9223372036854775808" and
// "18446744073709551615"). simdjson converts a root number from its first characters only, so
// a longer integer at the root can come back as the integer of its first 20 characters.
constexpr std::size_t kLongestIntegerToken = 20;

template <typename Cursor>
bool integer_token_fits(Cursor& cursor) {
  std::string_view token;
  return raw_token(cursor, token) == simdjson::SUCCESS &&
         trim_right(token).size() <= kLongestIntegerToken;
}

// Reads a number at a cursor (a document's root or a value).
template <typename Cursor>
Result<Value> read_number(Cursor& cursor) {
  od::number_type type;
  if (cursor.get_number_type().get(type) == simdjson::SUCCESS) {
    const bool integer =
        type == od::number_type::signed_integer || type == od::number_type::unsigned_integer;
    // An integer token too long for 64 bits is read as other numbers are, whatever simdjson
    // made of it.
    if (integer && integer_token_fits(cursor)) {
      if (type == od::number_type::signed_integer) {
        std::int64_t n = 0;
        if (cursor.get_int64().get(n) == simdjson::SUCCESS) return Value(n);
      } else {
        std::uint64_t n = 0;
        if (cursor.get_uint64().get(n) == simdjson::SUCCESS) {
          return Value::decimal(Decimal::from_uint(n));
        }
      }
    }
    // A root number is converted from its own token: simdjson converts it from a copy of its
    // first characters, which for a long token can be another number.
    if constexpr (!std::is_same_v<Cursor, od::document>) {
      double number = 0;
      if (cursor.get_double().get(number) == simdjson::SUCCESS) return from_double(number);
    }
  }
  // Failed conversions leave the cursor where it was, on the number's token.
  std::string_view token;
  if (auto error = raw_token(cursor, token)) return reader_error(error);
  return number_from_token(token);
}

// Reads a non-container value at a cursor of the given JSON type.
template <typename Cursor>
Result<Value> read_scalar(Cursor& cursor, od::json_type type) {
  switch (type) {
    case od::json_type::null: {
      bool is_null = false;
      if (auto error = cursor.is_null().get(is_null)) return reader_error(error);
      if (!is_null) return reader_error(simdjson::N_ATOM_ERROR);
      return Value::null();
    }
    case od::json_type::boolean: {
      bool b = false;
      if (cursor.get_bool().get(b) != simdjson::SUCCESS) {
        std::string_view token;
        RETURN_IF_ERROR(raw_token_status(cursor, token));
        return reader_error(token.front() == 't' ? simdjson::T_ATOM_ERROR : simdjson::F_ATOM_ERROR);
      }
      return Value::boolean(b);
    }
    case od::json_type::number:
      return read_number(cursor);
    case od::json_type::string: {
      std::string_view text;
      if (auto error = read_string(cursor, text)) return reader_error(error);
      return Value::string(text);
    }
    case od::json_type::array:
    case od::json_type::object:
      break;
  }
  return reader_error(simdjson::INCORRECT_TYPE);
}

// Reads a string that a tagged object requires ("_type", or "value" after "_type").
Result<std::string_view> read_tag_text(od::value& v, std::string_view key) {
  od::json_type type;
  if (auto error = v.type().get(type)) return reader_error(error);
  if (type != od::json_type::string) {
    // Built by appending: g++ 12 misreads `"literal" + std::string` here (-Wrestrict).
    std::string message = "\"";
    message.append(key).append("\" of a tagged value must be a JSON string, found ");
    message.append(json_type_name(type));
    return invalid(std::move(message));
  }
  std::string_view text;
  if (auto error = read_string(v, text)) return reader_error(error);
  return text;
}

// An object entry while its object is being read: the key is a view into the document's
// buffer or simdjson's string buffer, both valid until the document is done.
struct PendingEntry {
  std::string_view key;
  Value value;
};

// Per-thread stacks on which arrays and objects collect their elements while they are read
// (nested ones above their parents'), so each finished list is allocated once at its size.
struct Scratch {
  ValueList items;
  std::vector<PendingEntry> entries;
};

Scratch& scratch() {
  thread_local Scratch stacks;
  return stacks;
}

// The object of the entries [first, last): sorted by key bytes, and of repeated keys the
// later entry (in text order) kept. Each key becomes a string once, in its final place.
Value sorted_object(PendingEntry* first, PendingEntry* last) {
  const std::size_t n = static_cast<std::size_t>(last - first);
  // The pointers of a record's few keys stay on the stack.
  constexpr std::size_t kSmall = 32;
  std::array<PendingEntry*, kSmall> small;
  std::vector<PendingEntry*> large(n > kSmall ? n : 0);
  PendingEntry** order = n > kSmall ? large.data() : small.data();
  for (std::size_t i = 0; i < n; ++i)
    order[i] = first + i;
  return detail::object_of_entries(
      order, n, [](const PendingEntry* entry) { return entry->key; },
      [](ObjectBuilder& object, PendingEntry* entry) {
        object.add(entry->key, std::move(entry->value));
      });
}

// Drops what one array or object pushed, however its read ends.
template <typename List>
struct PopOnExit {
  List& list;
  std::size_t start;
  ~PopOnExit() { list.erase(list.begin() + static_cast<std::ptrdiff_t>(start), list.end()); }
};

Result<Value> read_array(od::value& v, std::size_t level) {
  od::array array;
  if (auto error = v.get_array().get(array)) return reader_error(error);
  ValueList& stack = scratch().items;
  PopOnExit<ValueList> pop{stack, stack.size()};
  for (auto element : array) {
    if (auto error = element.error()) return reader_error(error);
    od::value& item = element.value_unsafe();
    ASSIGN_OR_RETURN(Value value, read_value(item, level));
    stack.push_back(std::move(value));
  }
  auto first = stack.begin() + static_cast<std::ptrdiff_t>(pop.start);
  return Value::array(
      ValueList(std::make_move_iterator(first), std::make_move_iterator(stack.end())));
}

// Reads an object's keys in text order into the map and the "_type"/"value" slots.
Result<Value> read_object(od::value& v, std::size_t level) {
  od::object object;
  if (auto error = v.get_object().get(object)) return reader_error(error);
  std::vector<PendingEntry>& entries = scratch().entries;
  PopOnExit<std::vector<PendingEntry>> pop{entries, entries.size()};
  std::optional<std::string_view> type_slot;
  std::optional<std::string_view> payload_slot;
  for (auto field_result : object) {
    if (auto error = field_result.error()) return reader_error(error);
    od::field& field = field_result.value_unsafe();
    std::string_view key;
    if (auto error = read_key(field, key)) return reader_error(error, "object key");
    od::value& item = field.value();
    if (key == kTypeKey) {
      ASSIGN_OR_RETURN(type_slot, read_tag_text(item, key));
    } else if (key == kPayloadKey && type_slot) {
      ASSIGN_OR_RETURN(payload_slot, read_tag_text(item, key));
    } else {
      ASSIGN_OR_RETURN(Value value, read_value(item, level));
      entries.push_back(PendingEntry{key, std::move(value)});
    }
  }
  if (type_slot && payload_slot) {
    if (*type_slot == "Decimal") {
      Result<Decimal> d = Decimal::parse(*payload_slot);
      if (!d.ok()) return invalid(std::string(d.error().message()));
      return Value::decimal(*d);
    }
    if (*type_slot == "DateTime") {
      // The text form's reader, so that the signed years the writer uses beyond 0 to 9999
      // read back too.
      Result<DateTime> t = DateTime::parse_text_form(*payload_slot);
      if (!t.ok()) return invalid(std::string(t.error().message()));
      return Value::datetime(*t);
    }
  }
  // Not a tagged value: the slots go back into the map, after (so over) earlier entries.
  if (type_slot) entries.push_back(PendingEntry{kTypeKey, Value::string(*type_slot)});
  if (type_slot && payload_slot) {
    entries.push_back(PendingEntry{kPayloadKey, Value::string(*payload_slot)});
  }
  return sorted_object(entries.data() + pop.start, entries.data() + entries.size());
}

// The per-thread reader: simdjson's parser keeps its buffers between documents, and the
// text is copied into a buffer with the padding simdjson reads past the end.
struct ReaderState {
  od::parser parser;
  std::string buffer;
};

ReaderState& reader_state() {
  thread_local ReaderState state;
  return state;
}

// Gives back memory kept after an unusually large document.
void trim_reader_state(ReaderState& state) {
  constexpr std::size_t kKeep = std::size_t{1} << 24;
  if (state.buffer.capacity() > kKeep) std::string().swap(state.buffer);
  if (state.parser.capacity() > kKeep) state.parser = od::parser();
  constexpr std::size_t kKeepElements = std::size_t{1} << 16;
  Scratch& stacks = scratch();
  if (stacks.items.capacity() > kKeepElements) ValueList().swap(stacks.items);
  if (stacks.entries.capacity() > kKeepElements) std::vector<PendingEntry>().swap(stacks.entries);
  detail::trim_tape_reader();
}

// Copies the text into the thread's buffer, followed by the padding simdjson reads past its
// end; returns the copy.
std::string_view fill_buffer(ReaderState& state, std::string_view text) {
  state.buffer.assign(text);
  state.buffer.append(simdjson::SIMDJSON_PADDING, ' ');
  return std::string_view(state.buffer.data(), text.size());
}

// Starts the cursor reader on the text already in the thread's buffer.
Result<od::document> open_document(ReaderState& state, std::string_view text) {
  od::document doc;
  if (auto error =
          state.parser.iterate(state.buffer.data(), text.size(), state.buffer.size()).get(doc)) {
    return reader_error(error);
  }
  return doc;
}

// Whether only white space follows `token` (which points into `text`).
bool only_space_after(std::string_view text, std::string_view token) {
  const std::size_t end = static_cast<std::size_t>(token.data() - text.data()) + token.size();
  for (std::size_t i = end; i < text.size(); ++i) {
    if (!is_json_space(text[i])) return false;
  }
  return true;
}

// `error` with the byte offset in the text where reading stopped.
Error at_offset(const Error& error, std::size_t offset) {
  std::string message(error.message());
  if (message.ends_with('.') && !message.ends_with("etc.")) message.pop_back();
  return invalid(message + " (at byte " + std::to_string(offset) + ")");
}

// `error` with the offset of the document's current token, when it has one.
Error located(const Error& error, od::document& doc, std::string_view text) {
  const char* location = nullptr;
  if (doc.current_location().get(location) != simdjson::SUCCESS || location < text.data() ||
      location > text.data() + text.size()) {
    return error;
  }
  return at_offset(error, static_cast<std::size_t>(location - text.data()));
}

Result<Value> read_root_container(od::document& doc) {
  od::value root;
  if (auto error = doc.get_value().get(root)) return reader_error(error);
  ASSIGN_OR_RETURN(Value value, read_value(root, 0));
  RETURN_IF_ERROR(check_document_end(doc));
  return value;
}

// Failed Results are never moved (they are rebuilt from their error), only values are.
Result<Value> read_document(od::document& doc, std::string_view text) {
  od::json_type type;
  if (auto error = doc.type().get(type)) return located(reader_error(error), doc, text);
  if (type == od::json_type::array || type == od::json_type::object) {
    Result<Value> value = read_root_container(doc);
    if (!value.ok()) return located(value.error(), doc, text);
    return std::move(value).value();
  }
  // A scalar document: its token must be the whole text apart from white space.
  std::string_view token;
  if (auto error = raw_token(doc, token)) return reader_error(error);
  const std::size_t start = static_cast<std::size_t>(token.data() - text.data());
  token = trim_right(token);
  if (!only_space_after(text, token)) {
    std::size_t trailing = start + token.size();
    while (is_json_space(text[trailing]))
      ++trailing;
    return at_offset(reader_error(simdjson::TRAILING_CONTENT), trailing);
  }
  // The cursor takes a literal followed by other characters ("false0") for the literal: the
  // token must be the literal itself.
  if ((type == od::json_type::boolean || type == od::json_type::null) && token != "true" &&
      token != "false" && token != "null") {
    const simdjson::error_code error = token.front() == 't'   ? simdjson::T_ATOM_ERROR
                                       : token.front() == 'f' ? simdjson::F_ATOM_ERROR
                                                              : simdjson::N_ATOM_ERROR;
    return at_offset(reader_error(error), start);
  }
  Result<Value> value = read_scalar(doc, type);
  if (!value.ok()) return at_offset(value.error(), start);
  return std::move(value).value();
}

Result<ObjectMap> read_root_entries(od::document& doc) {
  od::object object;
  if (auto error = doc.get_object().get(object)) return reader_error(error);
  ObjectMap entries;
  for (auto field_result : object) {
    od::field field;
    if (auto error = std::move(field_result).get(field)) return reader_error(error);
    std::string_view key;
    if (auto error = read_key(field, key)) return reader_error(error, "object key");
    od::value item = field.value();
    ASSIGN_OR_RETURN(Value value, read_value(item, 1));
    entries.emplace_back(std::string(key), std::move(value));
  }
  RETURN_IF_ERROR(check_document_end(doc));
  normalize_entries(entries);
  return entries;
}

Result<ObjectMap> read_entries_document(od::document& doc, std::string_view text) {
  od::json_type type;
  if (auto error = doc.type().get(type)) return located(reader_error(error), doc, text);
  if (type != od::json_type::object) {
    return invalid("expected a JSON object, found " + std::string(json_type_name(type)));
  }
  Result<ObjectMap> entries = read_root_entries(doc);
  if (!entries.ok()) return located(entries.error(), doc, text);
  return std::move(entries).value();
}

// Gives back the reader's memory after an unusually large document, when the read is over.
struct TrimOnExit {
  ReaderState& state;
  ~TrimOnExit() { trim_reader_state(state); }
};

// Runs one read on the thread's readers: the small reader for a small text, the tape reader
// for a text that one leaves, then the cursor reader, which gives the failure. Allocation
// failures become errors.
template <typename T, typename SmallRead, typename TapeRead, typename Read>
Result<T> with_document(std::string_view text, SmallRead small_read, TapeRead tape_read,
                        Read read) {
  try {
    if (text.size() <= detail::kSmallText) {
      if (std::optional<T> value = small_read(text)) return std::move(*value);
    }
    ReaderState& state = reader_state();
    TrimOnExit trim{state};
    const std::string_view buffer = fill_buffer(state, text);
    if (std::optional<T> value = tape_read(buffer)) return std::move(*value);
    ASSIGN_OR_RETURN(od::document doc, open_document(state, text));
    return read(doc, buffer);
  } catch (const std::exception& e) {
    return invalid(std::string("cannot read JSON: ") + e.what());
  }
}

}  // namespace

bool well_formed_number(std::string_view token) {
  std::size_t i = 0;
  const std::size_t n = token.size();
  auto digits = [&]() {
    const std::size_t start = i;
    while (i < n && token[i] >= '0' && token[i] <= '9')
      ++i;
    return i - start;
  };
  if (i < n && token[i] == '-') ++i;
  if (i < n && token[i] == '0') {
    ++i;
  } else if (digits() == 0) {
    return false;
  }
  if (i < n && token[i] == '.') {
    ++i;
    if (digits() == 0) return false;
  }
  if (i < n && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    if (i < n && (token[i] == '+' || token[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == n;
}

Status check_document_end(od::document& doc) {
  const char* location = nullptr;
  if (doc.current_location().get(location) == simdjson::OUT_OF_BOUNDS) return {};
  return reader_error(simdjson::TRAILING_CONTENT);
}

Error reader_error(simdjson::error_code code, std::string_view context) {
  std::string message(simdjson::error_message(code));
  if (!context.empty()) {
    message += " (";
    message += context;
    message += ')';
  }
  return invalid(std::move(message));
}

Error depth_error() {
  return invalid("JSON nesting is deeper than " + std::to_string(kMaxDepth) + " levels");
}

Result<Value> read_value(od::value& v, std::size_t depth) {
  od::json_type type;
  if (auto error = v.type().get(type)) return reader_error(error);
  if (type == od::json_type::array || type == od::json_type::object) {
    const std::size_t level = depth + 1;
    if (level > kMaxDepth) return depth_error();
    return type == od::json_type::array ? read_array(v, level) : read_object(v, level);
  }
  return read_scalar(v, type);
}

Result<Value> parse_value(std::string_view text) {
  return with_document<Value>(
      text, detail::small_read_value, detail::tape_read_value,
      [](od::document& doc, std::string_view buffer) { return read_document(doc, buffer); });
}

Result<ObjectMap> parse_object_entries(std::string_view text) {
  return with_document<ObjectMap>(text, detail::small_read_entries, detail::tape_read_entries,
                                  [](od::document& doc, std::string_view buffer) {
                                    return read_entries_document(doc, buffer);
                                  });
}

}  // namespace korvel::json
