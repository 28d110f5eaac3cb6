// files.cc: whole-file reading with C stdio, so no stream exceptions are involved.
#include "files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace korvel::cli {
namespace {

// "-" is named as standard input; other paths are quoted, so a.json becomes 'a.json'.
std::string file_name(const std::string& path) {
  return path == "-" ? std::string("standard input") : "'" + path + "'";
}

Error read_error(const std::string& path, int error_number) {
  return Error::io("cannot read " + file_name(path) + ": " + std::strerror(error_number));
}

Error too_large(const std::string& path, std::uint64_t max_bytes) {
  return Error::io(file_name(path) + " is larger than the input limit of " +
                   std::to_string(max_bytes) + " bytes (see --max-input-bytes)");
}

}  // namespace

Status write_file(const std::string& path, std::string_view text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return Error::io("cannot write '" + path + "': " + std::strerror(errno));
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // errno is saved right after the write because fclose may change it. The write's errno is
  // reported when the write fell short, fclose's otherwise.
  const int write_errno = errno;
  // fclose runs even after a short write, so the file is never left open on failure.
  if (std::fclose(file) != 0 || !written) {
    return Error::io("cannot write '" + path +
                     "': " + std::strerror(written ? errno : write_errno));
  }
  return {};
}

Result<std::string> read_file_or_stdin(const std::string& path, std::uint64_t max_bytes) {
  const bool from_stdin = path == "-";
  std::FILE* file = from_stdin ? stdin : std::fopen(path.c_str(), "rb");
  if (file == nullptr) return read_error(path, errno);
  std::string text;
  char buffer[1 << 16];
  // One byte past the limit tells a file over the limit from one exactly at it.
  const std::uint64_t most = max_bytes == UINT64_MAX ? max_bytes : max_bytes + 1;
  // A regular file's size is known: room for it up front spares the doubling copies.
  struct stat info {};
  // A pipe or terminal is not a regular file, so nothing is reserved for it. A regular file over
  // the limit reserves only limit + 1 bytes.
  if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    text.reserve(static_cast<std::size_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(info.st_size), most)));
  }
  std::size_t count = 0;
  // Cleared so a stream error that sets no errno can be detected and reported as EIO.
  errno = 0;
  // Reading stops at limit + 1 bytes: with a limit of 10, an 11th byte marks the file as too large
  // without reading the rest.
  while (text.size() < most) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, most - text.size()));
    // A zero count means either the end of input or an error; ferror below decides which.
    if ((count = std::fread(buffer, 1, want, file)) == 0) break;
    text.append(buffer, count);
  }
  const int error_number = std::ferror(file) ? (errno != 0 ? errno : EIO) : 0;
  // Standard input is not closed; only a file opened here is.
  if (!from_stdin) std::fclose(file);
  if (error_number != 0) return read_error(path, error_number);
  // A text of exactly max_bytes passes and one of max_bytes + 1 fails. With UINT64_MAX as the
  // limit, `most` equals the limit and this never triggers.
  if (text.size() > max_bytes) return too_large(path, max_bytes);
  return text;
}

}  // namespace korvel::cli
