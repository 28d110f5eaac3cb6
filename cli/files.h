// files.h: reads a whole file, or standard input for the name "-", as text, up to a size
// limit; writes a file. Failures (a missing file, a directory, a read error, a file over the
// limit) come back as an Io Error whose message names the file and the reason. At most
// limit + 1 bytes are ever read, so an endless source such as /dev/zero is refused quickly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "error/result.h"

namespace korvel::cli {

// The default limit of every input file: 64 MiB.
inline constexpr std::uint64_t kDefaultMaxInputBytes = std::uint64_t{64} << 20;

Result<std::string> read_file_or_stdin(const std::string& path, std::uint64_t max_bytes);

// Writes `text` as the whole content of the file at `path`, replacing what it held.
Status write_file(const std::string& path, std::string_view text);

}  // namespace korvel::cli
