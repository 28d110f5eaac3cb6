// files.h: reads a whole file, or standard input for the name "-", as text; writes a file.
// Failures (a missing file, a directory, a read error) come back as an Io Error whose
// message names the file and the system's reason.
#pragma once

#include <string>
#include <string_view>

#include "error/result.h"

namespace korvel::cli {

Result<std::string> read_file_or_stdin(const std::string& path);

// Writes `text` as the whole content of the file at `path`, replacing what it held.
Status write_file(const std::string& path, std::string_view text);

}  // namespace korvel::cli
