// js_strings.cc: one pass over the string for texts of ordinary size, two for huge ones.
#include "js_strings.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace korvel::node {
namespace {

// The length of the run of ASCII bytes at `from`, read a word at a time.
std::size_t ascii_run(const char* data, std::size_t from, std::size_t size) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  std::size_t at = from;
  for (; at + 8 <= size; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + at, sizeof word);
    if ((word & kHighBits) != 0) break;
  }
  while (at < size && static_cast<unsigned char>(data[at]) < 0x80)
    ++at;
  return at - from;
}

// Whether the two bytes at `at` encode a character from U+0080 to U+00FF.
bool is_latin1_pair(const char* data, std::size_t at, std::size_t size) {
  const auto lead = static_cast<unsigned char>(data[at]);
  return (lead == 0xC2 || lead == 0xC3) && at + 1 < size &&
         (static_cast<unsigned char>(data[at + 1]) & 0xC0) == 0x80;
}

// Rewrites UTF-8 `text` as Latin-1 when every character lies below U+0100; false (and `text`
// untouched) otherwise.
bool to_latin1_in_place(std::string& text) {
  char* data = text.data();
  const std::size_t size = text.size();
  std::size_t first_wide = ascii_run(data, 0, size);
  if (first_wide == size) return true;
  for (std::size_t at = first_wide; at < size;) {
    if (!is_latin1_pair(data, at, size)) return false;
    at += 2;
    at += ascii_run(data, at, size);
  }
  // Each step starts at a two-byte character (checked above) and moves the ASCII after it.
  std::size_t write = first_wide;
  for (std::size_t read = first_wide; read < size;) {
    const auto lead = static_cast<unsigned char>(data[read]);
    const auto next = static_cast<unsigned char>(data[read + 1]);
    data[write++] = static_cast<char>(((lead & 0x1F) << 6) | (next & 0x3F));
    read += 2;
    const std::size_t run = ascii_run(data, read, size);
    std::memmove(data + write, data + read, run);
    write += run;
    read += run;
  }
  text.resize(write);
  return true;
}

// Up to this many UTF-16 units the buffer is sized for the worst case (3 UTF-8 bytes per
// unit) and the string is written in one pass; beyond it the exact UTF-8 length is measured
// first, so a huge text does not take three times its size.
constexpr std::size_t kSinglePassUnits = std::size_t{1} << 22;
// The most UTF-8 bytes one character takes.
constexpr std::size_t kLongestCharacter = 4;

}  // namespace

napi_status TextBuffer::read(napi_env env, napi_value value, std::string_view& text) {
  // First straight into the buffer as it is: a text that leaves more room than the longest
  // character (4 bytes) was not cut short, and a call costs one conversion, not two.
  if (capacity_ > kLongestCharacter + 1) {
    std::size_t written = 0;
    napi_status status = napi_get_value_string_utf8(env, value, bytes_.get(), capacity_, &written);
    if (status != napi_ok) return status;
    if (written + kLongestCharacter + 1 < capacity_) {
      text = std::string_view(bytes_.get(), written);
      return napi_ok;
    }
  }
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

napi_status make_string(napi_env env, std::string& text, napi_value* out) {
  if (to_latin1_in_place(text))
    return napi_create_string_latin1(env, text.data(), text.size(), out);
  return napi_create_string_utf8(env, text.data(), text.size(), out);
}

}  // namespace korvel::node
