// files.cc: whole-file reading with C stdio, so no stream exceptions are involved.
#include "files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace korvel::cli {
namespace {

Error read_error(const std::string& path, int error_number) {
  const std::string name = path == "-" ? std::string("standard input") : "'" + path + "'";
  return Error::io("cannot read " + name + ": " + std::strerror(error_number));
}

}  // namespace

Status write_file(const std::string& path, std::string_view text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return Error::io("cannot write '" + path + "': " + std::strerror(errno));
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const int write_errno = errno;
  if (std::fclose(file) != 0 || !written) {
    return Error::io("cannot write '" + path +
                     "': " + std::strerror(written ? errno : write_errno));
  }
  return {};
}

Result<std::string> read_file_or_stdin(const std::string& path) {
  const bool from_stdin = path == "-";
  std::FILE* file = from_stdin ? stdin : std::fopen(path.c_str(), "rb");
  if (file == nullptr) return read_error(path, errno);
  std::string text;
  char buffer[1 << 16];
  std::size_t count = 0;
  errno = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    text.append(buffer, count);
  const int error_number = std::ferror(file) ? (errno != 0 ? errno : EIO) : 0;
  if (!from_stdin) std::fclose(file);
  if (error_number != 0) return read_error(path, error_number);
  return text;
}

}  // namespace korvel::cli
