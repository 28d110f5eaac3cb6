// js_strings.cc: one pass over the string for texts of ordinary size, two for huge ones.
#include "js_strings.h"

#include <new>

namespace korvel::node {
namespace {

// Up to this many UTF-16 units the buffer is sized for the worst case (3 UTF-8 bytes per
// unit) and the string is written in one pass; beyond it the exact UTF-8 length is measured
// first, so a huge text does not take three times its size.
constexpr std::size_t kSinglePassUnits = std::size_t{1} << 22;

}  // namespace

napi_status TextBuffer::read(napi_env env, napi_value value, std::string_view& text) {
  std::size_t units = 0;  // cheap: the string's length, without looking at its characters
  napi_status status = napi_get_value_string_utf16(env, value, nullptr, 0, &units);
  if (status != napi_ok) return status;
  std::size_t needed = units * 3 + 1;  // room for the terminating NUL Node-API writes
  if (units > kSinglePassUnits) {
    std::size_t length = 0;
    status = napi_get_value_string_utf8(env, value, nullptr, 0, &length);
    if (status != napi_ok) return status;
    needed = length + 1;
  }
  if (capacity_ < needed) {
    bytes_.reset();
    capacity_ = 0;
    bytes_.reset(new (std::nothrow) char[needed]);
    if (!bytes_) return napi_generic_failure;
    capacity_ = needed;
  }
  std::size_t written = 0;
  status = napi_get_value_string_utf8(env, value, bytes_.get(), needed, &written);
  if (status != napi_ok) return status;
  text = std::string_view(bytes_.get(), written);
  return napi_ok;
}

void TextBuffer::shrink(std::size_t keep) {
  if (capacity_ > keep) {
    bytes_.reset();
    capacity_ = 0;
  }
}

}  // namespace korvel::node
