// Fuzzes the pattern language: the input is a pattern and a text separated by the first NUL
// byte (the text defaults to a fixed sample). The pattern is compiled for its own engine and
// forced onto the backtracking engine, and every successive match is expanded through a
// replacement; each step ends in a value or an Error, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "regex/regex.h"
#include "regex/replacement.h"

namespace {

void run(std::string_view pattern_text, std::string_view text, bool force) {
  auto compiled =
      korvel::regex::compile_pattern_uncached(pattern_text, korvel::regex::CompileOptions{force});
  if (!compiled.ok()) return;
  const korvel::regex::Pattern& pattern = **compiled;
  const korvel::regex::Replacement replacement("<$1|${name}|$0$$>", pattern);
  korvel::regex::Subject subject(text);
  std::vector<korvel::regex::Span> spans(pattern.group_count() + 1);
  std::string out;
  std::size_t start = 0;
  for (int step = 0; step < 64 && start <= text.size(); ++step) {
    korvel::Result<bool> found = pattern.search(subject, start, spans);
    if (!found.ok() || !*found) return;
    replacement.expand(text, spans, out);
    start = spans[0].end > start ? spans[0].end : start + 1;
    while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
      ++start;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string_view pattern = input.substr(0, split);
  const std::string_view text = split == std::string_view::npos
                                    ? std::string_view("ab12 c\xC3\xA9 aa\nxyz_A-b")
                                    : input.substr(split + 1);
  run(pattern, text, false);
  run(pattern, text, true);
  return 0;
}
