// regex.cc: the regular-expression builtins regexTest, regexMatch, regexMatchAll and
// regexReplace over the pattern language of src/regex. Arguments are read left to right
// before the pattern is compiled; compile and search failures come back as the pattern
// module's InvalidArgument errors, and a failure at any match fails the whole call.
#include <string>
#include <vector>

#include "builtins/args.h"
#include "builtins/builtins.h"
#include "regex/regex.h"
#include "regex/replacement.h"
#include "support/utf8.h"
#include "value/limits.h"

namespace korvel::builtins {
namespace {

using regex::Pattern;
using regex::Span;
using regex::Subject;

// The offset one character after `at`, or beyond the end when `at` is the end.
std::size_t next_char(std::string_view text, std::size_t at) {
  if (at >= text.size()) return text.size() + 1;
  return at + support::decode_utf8(text, at).length;
}

// Calls `on_match(spans)` for each successive match, left to right: a search goes on where
// the previous match ended, or one character further after an empty match, and an empty
// match that ends where the previous match ended is skipped. Stops early when `on_match`
// returns false.
template <typename OnMatch>
Status for_each_match(const Pattern& pattern, Subject& subject, std::vector<Span>& spans,
                      OnMatch on_match) {
  const std::string_view text = subject.text();
  std::size_t start = 0;
  std::size_t last_end = regex::kNoOffset;
  while (start <= text.size()) {
    RETURN_IF_ERROR(check_run_limits());
    ASSIGN_OR_RETURN(bool found, pattern.search(subject, start, spans));
    if (!found) break;
    const Span match = spans[0];
    const bool empty = match.begin == match.end;
    if (empty && match.end == last_end) {
      start = next_char(text, match.end);
      continue;
    }
    on_match(spans);
    last_end = match.end;
    start = empty ? next_char(text, match.end) : match.end;
  }
  return {};
}

// {"groups"?, "index"?, "match"}: entries in key order.
Value match_record(std::string_view text, const std::vector<Span>& spans, bool with_index) {
  const auto slice = [&](const Span& span) {
    return Value::string(text.substr(span.begin, span.end - span.begin));
  };
  ObjectMap entries;
  if (spans.size() > 1) {
    ValueList groups;
    groups.reserve(spans.size() - 1);
    for (std::size_t i = 1; i < spans.size(); ++i)
      groups.push_back(spans[i].matched() ? slice(spans[i]) : Value());
    entries.emplace_back("groups", Value::array(std::move(groups)));
  }
  if (with_index) entries.emplace_back("index", Value::from_unsigned(spans[0].begin));
  entries.emplace_back("match", slice(spans[0]));
  return Value::object(std::move(entries));
}

// Whether the pattern matches anywhere in the text.
Result<Value> regex_test(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(std::string_view pattern_text, require_string(call, 0));
  ASSIGN_OR_RETURN(std::string_view text, require_string(call, 1));
  ASSIGN_OR_RETURN(const Pattern* pattern, regex::compile_pattern_for_thread(pattern_text));
  Subject subject(text);
  std::vector<Span> spans;
  ASSIGN_OR_RETURN(bool found, pattern->search(subject, 0, spans));
  return Value::boolean(found);
}

// The leftmost match's record ("match" and, with capture groups, "groups"), or null.
Result<Value> regex_match(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(std::string_view pattern_text, require_string(call, 0));
  ASSIGN_OR_RETURN(std::string_view text, require_string(call, 1));
  ASSIGN_OR_RETURN(const Pattern* pattern, regex::compile_pattern_for_thread(pattern_text));
  Subject subject(text);
  std::vector<Span> spans(pattern->group_count() + 1);
  ASSIGN_OR_RETURN(bool found, pattern->search(subject, 0, spans));
  return found ? match_record(text, spans, false) : Value();
}

// The records of all successive matches, each with its byte offset under "index".
Result<Value> regex_match_all(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(std::string_view pattern_text, require_string(call, 0));
  ASSIGN_OR_RETURN(std::string_view text, require_string(call, 1));
  ASSIGN_OR_RETURN(const Pattern* pattern, regex::compile_pattern_for_thread(pattern_text));
  Subject subject(text);
  std::vector<Span> spans(pattern->group_count() + 1);
  ValueList records;
  RETURN_IF_ERROR(for_each_match(*pattern, subject, spans, [&](const std::vector<Span>& found) {
    records.push_back(match_record(text, found, true));
  }));
  return Value::array(std::move(records));
}

// The text with every successive match replaced by the expanded replacement.
Result<Value> regex_replace(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(std::string_view pattern_text, require_string(call, 0));
  ASSIGN_OR_RETURN(std::string_view text, require_string(call, 1));
  ASSIGN_OR_RETURN(std::string_view replacement_text, require_string(call, 2));
  ASSIGN_OR_RETURN(const Pattern* pattern, regex::compile_pattern_for_thread(pattern_text));
  const regex::Replacement replacement(replacement_text, *pattern);
  Subject subject(text);
  std::vector<Span> spans(replacement.has_groups() ? pattern->group_count() + 1 : 1);
  std::string out;
  std::size_t copied = 0;
  RETURN_IF_ERROR(for_each_match(*pattern, subject, spans, [&](const std::vector<Span>& found) {
    const std::size_t begin = std::max(found[0].begin, copied);
    out.append(text.substr(copied, begin - copied));
    replacement.expand(text, found, out);
    copied = std::max(found[0].end, copied);
  }));
  out.append(text.substr(copied));
  return Value::string(std::move(out));
}

constexpr BuiltinEntry kRegexTable[] = {
    {"regexTest", regex_test},
    {"regexMatch", regex_match},
    {"regexMatchAll", regex_match_all},
    {"regexReplace", regex_replace},
};

}  // namespace

std::span<const BuiltinEntry> regex_table() {
  return kRegexTable;
}

}  // namespace korvel::builtins
