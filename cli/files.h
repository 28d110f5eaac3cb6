// files.h: reads a whole file, or standard input for the name "-", as text.
// Failures (a missing file, a directory, a read error) come back as an Io Error whose
// message names the file and the system's reason.
#pragma once

#include <string>
#include <string_view>

#include "error/result.h"

namespace korvel::cli {

Result<std::string> read_file_or_stdin(const std::string& path);

}  // namespace korvel::cli
