// reader_support.cc: key paths, typed key reads and the validating skip of unknown keys.
#include "program/reader_support.h"

#include <array>

#include "support/json_text.h"
#include "value/json_reader.h"

namespace korvel::program_detail {
namespace {

// Every schema failure in this file (wrong type, missing, repeated or unknown key) is built here
// with the InvalidSchema kind and the caller's message.
Error schema_error(std::string message) {
  return Error::validation(ValidationErrorKind::InvalidSchema, std::move(message));
}

// simdjson reports a misspelt literal (nul, tru) as a type mismatch; name it as the literal
// error it is.
simdjson::error_code literal_error(simdjson::error_code code, od::json_type type, bool is_true) {
  // Codes other than a type mismatch pass through unchanged. For example, "nul" under a null type
  // gives N_ATOM_ERROR, and "fals" with is_true false gives F_ATOM_ERROR.
  if (code != simdjson::INCORRECT_TYPE) return code;
  if (type == od::json_type::null) return simdjson::N_ATOM_ERROR;
  return is_true ? simdjson::T_ATOM_ERROR : simdjson::F_ATOM_ERROR;
}

// The raw token of a scalar without the white space that simdjson leaves after it.
std::string_view trimmed_token(od::value& v) {
  // raw_json_token can carry trailing white space, so "12 \n" is trimmed to "12" before the number
  // grammar check in skip_value.
  std::string_view token = v.raw_json_token();
  while (!token.empty() && (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' ||
                            token.back() == '\r')) {
    token.remove_suffix(1);
  }
  return token;
}

// Consumes the string under the cursor into `out`. Fast path: a string without escapes is
// copied straight from the text (its closing quote is guaranteed by the structural pass).
Status take_string(od::value& v, const Source& source, std::string& out) {
  // The +1 steps over the opening quote. The scan stops at the first quote or backslash, whichever
  // comes first.
  const char* const start = v.raw_json_token().data() + 1;
  for (const char* p = start;; ++p) {
    if (*p == '"') {
      od::raw_json_string raw;
      // The fast path still calls get_raw_json_string so the cursor moves past the string. Copying
      // the bytes alone would leave the string unconsumed.
      if (auto code = v.get_raw_json_string().get(raw)) return source.syntax_error(code);
      // The length is the distance to the closing quote, so "abc" copies 3 bytes.
      out.assign(start, static_cast<std::size_t>(p - start));
      return {};
    }
    if (*p == '\\') break;
  }
  // This is the slow path for a string with an escape. get_string unescapes it and rejects bad
  // escapes as syntax errors.
  std::string_view text;
  if (auto code = v.get_string().get(text)) return source.syntax_error(code);
  out.assign(text);
  return {};
}

}  // namespace

std::string Path::to_string() const {
  // Each segment from this one up to the root is collected. The root, whose parent is null, adds
  // nothing beyond the leading "$".
  std::vector<const Path*> segments;
  for (const Path* p = this; p->parent != nullptr; p = p->parent)
    segments.push_back(p);
  std::string text = "$";
  // Segments are emitted from the root down. For example, root, then field "nodes", then element
  // 2, then field "data" gives "$.nodes[2].data".
  for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
    if ((*it)->is_element) {
      text += '[';
      support::append_uint(text, (*it)->index);
      text += ']';
    } else {
      text += '.';
      text += (*it)->key;
    }
  }
  return text;
}

std::size_t Source::position() const {
  const char* at = nullptr;
  // When there is no document, no current location, or a location outside `text`, the position
  // falls back to the end of `text`. base_offset shifts it into whole-document coordinates.
  if (document == nullptr || document->current_location().get(at) != simdjson::SUCCESS ||
      at < text.data() || at > text.data() + text.size()) {
    return base_offset + text.size();
  }
  return base_offset + static_cast<std::size_t>(at - text.data());
}

Error Source::syntax_error(simdjson::error_code code) const {
  // The byte position is appended to simdjson's message by json::reader_error, as in "at byte 17".
  std::string where = "at byte ";
  support::append_uint(where, position());
  return json::reader_error(code, where);
}

std::string_view json_type_name(od::json_type type) {
  switch (type) {
    case od::json_type::array:
      return "array";
    case od::json_type::object:
      return "object";
    case od::json_type::number:
      return "number";
    case od::json_type::string:
      return "string";
    case od::json_type::boolean:
      return "boolean";
    case od::json_type::null:
      return "null";
  }
  // This is reached only for a type value outside the six listed ones.
  return "unknown";
}

Error wrong_type(const Path& path, std::string_view expected, od::json_type found) {
  std::string message = "wrong type at ";
  message += path.to_string();
  message += ": expected ";
  message += expected;
  message += ", found ";
  message += json_type_name(found);
  return schema_error(std::move(message));
}

Error missing_key(const Path& record, std::string_view key) {
  std::string message = "missing required key \"";
  message += key;
  message += "\" at ";
  message += record.to_string();
  return schema_error(std::move(message));
}

Error repeated_key(const Path& record, std::string_view key) {
  std::string message = "repeated key \"";
  message += key;
  message += "\" at ";
  message += record.to_string();
  return schema_error(std::move(message));
}

Error unknown_name(const Path& path, std::string_view kind, std::string_view what,
                   std::span<const std::string_view> accepted) {
  std::string message = "unknown ";
  message += kind;
  message += ' ';
  support::append_json_string(message, what);
  message += " at ";
  message += path.to_string();
  message += "; expected one of ";
  for (std::size_t i = 0; i < accepted.size(); ++i) {
    if (i > 0) message += ", ";
    support::append_json_string(message, accepted[i]);
  }
  return schema_error(std::move(message));
}

Status check_required(std::uint32_t seen, std::uint32_t required, const Path& path,
                      std::span<const std::string_view> keys) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // Bit i of each mask stands for keys[i]. Scanning in order reports the first missing required
    // key in the order of `keys`.
    if (has_key(required, i) && !has_key(seen, i)) return missing_key(path, keys[i]);
  }
  return {};
}

Status skip_value(od::value& v, std::size_t depth, const Source& source) {
  // The type is peeked without consuming the value, so the matching getter below still reads it.
  ASSIGN_OR_RETURN(const od::json_type type, type_of(v, source));
  switch (type) {
    case od::json_type::object: {
      // depth + 1 counts this container itself. The limit is checked before the object is opened,
      // so too-deep nesting fails with depth_error.
      if (depth + 1 > json::kMaxDepth) return json::depth_error();
      od::object object;
      if (auto code = v.get_object().get(object)) return source.syntax_error(code);
      for (auto field_result : object) {
        od::field field;
        if (auto code = std::move(field_result).get(field)) return source.syntax_error(code);
        // The key text is discarded. The call is made so that a bad escape in an unknown key still
        // fails.
        RETURN_IF_ERROR(field_key(field, source));  // checks the key's escapes
        RETURN_IF_ERROR(skip_value(field.value(), depth + 1, source));
      }
      return {};
    }
    case od::json_type::array: {
      if (depth + 1 > json::kMaxDepth) return json::depth_error();
      od::array array;
      if (auto code = v.get_array().get(array)) return source.syntax_error(code);
      for (auto element_result : array) {
        od::value element;
        if (auto code = std::move(element_result).get(element)) return source.syntax_error(code);
        RETURN_IF_ERROR(skip_value(element, depth + 1, source));
      }
      return {};
    }
    case od::json_type::number: {
      // The exact token is checked against JSON number grammar before get_double consumes it. A
      // malformed token reports NUMBER_ERROR.
      if (!json::well_formed_number(trimmed_token(v))) {
        return source.syntax_error(simdjson::NUMBER_ERROR);
      }
      double number;  // consumes the number; integers beyond 64 bits read as floats
      if (auto code = v.get_double().get(number)) return source.syntax_error(code);
      return {};
    }
    case od::json_type::string: {
      std::string_view text;
      if (auto code = v.get_string().get(text)) return source.syntax_error(code);
      return {};
    }
    case od::json_type::boolean: {
      bool flag;
      if (auto code = v.get_bool().get(flag)) {
        // For a boolean type, the first byte of the token tells which literal was meant: 't'
        // reports T_ATOM_ERROR, anything else F_ATOM_ERROR.
        const bool is_true = v.raw_json_token().starts_with('t');
        return source.syntax_error(literal_error(code, type, is_true));
      }
      return {};
    }
    case od::json_type::null: {
      bool is_null = false;
      if (auto code = v.is_null().get(is_null)) {
        return source.syntax_error(literal_error(code, type, false));
      }
      // is_null can succeed and still report false for a token typed as null. That case is named
      // as a misspelt null.
      if (!is_null) return source.syntax_error(simdjson::N_ATOM_ERROR);
      return {};
    }
  }
  // The switch covers every listed type, so only an unexpected type value reaches here.
  return source.syntax_error(simdjson::TAPE_ERROR);
}

Status read_string(od::value& v, const Path& path, const Source& source, std::string& out) {
  ASSIGN_OR_RETURN(const od::json_type type, type_of(v, source));
  // Checking the type first turns a non-string into a schema error with the key's path rather than
  // a syntax error.
  if (type != od::json_type::string) return wrong_type(path, "a string", type);
  return take_string(v, source, out);
}

Status read_optional_string(od::value& v, const Path& path, const Source& source,
                            std::optional<std::string>& out) {
  ASSIGN_OR_RETURN(const od::json_type type, type_of(v, source));
  if (type == od::json_type::null) {
    out.reset();
    // The null is still consumed so the cursor moves on. Depth 0 is enough because null opens no
    // container.
    return skip_value(v, 0, source);
  }
  if (type != od::json_type::string) return wrong_type(path, "a string or null", type);
  return take_string(v, source, out.emplace());
}

Status read_bool(od::value& v, const Path& path, const Source& source, bool& out) {
  ASSIGN_OR_RETURN(const od::json_type type, type_of(v, source));
  if (type != od::json_type::boolean) return wrong_type(path, "a boolean", type);
  // A boolean-typed token that get_bool rejects is a misspelt literal. skip_value reports the
  // specific T or F atom error, and the fallback below is used only if skip_value succeeds.
  if (v.get_bool().get(out) == simdjson::SUCCESS) return {};
  RETURN_IF_ERROR(skip_value(v, 0, source));  // names the misspelt literal
  return source.syntax_error(simdjson::T_ATOM_ERROR);
}

Status read_string_list(od::value& v, const Path& path, std::size_t depth, const Source& source,
                        std::vector<std::string>& out) {
  // The list is cleared first, so `out` holds only this key's elements. On failure, the elements
  // added before the failing one remain.
  out.clear();
  return read_list(v, path, depth, source, [&](od::value& element, const Path& at) -> Status {
    RETURN_IF_ERROR(read_string(element, at, source, out.emplace_back()));
    return {};
  });
}

Status read_value_at(od::value& v, const Path& path, std::size_t depth, Value& out) {
  // Errors from json::read_value carry no key path, so " at " and the path are appended. The kind
  // is kept when it is a validation error; otherwise InvalidJson is used.
  Result<Value> value = json::read_value(v, depth);
  if (!value.ok()) {
    const ValidationError* record = value.error().as_validation();
    std::string message(value.error().message());
    message += " at ";
    message += path.to_string();
    return Error::validation(record ? record->kind : ValidationErrorKind::InvalidJson,
                             std::move(message));
  }
  out = std::move(value).value();
  return {};
}

Status read_optional_value(od::value& v, const Path& path, std::size_t depth, const Source& source,
                           std::optional<Value>& out) {
  ASSIGN_OR_RETURN(const od::json_type type, type_of(v, source));
  if (type == od::json_type::null) {
    out.reset();
    // The null is consumed at the caller's depth, leaving `out` absent.
    return skip_value(v, depth, source);
  }
  // Every non-null JSON type goes to read_value_at. emplace makes `out` engaged before the read,
  // so a failed read leaves it engaged.
  return read_value_at(v, path, depth, out.emplace());
}

}  // namespace korvel::program_detail
