// js_strings.h: reads JavaScript strings as UTF-8 into reusable buffers, so a call copies
// each text once and, once the buffers have grown, allocates nothing for it; makes
// JavaScript strings of UTF-8 results. A buffer owns
// its bytes; the views it hands out last until its next read or release.
// Reading fails with the Node-API status of the failed call (StringExpected for a value that
// is not a string) or GenericFailure when the bytes cannot be allocated.
#pragma once

#include <node_api.h>

#include <cstddef>
#include <memory>
#include <string>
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

// Makes a JavaScript string of the UTF-8 text in `text`. Text whose characters all lie below
// U+0100 (plain ASCII, or with letters such as é) goes over as Latin-1, which Node-API copies
// without decoding; for that `text` is rewritten in place to its Latin-1 bytes. Any other text
// is decoded from UTF-8 by Node-API and `text` is left as it was.
napi_status make_string(napi_env env, std::string& text, napi_value* out);

}  // namespace korvel::node
