// reader_support.h: the pieces that the program document reader and the config reader share
// on a simdjson On-Demand cursor: key paths for messages, typed reads of single keys, a
// validating skip of unknown keys, and the walk over a record's keys. Internal to the module.
// Every failure is an Error: InvalidJson for text that is not JSON or nests too deep (with
// its byte position), InvalidSchema for JSON of the wrong shape (with the key's path).
#pragma once

#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "error/result.h"
#include "value/json_reader.h"
#include "value/value.h"

namespace korvel::program_detail {

namespace od = simdjson::ondemand;

// Whether bit `i` of `seen` is set.
inline bool has_key(std::uint32_t seen, std::size_t i) {
  return (seen >> i) & 1U;
}

// The path of a key from the document root, as "$", "$.nodes[2].data" and so on. Segments
// live on the stack of the reading functions; the text is made only for a message.
struct Path {
  const Path* parent = nullptr;
  std::string_view key;  // empty for the root and for array elements
  std::size_t index = 0;
  bool is_element = false;

  Path field(std::string_view name) const { return Path{this, name, 0, false}; }
  Path element(std::size_t i) const { return Path{this, {}, i, true}; }
  std::string to_string() const;
};

// The text being read, for byte positions in messages. `base_offset` is where `text` starts
// inside the whole document (a config is re-read from its own copy).
struct Source {
  od::document* document = nullptr;
  std::string_view text;
  std::size_t base_offset = 0;

  // InvalidJson with simdjson's message and the byte position where reading stopped.
  Error syntax_error(simdjson::error_code code) const;
  std::size_t position() const;
};

// "object", "array", "number", "string", "boolean" or "null".
std::string_view json_type_name(od::json_type type);

Error wrong_type(const Path& path, std::string_view expected, od::json_type found);
Error missing_key(const Path& record, std::string_view key);
Error repeated_key(const Path& record, std::string_view key);
// `what` is not one of `accepted`; the message lists the accepted spellings.
Error unknown_name(const Path& path, std::string_view kind, std::string_view what,
                   std::span<const std::string_view> accepted);

// The JSON type of the value under the cursor (without consuming it).
inline Result<od::json_type> type_of(od::value& v, const Source& source) {
  od::json_type type;
  if (auto code = v.type().get(type)) return source.syntax_error(code);
  return type;
}

// The key of `field`, unescaped. Fast path: a key without escapes is its own bytes up to the
// closing quote (which the structural pass guarantees), read in place.
inline Result<std::string_view> field_key(od::field& field, const Source& source) {
  const char* const raw = field.key().raw();
  for (const char* p = raw;; ++p) {
    if (*p == '"') return std::string_view(raw, static_cast<std::size_t>(p - raw));
    if (*p == '\\') break;
  }
  std::string_view key;
  if (auto code = field.unescaped_key().get(key)) return source.syntax_error(code);
  return key;
}

// Consumes the value under the cursor, checking that it is well-formed JSON nesting at most
// json::kMaxDepth levels; `depth` counts the arrays and objects that enclose it.
Status skip_value(od::value& v, std::size_t depth, const Source& source);

// Typed reads of one key's value; each consumes the value.
Status read_string(od::value& v, const Path& path, const Source& source, std::string& out);
// null reads as absent.
Status read_optional_string(od::value& v, const Path& path, const Source& source,
                            std::optional<std::string>& out);
Status read_bool(od::value& v, const Path& path, const Source& source, bool& out);
Status read_string_list(od::value& v, const Path& path, std::size_t depth, const Source& source,
                        std::vector<std::string>& out);
// A value key read as values are read; `depth` counts the containers enclosing it.
Status read_value_at(od::value& v, const Path& path, std::size_t depth, Value& out);
// null reads as absent; anything else as read_value_at.
Status read_optional_value(od::value& v, const Path& path, std::size_t depth, const Source& source,
                           std::optional<Value>& out);

// Walks the keys of `object`, which `depth` containers enclose (the object itself included):
// for each key listed in `keys`, calls on_key(index, value, path) once; a listed key seen
// twice fails with repeated_key; other keys are skipped (and checked to be well-formed).
// Sets bit i of `seen` for each listed key i that occurred.
template <typename OnKey>
Status read_fields(od::object& object, const Path& path, std::size_t depth, const Source& source,
                   std::span<const std::string_view> keys, std::uint32_t& seen, OnKey on_key) {
  seen = 0;
  for (auto field_result : object) {
    od::field field;
    if (auto code = std::move(field_result).get(field)) return source.syntax_error(code);
    ASSIGN_OR_RETURN(const std::string_view key, field_key(field, source));
    std::size_t i = 0;
    while (i < keys.size() && keys[i] != key)
      ++i;
    if (i == keys.size()) {
      RETURN_IF_ERROR(skip_value(field.value(), depth, source));
      continue;
    }
    if (has_key(seen, i)) return repeated_key(path, keys[i]);
    seen |= std::uint32_t{1} << i;
    RETURN_IF_ERROR(on_key(i, field.value(), path.field(keys[i])));
  }
  return {};
}

// read_fields on the object under the cursor, which `depth` containers enclose. Anything but
// an object fails with wrong_type (null included).
template <typename OnKey>
Status read_record(od::value& v, const Path& path, std::size_t depth, const Source& source,
                   std::span<const std::string_view> keys, std::uint32_t& seen, OnKey on_key) {
  ASSIGN_OR_RETURN(const od::json_type type, type_of(v, source));
  if (type != od::json_type::object) return wrong_type(path, "an object", type);
  if (depth + 1 > json::kMaxDepth) return json::depth_error();
  od::object object;
  if (auto code = v.get_object().get(object)) return source.syntax_error(code);
  return read_fields(object, path, depth + 1, source, keys, seen, on_key);
}

// The first key of `keys` whose bit is set in `required` but not in `seen` fails with
// missing_key.
Status check_required(std::uint32_t seen, std::uint32_t required, const Path& path,
                      std::span<const std::string_view> keys);

// Walks the array under the cursor, which `depth` containers enclose, calling
// on_element(value, path) for each element in order. When `reserve` is given, it is first
// called with the number of elements (one extra pass that skips over them). Anything but an
// array fails with wrong_type (null included).
struct NoReserve {
  void operator()(std::size_t) const {}
};
template <typename OnElement, typename Reserve = NoReserve>
Status read_list(od::value& v, const Path& path, std::size_t depth, const Source& source,
                 OnElement on_element, Reserve reserve = {}) {
  ASSIGN_OR_RETURN(const od::json_type type, type_of(v, source));
  if (type != od::json_type::array) return wrong_type(path, "an array", type);
  if (depth + 1 > json::kMaxDepth) return json::depth_error();
  od::array array;
  if (auto code = v.get_array().get(array)) return source.syntax_error(code);
  if constexpr (!std::is_same_v<Reserve, NoReserve>) {
    std::size_t count = 0;
    if (auto code = array.count_elements().get(count)) return source.syntax_error(code);
    reserve(count);
  }
  std::size_t i = 0;
  for (auto element_result : array) {
    od::value element;
    if (auto code = std::move(element_result).get(element)) return source.syntax_error(code);
    RETURN_IF_ERROR(on_element(element, path.element(i)));
    ++i;
  }
  return {};
}

}  // namespace korvel::program_detail
