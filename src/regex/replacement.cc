// replacement.cc: reading and expanding replacement texts. Names after a bare '$' run over
// Unicode letters (Alphabetic), decimal digits and '_'.
#include "regex/replacement.h"

#include <unicode/uchar.h>

#include "support/utf8.h"

namespace korvel::regex {
namespace {

// ASCII letters, digits and '_' are accepted without a property lookup; other ASCII bytes and
// undecodable input end a name before ICU is asked.
bool is_name_char(std::uint32_t c) {
  if (c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
    return true;
  }
  if (c < 0x80 || c == support::kInvalidScalar) return false;
  const auto ch = static_cast<UChar32>(c);
  return u_hasBinaryProperty(ch, UCHAR_ALPHABETIC) || u_charType(ch) == U_DECIMAL_DIGIT_NUMBER;
}

// The length of the longest run of name characters at `at`.
std::size_t name_run(std::string_view text, std::size_t at) {
  // The run is measured in bytes, decoding one scalar at a time so a multi-byte letter counts
  // whole; at "ab-c" it returns 2.
  std::size_t end = at;
  while (end < text.size()) {
    const support::DecodedScalar decoded = support::decode_utf8(text, end);
    if (!is_name_char(decoded.scalar)) break;
    end += decoded.length;
  }
  return end - at;
}

}  // namespace

Replacement::Replacement(std::string_view text, const Pattern& pattern) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t dollar = text.find('$', at);
    if (dollar == std::string_view::npos) {
      add_literal(text.substr(at));
      break;
    }
    add_literal(text.substr(at, dollar - at));
    const std::size_t next = dollar + 1;
    // "$$" is tested before braces and names, so its second '$' never starts a reference.
    if (next < text.size() && text[next] == '$') {
      add_literal("$");
      at = next + 1;
      continue;
    }
    if (next < text.size() && text[next] == '{') {
      const std::size_t close = text.find('}', next + 1);
      // An unclosed brace or an empty "${}" falls through; since '{' is not a name character, the
      // '$' becomes literal and "{...}" is copied as text.
      if (close != std::string_view::npos && close > next + 1) {
        add_group(text.substr(next + 1, close - next - 1), pattern);
        at = close + 1;
        continue;
      }
    }
    // A run mixing digits and letters, as in "$1a", is not all digits and is looked up as the name
    // "1a".
    const std::size_t run = name_run(text, next);
    if (run > 0) {
      add_group(text.substr(next, run), pattern);
      at = next + run;
      continue;
    }
    // A trailing '$' or one before punctuation stays literal, and scanning resumes just after it.
    add_literal("$");
    at = next;
  }
}

void Replacement::add_literal(std::string_view text) {
  if (text.empty()) return;
  // Adjacent literals merge, so "a$$b" is a single part "a$b".
  if (!parts_.empty() && parts_.back().group == kLiteral) {
    parts_.back().literal += text;
  } else {
    parts_.push_back(Part{std::string(text), kLiteral});
  }
}

void Replacement::add_group(std::string_view reference, const Pattern& pattern) {
  std::uint64_t number = 0;
  bool digits = true;
  for (char c : reference) {
    if (c < '0' || c > '9') {
      digits = false;
      break;
    }
    // Saturating at kMissing keeps long digit runs from overflowing; such a number exceeds
    // group_count, so the group stays kMissing.
    number = std::min<std::uint64_t>(number * 10 + static_cast<std::uint64_t>(c - '0'), kMissing);
  }
  std::uint32_t group = kMissing;
  if (digits) {
    if (number <= pattern.group_count()) group = static_cast<std::uint32_t>(number);
  } else if (std::optional<std::uint32_t> named = pattern.group_number(reference)) {
    group = *named;
  }
  // Unresolved references still become parts, so has_groups reports true for them.
  parts_.push_back(Part{std::string(), group});
}

bool Replacement::has_groups() const {
  for (const Part& part : parts_)
    if (part.group != kLiteral) return true;
  return false;
}

void Replacement::expand(std::string_view subject, const std::vector<Span>& spans,
                         std::string& out) const {
  for (const Part& part : parts_) {
    if (part.group == kLiteral) {
      out += part.literal;
    } else if (part.group < spans.size() && spans[part.group].matched()) {
      const Span span = spans[part.group];
      out.append(subject.substr(span.begin, span.end - span.begin));
    }
  }
}

}  // namespace korvel::regex
