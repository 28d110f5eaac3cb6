// json_text.cc: JSON string escaping and integer text.
#include "support/json_text.h"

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

// The position of the first byte of `text` that needs an escape, or a position before it
// (the start of the 8-byte block that holds it); text.size() when there is none.
std::size_t plain_prefix(std::string_view text) {
  std::size_t i = 0;
  std::uint64_t word;
  for (; i + 8 <= text.size(); i += 8) {
    std::memcpy(&word, text.data() + i, 8);
    if (needs_escape(word)) return i;
  }
  if (i == text.size()) return i;
  // The last bytes, after plain ones that fill the word.
  word = 0x6161616161616161ULL;
  std::memcpy(&word, text.data() + i, text.size() - i);
  return needs_escape(word) ? i : text.size();
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  std::size_t run_start = plain_prefix(text);
  if (run_start == text.size()) {  // no escapes
    out.push_back('"');
    out.append(text);
    out.push_back('"');
    return;
  }
  out.push_back('"');
  out.append(text.data(), run_start);
  for (std::size_t i = run_start; i < text.size(); ++i) {
    std::string_view escape = kEscapes[static_cast<unsigned char>(text[i])];
    if (escape.empty()) continue;
    out.append(text.data() + run_start, i - run_start);
    out.append(escape);
    run_start = i + 1;
  }
  out.append(text.data() + run_start, text.size() - run_start);
  out.push_back('"');
}

void append_uint(std::string& out, std::uint64_t number) {
  char buffer[20];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number);
  (void)ec;
  out.append(buffer, end);
}

}  // namespace korvel::support
