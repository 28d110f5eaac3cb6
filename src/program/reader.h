// reader.h: read_program, which reads a program document (JSON text) into a Program.
// Unknown keys are skipped at every level; listed keys are checked for presence, repetition
// and JSON type; value-typed keys read exactly as values do. Fails with an InvalidJson
// Error (text that is not one well-formed JSON value, or nests deeper than json::kMaxDepth)
// or an InvalidSchema Error (JSON of the wrong shape), whose message names the key's path,
// the byte position or the accepted spellings. Nothing is kept from a failed read.
#pragma once

#include <string_view>

#include "error/result.h"
#include "program/records.h"

namespace korvel {

Result<Program> read_program(std::string_view text);

}  // namespace korvel
