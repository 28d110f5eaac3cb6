// json_text.h: the pieces of compact JSON text that every writer shares.
// Strings are escaped the common way: quote and backslash with a backslash, \b \f \n \r \t,
// other control characters below U+0020 as \u00XX (lowercase hex), everything else as is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace korvel::support {

// Appends `text` as a quoted, escaped JSON string.
void append_json_string(std::string& out, std::string_view text);

// Appends an unsigned integer in plain decimal.
void append_uint(std::string& out, std::uint64_t number);

// The most bytes `n` bytes of string take once escaped (\u00XX for each).
constexpr std::size_t escaped_room(std::size_t n) {
  return 6 * n;
}

// Writes `text` escaped (without quotes) at `to`, which has escaped_room(text.size())
// bytes of room; returns the end of what was written.
char* write_escaped(char* to, std::string_view text);

// Writes JSON text at the end of a std::string through a pointer: the string is grown ahead
// of the writes (by up to 4 KiB at a time; its capacity doubles), so a short piece costs a
// bounds check and a copy rather than a call. The string holds exactly the text written once
// finish() has run (the destructor runs it too); between writes its size covers the room made
// ahead.
class JsonTextWriter {
 public:
  explicit JsonTextWriter(std::string& out) noexcept
      : out_(out), at_(out.data() + out.size()), end_(at_) {}
  ~JsonTextWriter() { finish(); }
  JsonTextWriter(const JsonTextWriter&) = delete;
  JsonTextWriter& operator=(const JsonTextWriter&) = delete;

  // Makes room for `n` more bytes.
  void reserve(std::size_t n) {
    if (n > static_cast<std::size_t>(end_ - at_)) grow(n);
  }
  void put(char c) {
    reserve(1);
    *at_++ = c;
  }
  void put(std::string_view text) {
    reserve(text.size());
    put_unchecked(text);
  }
  // Precondition: room for the bytes was reserved.
  void put_unchecked(char c) { *at_++ = c; }
  void put_unchecked(std::string_view text) {
    std::memcpy(at_, text.data(), text.size());
    at_ += text.size();
  }
  // Lets `write` put bytes at the writing position; it returns their end. Precondition: room
  // for them was reserved.
  template <typename Write>
  void put_unchecked_with(const Write& write) {
    at_ = write(at_);
  }

  // `text` as a quoted, escaped JSON string.
  void string(std::string_view text);

  // Bytes written so far, and the capacity of the string that holds them.
  std::size_t size() const { return static_cast<std::size_t>(at_ - out_.data()); }
  std::size_t capacity() const { return out_.capacity(); }

  // Cuts the string to the text written.
  void finish();

 private:
  void grow(std::size_t n);

  std::string& out_;
  char* at_;   // where the next byte goes
  char* end_;  // the end of the room made ahead
};

}  // namespace korvel::support
