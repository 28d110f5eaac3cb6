// json_text.cc: JSON string escaping and integer text.
#include "support/json_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace korvel::support {
namespace {

// The escape for each byte below 0x20, quote and backslash; empty for bytes written as is.
constexpr std::array<std::string_view, 256> make_escapes() {
  std::array<std::string_view, 256> table{};
  constexpr std::string_view kControl[32] = {
      "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
      "\\b",     "\\t",     "\\n",     "\\u000b", "\\f",     "\\r",     "\\u000e", "\\u000f",
      "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
      "\\u0018", "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d", "\\u001e", "\\u001f"};
  for (int i = 0; i < 32; ++i)
    table[i] = kControl[i];
  table['"'] = "\\\"";
  table['\\'] = "\\\\";
  return table;
}
constexpr auto kEscapes = make_escapes();

// Whether each byte is written as is.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  for (std::size_t i = 0; i < plain.size(); ++i)
    plain[i] = kEscapes[i].empty();
  return plain;
}();

// Whether any of the 8 bytes of `word` needs an escape: is below 0x20, a quote or a
// backslash (the usual test for a zero byte, on the word and on its XORs with them).
bool needs_escape(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const std::uint64_t below_space = (word - kOnes * 0x20) & ~word;
  const std::uint64_t quote = word ^ (kOnes * '"');
  const std::uint64_t backslash = word ^ (kOnes * '\\');
  return (((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) | below_space) & kHighs;
}

// The position of the first byte of `text` that needs an escape, or a position before it;
// text.size() when there is none. Whole words are read straight from the text (the last one
// overlapping the words before it), never assembled in memory: a word put together from
// single bytes would be read before those stores reach it.
[[gnu::always_inline]] inline std::size_t plain_prefix(std::string_view text) {
  const char* data = text.data();
  const std::size_t size = text.size();
  std::uint64_t word;
  if (size < 8) {
    for (std::size_t i = 0; i < size; ++i) {
      if (!kPlain[static_cast<unsigned char>(data[i])]) return i;
    }
    return size;
  }
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::memcpy(&word, data + i, 8);
    if (needs_escape(word)) return i;
  }
  if (i == size) return i;
  std::memcpy(&word, data + size - 8, 8);  // bytes before `i` were found plain
  return needs_escape(word) ? size - 8 : size;
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  // A short plain string (a name, an id) is copied between its quotes; growing the text
  // ahead for the writer costs more than the string.
  constexpr std::size_t kShortText = 64;
  if (text.size() <= kShortText && plain_prefix(text) == text.size()) {
    out += '"';
    out += text;
    out += '"';
    return;
  }
  JsonTextWriter(out).string(text);
}

char* write_escaped(char* to, std::string_view text) {
  const std::size_t plain = plain_prefix(text);
  std::memcpy(to, text.data(), plain);
  to += plain;
  for (std::size_t i = plain; i < text.size(); ++i) {
    const std::string_view escape = kEscapes[static_cast<unsigned char>(text[i])];
    if (escape.empty()) {
      *to++ = text[i];
    } else {
      std::memcpy(to, escape.data(), escape.size());
      to += escape.size();
    }
  }
  return to;
}

void JsonTextWriter::string(std::string_view text) {
  // Long strings go in pieces, so the room made ahead stays small beside the text.
  constexpr std::size_t kPiece = 256;
  reserve(escaped_room(std::min(text.size(), kPiece)) + 2);
  put_unchecked('"');
  while (text.size() > kPiece) {
    at_ = write_escaped(at_, text.substr(0, kPiece));
    text.remove_prefix(kPiece);
    reserve(escaped_room(std::min(text.size(), kPiece)) + 1);
  }
  at_ = write_escaped(at_, text);
  put_unchecked('"');
}

void JsonTextWriter::grow(std::size_t n) {
  // Room ahead in steps of about the text written so far, at most kMostAhead bytes: each
  // step's bytes are zeroed by the resize, and a writer on a long text (one of many values
  // written into a trace) must not zero or copy that whole text again. The string's own
  // growth keeps reallocations geometric.
  constexpr std::size_t kLeastAhead = 64, kMostAhead = 4096;
  const std::size_t written = size();
  out_.resize(written + std::max(n, std::clamp(written, kLeastAhead, kMostAhead)));
  at_ = out_.data() + written;
  end_ = out_.data() + out_.size();
}

void JsonTextWriter::finish() {
  out_.resize(size());
  at_ = out_.data() + out_.size();
  end_ = at_;
}

void append_uint(std::string& out, std::uint64_t number) {
  char buffer[20];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number);
  (void)ec;
  out.append(buffer, end);
}

}  // namespace korvel::support
