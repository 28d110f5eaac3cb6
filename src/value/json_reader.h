// json_reader.h: the value reader on a simdjson On-Demand cursor, for the document readers
// (program, context) that read value-typed keys inside their own documents, so such keys
// read exactly as json::parse_value reads values. Failures are InvalidJson Errors carrying
// simdjson's message or the value reader's message; nothing here throws.
#pragma once

#include <simdjson.h>

#include <cstddef>
#include <string_view>

#include "error/result.h"
#include "value/json.h"
#include "value/value.h"

namespace korvel::json {

// Reads the value under the cursor `v` and consumes it.
// `depth` is the number of arrays and objects of the document that enclose `v` (0 for the
// document's root value; 1 for a value directly inside the root object; and so on). An
// array or object read at `v` is level depth + 1, and every level must be at most
// kMaxDepth, so a document has the same bound whichever reader meets its values. Callers
// with their own recursion check `depth < kMaxDepth` before descending the same way.
Result<Value> read_value(simdjson::ondemand::value& v, std::size_t depth);

// The Error for a simdjson failure: InvalidJson with simdjson's message, followed by
// " (" + context + ")" when `context` is not empty.
Error reader_error(simdjson::error_code code, std::string_view context = {});

// The Error for nesting deeper than kMaxDepth.
Error depth_error();

// Whether `token` follows the JSON number grammar -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?,
// which simdjson's number parsers do not fully enforce.
bool well_formed_number(std::string_view token);

// Succeeds when `doc` has been read to its end; fails with simdjson's trailing-content error.
Status check_document_end(simdjson::ondemand::document& doc);

}  // namespace korvel::json
