// config_reader.cc: choosing the NodeConfig variant. The config's text is re-read from its own
// copy for each variant tried, so a variant that does not fit leaves nothing behind: a first
// pass checks the text and notes, for each key some variant lists, how often it occurs and
// its JSON type; a variant is read in full only when those notes allow it to fit.
#include <algorithm>
#include <array>

#include "program/config_reader.h"

namespace korvel::program_detail {
namespace {

// The keys that some record variant lists.
constexpr std::array<std::string_view, 12> kConfigKeys = {
    "input_name", "cases", "default",   "properties", "size",      "params",
    "expr",       "path",  "direction", "left_key",   "right_key", "input_ports"};

// How a variant reads one of its keys.
enum class Shape : std::uint8_t {
  String,          // string, required
  OptionalString,  // string or null, may be absent
  StringList,      // array of strings, required
  PortList,        // array of strings, absent reads as empty
  Unsigned,        // unsigned 64-bit integer, required
  OptionalValue,   // any value, null or absent is absent
  CaseList,        // array of MatchCase, required
  Direction,       // "asc" or "desc", absent reads as "asc"
};

struct VariantKey {
  std::size_t key;  // index into kConfigKeys
  Shape shape;
};

struct Variant {
  std::array<VariantKey, 2> keys;
  std::size_t key_count;
};

// The record variants in the order they are tried (the NodeConfig alternatives 0 to 8).
constexpr std::array<Variant, 9> kVariants = {{
    {{{{0, Shape::String}}}, 1},                                  // InputRef
    {{{{1, Shape::CaseList}, {2, Shape::OptionalValue}}}, 2},     // Match
    {{{{3, Shape::StringList}}}, 1},                              // ObjectBuilder
    {{{{4, Shape::Unsigned}}}, 1},                                // ArrayBuilder
    {{{{5, Shape::StringList}, {6, Shape::OptionalString}}}, 2},  // Lambda
    {{{{7, Shape::String}, {8, Shape::Direction}}}, 2},           // SortBy
    {{{{7, Shape::String}}}, 1},                                  // GroupBy
    {{{{9, Shape::String}, {10, Shape::String}}}, 2},             // Join
    {{{{11, Shape::PortList}}}, 1},                               // Expr
}};

bool is_required(Shape shape) {
  return shape == Shape::String || shape == Shape::StringList || shape == Shape::Unsigned ||
         shape == Shape::CaseList;
}

bool type_allowed(Shape shape, od::json_type type) {
  switch (shape) {
    case Shape::String:
    case Shape::Direction:
      return type == od::json_type::string;
    case Shape::OptionalString:
      return type == od::json_type::string || type == od::json_type::null;
    case Shape::StringList:
    case Shape::PortList:
    case Shape::CaseList:
      return type == od::json_type::array;
    case Shape::Unsigned:
      return type == od::json_type::number;
    case Shape::OptionalValue:
      return true;
  }
  return false;
}

// What the first pass notes about each listed key.
struct KeyNote {
  std::size_t count = 0;
  od::json_type type = od::json_type::null;
};
using Notes = std::array<KeyNote, kConfigKeys.size()>;

// Whether the notes allow `variant` to fit: no listed key twice, required keys present, and
// every present key of a JSON type the variant accepts.
bool may_fit(const Variant& variant, const Notes& notes) {
  for (std::size_t i = 0; i < variant.key_count; ++i) {
    const VariantKey& key = variant.keys[i];
    const KeyNote& note = notes[key.key];
    if (note.count > 1) return false;
    if (note.count == 0) {
      if (is_required(key.shape)) return false;
      continue;
    }
    if (!type_allowed(key.shape, note.type)) return false;
  }
  return true;
}

// The keys of one variant read into slots, before the variant's record is built.
struct Slots {
  std::array<std::string, 2> strings;
  std::optional<std::string> optional_string;
  std::vector<std::string> list;
  std::uint64_t size = 0;
  std::optional<Value> value;
  std::vector<MatchCase> cases;
  SortDirection direction = SortDirection::Asc;
};

Status read_slot(Shape shape, std::size_t slot, od::value& v, const Path& path, std::size_t depth,
                 const Source& source, Slots& slots) {
  switch (shape) {
    case Shape::String:
      return read_string(v, path, source, slots.strings[slot]);
    case Shape::OptionalString:
      return read_optional_string(v, path, source, slots.optional_string);
    case Shape::StringList:
    case Shape::PortList:
      return read_string_list(v, path, depth, source, slots.list);
    case Shape::Unsigned:
      if (v.get_uint64().get(slots.size) != simdjson::SUCCESS) {
        return Error::validation(ValidationErrorKind::InvalidSchema,
                                 "expected an unsigned 64-bit integer at " + path.to_string());
      }
      return {};
    case Shape::OptionalValue:
      return read_optional_value(v, path, depth, source, slots.value);
    case Shape::CaseList:
      return read_match_cases(v, path, depth, source, slots.cases);
    case Shape::Direction: {
      std::string text;
      RETURN_IF_ERROR(read_string(v, path, source, text));
      const std::optional<SortDirection> direction = sort_direction_from_name(text);
      if (!direction) return unknown_name(path, "sort direction", text, kSortDirectionNames);
      slots.direction = *direction;
      return {};
    }
  }
  return {};
}

NodeConfig build_variant(std::size_t variant, Slots& s) {
  switch (variant) {
    case 0:
      return InputRefConfig{std::move(s.strings[0])};
    case 1:
      return MatchConfig{std::move(s.cases), std::move(s.value)};
    case 2:
      return ObjectBuilderConfig{std::move(s.list)};
    case 3:
      return ArrayBuilderConfig{s.size};
    case 4:
      return LambdaConfig{std::move(s.list), std::move(s.optional_string)};
    case 5:
      return SortByConfig{std::move(s.strings[0]), s.direction};
    case 6:
      return GroupByConfig{std::move(s.strings[0])};
    case 7:
      return JoinConfig{std::move(s.strings[0]), std::move(s.strings[1])};
    default:
      return ExprConfig{std::move(s.list)};
  }
}

// Reads the config object at the root of `document` as record variant `index`.
Result<NodeConfig> read_variant(std::size_t index, od::document& document, const Path& path,
                                std::size_t depth, const Source& source) {
  const Variant& variant = kVariants[index];
  std::array<std::string_view, 2> names{};
  for (std::size_t i = 0; i < variant.key_count; ++i)
    names[i] = kConfigKeys[variant.keys[i].key];
  const std::span<const std::string_view> keys(names.data(), variant.key_count);
  od::object object;
  if (auto code = document.get_object().get(object)) return source.syntax_error(code);
  Slots slots;
  std::uint32_t seen = 0;
  RETURN_IF_ERROR(read_fields(object, path, depth + 1, source, keys, seen,
                              [&](std::size_t key, od::value& value, const Path& at) {
                                return read_slot(variant.keys[key].shape, key, value, at, depth + 1,
                                                 source, slots);
                              }));
  return build_variant(index, slots);
}

// Reads the config object at the root of `document` as Generic: every key with its value,
// ordered by key bytes, the last of repeated keys kept.
Result<NodeConfig> read_generic(od::document& document, const Path& path, std::size_t depth,
                                const Source& source) {
  od::object object;
  if (auto code = document.get_object().get(object)) return source.syntax_error(code);
  ObjectMap entries;
  for (auto field_result : object) {
    od::field field;
    if (auto code = std::move(field_result).get(field)) return source.syntax_error(code);
    ASSIGN_OR_RETURN(const std::string_view key, field_key(field, source));
    ObjectEntry& entry = entries.emplace_back(std::string(key), Value());
    RETURN_IF_ERROR(read_value_at(field.value(), path.field(entry.first), depth + 1, entry.second));
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const ObjectEntry& a, const ObjectEntry& b) { return a.first < b.first; });
  // Of each run of equal keys keep the last, which came last in the text.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i + 1 < entries.size() && entries[i + 1].first == entries[i].first) continue;
    if (kept != i) entries[kept] = std::move(entries[i]);
    ++kept;
  }
  entries.resize(kept);
  return NodeConfig(GenericConfig{std::move(entries)});
}

// The first pass over the config copy: checks that its text is well-formed and notes the
// listed keys.
Status note_keys(od::document& document, std::size_t depth, const Source& source, Notes& notes) {
  od::object object;
  if (auto code = document.get_object().get(object)) return source.syntax_error(code);
  for (auto field_result : object) {
    od::field field;
    if (auto code = std::move(field_result).get(field)) return source.syntax_error(code);
    ASSIGN_OR_RETURN(const std::string_view key, field_key(field, source));
    const auto* it = std::find(kConfigKeys.begin(), kConfigKeys.end(), key);
    if (it != kConfigKeys.end()) {
      KeyNote& note = notes[static_cast<std::size_t>(it - kConfigKeys.begin())];
      if (note.count++ == 0) {
        ASSIGN_OR_RETURN(note.type, type_of(field.value(), source));
      }
    }
    RETURN_IF_ERROR(skip_value(field.value(), depth + 1, source));
  }
  return {};
}

Error fits_no_variant(const Path& path, std::string_view reason) {
  std::string message = "no config variant fits ";
  message += path.to_string();
  message += ": ";
  message += reason;
  return Error::validation(ValidationErrorKind::InvalidSchema, std::move(message));
}

}  // namespace

Status read_config(od::value& v, const Path& path, std::size_t depth, const Source& source,
                   std::optional<NodeConfig>& out) {
  ASSIGN_OR_RETURN(const od::json_type type, type_of(v, source));
  if (type == od::json_type::null) {
    out.reset();
    return skip_value(v, depth, source);
  }
  if (type != od::json_type::object) {
    RETURN_IF_ERROR(skip_value(v, depth, source));
    std::string reason = "expected an object, found ";
    reason += json_type_name(type);
    return fits_no_variant(path, reason);
  }
  if (depth + 1 > json::kMaxDepth) return json::depth_error();

  od::object object;
  std::string_view raw;
  if (auto code = v.get_object().get(object)) return source.syntax_error(code);
  if (auto code = object.raw_json().get(raw)) return source.syntax_error(code);

  // A second parser: the document's own is still reading the rest of the program. Both it
  // and the padded copy of the config keep their memory for the thread's next config.
  thread_local od::parser parser;
  thread_local std::string buffer;
  struct TrimOnExit {  // gives back the memory of an unusually large config
    ~TrimOnExit() {
      constexpr std::size_t kKeep = std::size_t{1} << 20;
      if (buffer.capacity() > kKeep) std::string().swap(buffer);
      if (parser.capacity() > kKeep) parser = od::parser();
    }
  } trim;
  buffer.assign(raw);
  buffer.append(simdjson::SIMDJSON_PADDING, ' ');
  Source copy{nullptr, std::string_view(buffer.data(), raw.size()),
              source.base_offset + static_cast<std::size_t>(raw.data() - source.text.data())};
  od::document document;
  const auto start = [&]() -> Status {
    if (auto code = parser.iterate(buffer.data(), raw.size(), buffer.size()).get(document)) {
      return copy.syntax_error(code);
    }
    copy.document = &document;
    return {};
  };

  Notes notes;
  RETURN_IF_ERROR(start());
  RETURN_IF_ERROR(note_keys(document, depth, copy, notes));
  for (std::size_t i = 0; i < kVariants.size(); ++i) {
    if (!may_fit(kVariants[i], notes)) continue;
    RETURN_IF_ERROR(start());
    Result<NodeConfig> config = read_variant(i, document, path, depth, copy);
    if (config.ok()) {
      out = std::move(config).value();
      return {};
    }
  }
  RETURN_IF_ERROR(start());
  Result<NodeConfig> generic = read_generic(document, path, depth, copy);
  if (!generic.ok()) return fits_no_variant(path, generic.error().message());
  out = std::move(generic).value();
  return {};
}

}  // namespace korvel::program_detail
