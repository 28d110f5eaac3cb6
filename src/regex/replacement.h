// replacement.h: the replacement text of a regex replacement, read once and expanded for
// each match: "$$" is a dollar sign, "${name}" and "${1}" a group, "$" followed by the
// longest run of letters, digits and '_' the group so named (digits only: numbered), and a
// lone "$" itself. A group that does not exist or took no part gives the empty text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "regex/regex.h"

namespace korvel::regex {

class Replacement {
 public:
  // Reads `text` against the groups of `pattern`. Never fails.
  Replacement(std::string_view text, const Pattern& pattern);

  // Appends the expansion for a match whose spans (match first, then one per group) index
  // into `subject`.
  void expand(std::string_view subject, const std::vector<Span>& spans, std::string& out) const;

  // Whether the expansion refers to any group (otherwise it is one literal text).
  bool has_groups() const;

 private:
  static constexpr std::uint32_t kLiteral = UINT32_MAX;      // a part holding literal text
  static constexpr std::uint32_t kMissing = UINT32_MAX - 1;  // a group that does not exist

  struct Part {
    std::string literal;
    std::uint32_t group = kLiteral;
  };

  void add_literal(std::string_view text);
  void add_group(std::string_view reference, const Pattern& pattern);

  std::vector<Part> parts_;
};

}  // namespace korvel::regex
