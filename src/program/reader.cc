// reader.cc: read_program and the readers of the document's records (Program, InputDefinition,
// Node, NodeMetadata, NodeData, Edge, MatchCase).
#include "program/reader.h"

#include <algorithm>
#include <array>
#include <exception>

#include "program/config_reader.h"
#include "program/reader_support.h"
#include "program/validate.h"
#include "support/json_text.h"

namespace korvel {
namespace {

using namespace program_detail;

// Builds a mask with one bit per key position. For example, bits({0, 3}) is 0b1001, which is 9.
// Every key must be below 32, since the mask is 32 bits wide.
constexpr std::uint32_t bits(std::initializer_list<std::size_t> keys) {
  std::uint32_t mask = 0;
  for (const std::size_t key : keys)
    mask |= std::uint32_t{1} << key;
  return mask;
}

// Reads a string key naming an enumerator of `names` (exact spelling).
template <typename Enum, std::size_t N>
Status read_enum(od::value& v, const Path& path, const Source& source,
                 const std::array<std::string_view, N>& names, std::string_view kind,
                 std::optional<Enum> (*from_name)(std::string_view), Enum& out) {
  // The string is read in full before the lookup, so an unknown name can be reported with its text
  // and the list of valid spellings.
  std::string text;
  RETURN_IF_ERROR(read_string(v, path, source, text));
  const std::optional<Enum> parsed = from_name(text);
  if (!parsed) return unknown_name(path, kind, text, names);
  // `out` is written only when the name is known; on failure it keeps its previous value.
  out = *parsed;
  return {};
}

// InputDefinition.
constexpr std::array<std::string_view, 4> kInputKeys = {"name", "type", "required", "description"};
// These values are positions in kInputKeys, which the callback receives, so this order must match
// the key array.
enum InputKey : std::size_t { kInputName, kInputType, kInputRequired, kInputDescription };

Status read_input(od::value& v, const Path& path, std::size_t depth, const Source& source,
                  InputDefinition& out) {
  // read_record sets the bit of each key it reads. check_required then compares those bits against
  // the required mask.
  std::uint32_t seen = 0;
  RETURN_IF_ERROR(read_record(v, path, depth, source, kInputKeys, seen,
                              [&](std::size_t key, od::value& value, const Path& at) -> Status {
                                switch (key) {
                                  case kInputName:
                                    return read_string(value, at, source, out.name);
                                  case kInputType:
                                    return read_enum(value, at, source, kValueTypeNames,
                                                     "value type", &value_type_from_name, out.type);
                                  case kInputRequired:
                                    return read_bool(value, at, source, out.required);
                                  // The default branch serves position kInputDescription, the one
                                  // position not handled above.
                                  default:
                                    return read_optional_string(value, at, source, out.description);
                                }
                              }));
  // name and type must be present; required and description may be absent and keep their defaults.
  return check_required(seen, bits({kInputName, kInputType}), path, kInputKeys);
}

// NodeMetadata.
constexpr std::array<std::string_view, 2> kMetadataKeys = {"label", "description"};

Status read_metadata(od::value& v, const Path& path, std::size_t depth, const Source& source,
                     NodeMetadata& out) {
  std::uint32_t seen = 0;
  return read_record(v, path, depth, source, kMetadataKeys, seen,
                     [&](std::size_t key, od::value& value, const Path& at) -> Status {
                       // Position 0 is "label"; the only other position is "description".
                       return read_optional_string(value, at, source,
                                                   key == 0 ? out.label : out.description);
                     });
}

// NodeData: 13 optional keys.
constexpr std::array<std::string_view, 13> kDataKeys = {
    "expression", "ast_cache", "value",     "input_name", "key",  "direction", "cases",
    "template",   "left_key",  "right_key", "join_type",  "expr", "config"};
// These values index kDataKeys and must stay in the same order; the switch below depends on it.
enum DataKey : std::size_t {
  kDataExpression,
  kDataAstCache,
  kDataValue,
  kDataInputName,
  kDataKey,
  kDataDirection,
  kDataCases,
  kDataTemplate,
  kDataLeftKey,
  kDataRightKey,
  kDataJoinType,
  kDataExpr,
  kDataConfig,
};

Status read_node_data(od::value& v, const Path& path, std::size_t depth, const Source& source,
                      NodeData& out) {
  std::uint32_t seen = 0;
  // Values held under a data key sit one container deeper than the data object itself.
  const std::size_t inner = depth + 1;  // containers enclosing each key's value
  return read_record(v, path, depth, source, kDataKeys, seen,
                     [&](std::size_t key, od::value& value, const Path& at) -> Status {
                       switch (static_cast<DataKey>(key)) {
                         case kDataExpression:
                           return read_optional_string(value, at, source, out.expression);
                         case kDataAstCache:
                           return read_optional_string(value, at, source, out.ast_cache);
                         case kDataValue:
                           return read_optional_value(value, at, inner, source, out.value);
                         case kDataInputName:
                           return read_optional_string(value, at, source, out.input_name);
                         case kDataKey:
                           return read_optional_string(value, at, source, out.key);
                         case kDataDirection:
                           return read_optional_string(value, at, source, out.direction);
                         case kDataCases: {
                           ASSIGN_OR_RETURN(const od::json_type type, type_of(value, source));
                           // An explicit null clears any cases read so far. The value is still
                           // skipped so the parser moves past it.
                           if (type == od::json_type::null) {
                             out.cases.reset();
                             return skip_value(value, inner, source);
                           }
                           // emplace gives an empty list to fill; read_match_cases clears it
                           // anyway before reading.
                           return read_match_cases(value, at, inner, source, out.cases.emplace());
                         }
                         case kDataTemplate:
                           return read_optional_value(value, at, inner, source, out.template_value);
                         case kDataLeftKey:
                           return read_optional_string(value, at, source, out.left_key);
                         case kDataRightKey:
                           return read_optional_string(value, at, source, out.right_key);
                         case kDataJoinType:
                           return read_optional_string(value, at, source, out.join_type);
                         case kDataExpr:
                           return read_optional_string(value, at, source, out.expr);
                         case kDataConfig:
                           return read_config(value, at, inner, source, out.config);
                       }
                       // Not reached for the 13 positions above. It gives the callback a return on
                       // every path.
                       return {};
                     });
}

// Node.
constexpr std::array<std::string_view, 4> kNodeKeys = {"id", "type", "data", "metadata"};
enum NodeKey : std::size_t { kNodeId, kNodeType, kNodeData, kNodeMetadata };

Status read_node(od::value& v, const Path& path, std::size_t depth, const Source& source,
                 Node& out) {
  std::uint32_t seen = 0;
  RETURN_IF_ERROR(
      read_record(v, path, depth, source, kNodeKeys, seen,
                  [&](std::size_t key, od::value& value, const Path& at) -> Status {
                    switch (key) {
                      case kNodeId:
                        return read_string(value, at, source, out.id);
                      case kNodeType:
                        return read_enum(value, at, source, kNodeTypeNames, "node type",
                                         &node_type_from_name, out.type);
                      case kNodeData:
                        return read_node_data(value, at, depth + 1, source, out.data);
                      default: {
                        // A null metadata resets the field and is skipped; anything else is read
                        // as a metadata record.
                        ASSIGN_OR_RETURN(const od::json_type type, type_of(value, source));
                        if (type == od::json_type::null) {
                          out.metadata.reset();
                          return skip_value(value, depth + 1, source);
                        }
                        return read_metadata(value, at, depth + 1, source, out.metadata.emplace());
                      }
                    }
                  }));
  // id and type are required; data and metadata may be absent.
  return check_required(seen, bits({kNodeId, kNodeType}), path, kNodeKeys);
}

// Edge.
constexpr std::array<std::string_view, 5> kEdgeKeys = {"id", "source", "sourceHandle", "target",
                                                       "targetHandle"};
enum EdgeKey : std::size_t {
  kEdgeId,
  kEdgeSource,
  kEdgeSourceHandle,
  kEdgeTarget,
  kEdgeTargetHandle
};

Status read_edge(od::value& v, const Path& path, std::size_t depth, const Source& source,
                 Edge& out) {
  std::uint32_t seen = 0;
  RETURN_IF_ERROR(read_record(v, path, depth, source, kEdgeKeys, seen,
                              [&](std::size_t key, od::value& value, const Path& at) -> Status {
                                // The array is indexed by key position, so its order must match
                                // kEdgeKeys. All five keys are plain strings.
                                std::string* const fields[] = {&out.id, &out.source,
                                                               &out.source_handle, &out.target,
                                                               &out.target_handle};
                                return read_string(value, at, source, *fields[key]);
                              }));
  // sourceHandle is the only optional edge key.
  return check_required(seen, bits({kEdgeId, kEdgeSource, kEdgeTarget, kEdgeTargetHandle}), path,
                        kEdgeKeys);
}

// Program, the root.
constexpr std::array<std::string_view, 8> kProgramKeys = {
    "specVersion", "id", "name", "description", "inputs", "nodes", "edges", "outputNodeId"};
// These values index kProgramKeys, and the switch in read_root relies on the two orders matching.
enum ProgramKey : std::size_t {
  kSpecVersion,
  kProgramId,
  kProgramName,
  kProgramDescription,
  kProgramInputs,
  kProgramNodes,
  kProgramEdges,
  kOutputNodeId,
};

// Reads an array of records with `read_one` into `out`.
template <typename Record, typename ReadOne>
Status read_records(od::value& v, const Path& path, std::size_t depth, const Source& source,
                    std::vector<Record>& out, ReadOne read_one) {
  // The first callback reads one element. The second receives the list's length, used to reserve
  // before any element is appended.
  return read_list(
      v, path, depth, source,
      [&](od::value& element, const Path& at) -> Status {
        // The record is appended before it is read, so a failing element leaves a partly filled
        // record at the back of `out` while the error is returned.
        return read_one(element, at, depth + 1, source, out.emplace_back());
      },
      [&](std::size_t count) { out.reserve(count); });
}

// Reads the nodes list. Only the first kMaxNodes records are kept: the others are read in
// full (so a malformed one fails exactly as it would otherwise) into one scratch record and
// counted, which is all that validation's size check needs of them.
Status read_nodes(od::value& v, const Path& path, const Source& source, Program& out) {
  Node scratch;
  // Nodes are reserved up to kMaxNodes at most, so a very long list does not allocate beyond what
  // is kept.
  return read_list(
      v, path, 1, source,
      [&](od::value& element, const Path& at) -> Status {
        if (out.nodes.size() < kMaxNodes)
          return read_node(element, at, 2, source, out.nodes.emplace_back());
        // scratch is reset before each extra node. Otherwise a key absent from one node, such as
        // metadata, would keep the value read from the node before it.
        scratch = Node{};
        RETURN_IF_ERROR(read_node(element, at, 2, source, scratch));
        ++out.nodes_beyond_limit;
        return {};
      },
      [&](std::size_t count) { out.nodes.reserve(std::min(count, kMaxNodes)); });
}

// The root object is read at depth 0, its lists at depth 1 and their records at depth 2.
Status read_root(od::document& document, const Source& source, Program& out) {
  const Path root;
  od::json_type type;
  // The type is checked first, so a root that is valid JSON but not an object gets a wrong-type
  // message rather than a syntax error.
  if (auto code = document.type().get(type)) return source.syntax_error(code);
  if (type != od::json_type::object) return wrong_type(root, "an object", type);
  // Read as a value rather than as the root object, whose up-front check of the last
  // character would report text after the object as an unclosed object.
  od::value object;
  if (auto code = document.get_value().get(object)) return source.syntax_error(code);
  std::uint32_t seen = 0;
  // Every key handled by a case below is one of the eight root keys.
  RETURN_IF_ERROR(read_record(object, root, 0, source, kProgramKeys, seen,
                              [&](std::size_t key, od::value& value, const Path& at) -> Status {
                                switch (static_cast<ProgramKey>(key)) {
                                  case kSpecVersion:
                                    return read_string(value, at, source, out.spec_version);
                                  case kProgramId:
                                    return read_string(value, at, source, out.id);
                                  case kProgramName:
                                    return read_string(value, at, source, out.name);
                                  case kProgramDescription:
                                    return read_optional_string(value, at, source, out.description);
                                  case kProgramInputs:
                                    return read_records(value, at, 1, source, out.inputs,
                                                        read_input);
                                  case kProgramNodes:
                                    return read_nodes(value, at, source, out);
                                  case kProgramEdges:
                                    return read_records(value, at, 1, source, out.edges, read_edge);
                                  case kOutputNodeId:
                                    return read_string(value, at, source, out.output_node_id);
                                }
                                return {};
                              }));
  // description and inputs may be absent; the other six root keys are required.
  RETURN_IF_ERROR(check_required(
      seen,
      bits({kSpecVersion, kProgramId, kProgramName, kProgramNodes, kProgramEdges, kOutputNodeId}),
      root, kProgramKeys));
  const char* rest = nullptr;
  // After the object is fully read, a successful current_location is taken to mean text remains.
  // It is reported at source.position() as InvalidJson.
  if (document.current_location().get(rest) == simdjson::SUCCESS) {
    std::string message = "unexpected text after the program object at byte ";
    support::append_uint(message, source.position());
    return Error::validation(ValidationErrorKind::InvalidJson, std::move(message));
  }
  return {};
}

}  // namespace

namespace program_detail {

constexpr std::array<std::string_view, 2> kMatchCaseKeys = {"pattern", "value"};

Status read_match_cases(od::value& v, const Path& path, std::size_t depth, const Source& source,
                        std::vector<MatchCase>& out) {
  // The list is cleared first, so reading into a list that already holds cases starts from empty.
  out.clear();
  return read_list(v, path, depth, source, [&](od::value& element, const Path& at) -> Status {
    // The case is appended before its keys are read. A failing case is left partly filled at the
    // back while the error is returned.
    MatchCase& match_case = out.emplace_back();
    std::uint32_t seen = 0;
    RETURN_IF_ERROR(read_record(element, at, depth + 1, source, kMatchCaseKeys, seen,
                                [&](std::size_t key, od::value& value, const Path& key_at) {
                                  // Both keys are read as generic values two containers below the
                                  // list: the list and the case record enclose them.
                                  return read_value_at(
                                      value, key_at, depth + 2,
                                      key == 0 ? match_case.pattern : match_case.value);
                                }));
    // Bits 0 and 1 are pattern and value, so both keys are required in every case.
    return check_required(seen, bits({0, 1}), at, kMatchCaseKeys);
  });
}

}  // namespace program_detail

namespace {

// The thread's reader: the parser and the padded copy of the text keep their memory between
// documents, unless a document was unusually large.
struct ReaderState {
  // One parser and one buffer per thread, reused across calls so their memory is not allocated
  // again for each document.
  od::parser parser;
  std::string buffer;
};

// The destructor runs on every exit from the try block, including exceptions and early returns.
// Storage above 1 << 24 bytes (16 MiB) is released, so one large document does not pin memory for
// the thread.
struct TrimOnExit {
  ReaderState& state;
  ~TrimOnExit() {
    constexpr std::size_t kKeep = std::size_t{1} << 24;
    if (state.buffer.capacity() > kKeep) std::string().swap(state.buffer);
    if (state.parser.capacity() > kKeep) state.parser = od::parser();
  }
};

}  // namespace

Result<Program> read_program(std::string_view text) {
  // thread_local gives each thread its own state, so concurrent calls on different threads never
  // share a parser or buffer.
  thread_local ReaderState state;
  try {
    TrimOnExit trim{state};
    state.buffer.assign(text);
    // simdjson reads up to SIMDJSON_PADDING bytes past the text, so the copy is padded with
    // spaces. The Source view below covers only the original length, so positions and excerpts
    // refer to the caller's text.
    state.buffer.append(simdjson::SIMDJSON_PADDING, ' ');
    Source source{nullptr, std::string_view(state.buffer.data(), text.size()), 0};
    od::document document;
    // The parser is given the text length and the padded size, which tells it the padding bytes
    // may be read.
    if (auto code = state.parser.iterate(state.buffer.data(), text.size(), state.buffer.size())
                        .get(document)) {
      return source.syntax_error(code);
    }
    // The document is attached only after iterate succeeds. Before that, a syntax error can still
    // be reported from the text alone.
    source.document = &document;
    Program program;
    RETURN_IF_ERROR(read_root(document, source, program));
    return program;
  } catch (const std::exception& e) {
    // Allocation failures of the text copy and of the strings and lists being built.
    return Error::validation(ValidationErrorKind::InvalidJson,
                             std::string("cannot read the program: ") + e.what());
  }
}

}  // namespace korvel
