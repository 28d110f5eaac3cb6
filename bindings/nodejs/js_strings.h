// js_strings.h: reads JavaScript strings as UTF-8 into reusable buffers, so a call copies
// each text once and, once the buffers have grown, allocates nothing for it. A buffer owns
// its bytes; the views it hands out last until its next read or release.
// Reading fails with the Node-API status of the failed call (StringExpected for a value that
// is not a string) or GenericFailure when the bytes cannot be allocated.
#pragma once

#include <node_api.h>

#include <cstddef>
#include <memory>
#include <string_view>

namespace korvel::node {

class TextBuffer {
 public:
  // Reads `value` as UTF-8 (lone surrogates become U+FFFD) into the buffer and points
  // `text` at it.
  napi_status read(napi_env env, napi_value value, std::string_view& text);

  // Frees the bytes when the buffer holds more than `keep` bytes, so one huge text does
  // not stay allocated for the life of the process.
  void shrink(std::size_t keep);

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t capacity_ = 0;
};

}  // namespace korvel::node
