// Fuzzes the pattern language: the input is a pattern and a text separated by the first NUL
// byte (the text defaults to a fixed sample). The pattern is compiled for its own engine and
// forced onto the backtracking engine, and every successive match is expanded through a
// replacement; each step ends in a value or an Error, never a crash or a hang. When the
// automaton runs the pattern, both engines must find the same first match and groups.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "regex/regex.h"
#include "regex/replacement.h"

namespace {

using korvel::regex::Pattern;
using korvel::regex::Span;

// Every successive match expanded through a replacement, at most 64 of them.
void replace_all(const Pattern& pattern, std::string_view text) {
  const korvel::regex::Replacement replacement("<$1|${name}|$0$$>", pattern);
  korvel::regex::Subject subject(text);
  std::vector<Span> spans(pattern.group_count() + 1);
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

// The first match and its groups, or nothing when there is none or the search failed.
std::vector<Span> first_match(const Pattern& pattern, std::string_view text, bool& ok) {
  korvel::regex::Subject subject(text);
  std::vector<Span> spans(pattern.group_count() + 1);
  korvel::Result<bool> found = pattern.search(subject, 0, spans);
  ok = found.ok();
  if (!ok || !*found) spans.clear();
  return spans;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string_view pattern = input.substr(0, split);
  const std::string_view text = split == std::string_view::npos
                                    ? std::string_view("ab12 c\xC3\xA9 aa\nxyz_A-b")
                                    : input.substr(split + 1);
  auto own = korvel::regex::compile_pattern_uncached(pattern);
  auto forced = korvel::regex::compile_pattern_uncached(pattern, {/*force_backtracking=*/true});
  if (own.ok()) replace_all(**own, text);
  if (forced.ok()) replace_all(**forced, text);
  if (!own.ok() || !forced.ok()) return 0;
  if ((*own)->uses_backtracking(korvel::regex::Subject(text))) return 0;
  bool own_ok = false, forced_ok = false;
  const std::vector<Span> a = first_match(**own, text, own_ok);
  const std::vector<Span> b = first_match(**forced, text, forced_ok);
  if (!own_ok || !forced_ok) return 0;  // the backtracking engine may reach its limit
  bool same = a.size() == b.size();
  for (std::size_t i = 0; same && i < a.size(); ++i)
    same = a[i].begin == b[i].begin && a[i].end == b[i].end;
  if (!same) std::abort();  // the two translations disagree on the pattern's meaning
  return 0;
}
