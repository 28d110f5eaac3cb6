// regex.h: the pattern language. A pattern compiles (parser.h, emit.h) to the automaton
// engine (RE2: linear time, no backtracking limit) when it uses none of look-around,
// back-references, atomic groups, possessive repeats, conditionals, \G, \K, \< and \>, and
// to the backtracking engine (PCRE2, JIT where available) otherwise, whose searches stop
// after 1,000,000 backtracking steps. Compiled patterns are immutable, shared and safe to
// use from any thread; a bounded cache keyed by the pattern text keeps recent ones.
// Failures are runtime errors of kind InvalidArgument: "Invalid regex pattern: ..." when
// compiling, "Regex execution error: Error executing regex: ..." when searching.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/result.h"

namespace korvel::regex {

inline constexpr std::size_t kNoOffset = SIZE_MAX;

// The byte offsets of a match or of one group; both kNoOffset for a group that took no part.
struct Span {
  std::size_t begin = kNoOffset;
  std::size_t end = kNoOffset;

  bool matched() const { return begin != kNoOffset; }
};

// A text being searched, with what the searches learn about it once (whether its word
// characters are all ASCII, whether its UTF-8 was checked). One Subject serves every search
// of one text.
class Subject {
 public:
  explicit Subject(std::string_view text) : text_(text) {}

  std::string_view text() const { return text_; }
  // Whether every word character (\w) of the text is ASCII, so that word boundaries are
  // the same whether only ASCII or all Unicode word characters count.
  bool ascii_words() const;

 private:
  friend class Pattern;
  std::string_view text_;
  mutable std::int8_t ascii_words_ = -1;  // unknown until asked
  bool utf8_checked_ = false;
};

struct CompileOptions {
  // Compile for the backtracking engine even when the automaton could run the pattern
  // (tests compare the two engines with it).
  bool force_backtracking = false;
};

class Pattern {
 public:
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;
  ~Pattern();

  // The number of capture groups (named ones included).
  std::uint32_t group_count() const { return static_cast<std::uint32_t>(names_.size()) - 1; }
  // The number of the group named `name`, or nothing.
  std::optional<std::uint32_t> group_number(std::string_view name) const;
  // The approximate memory the compiled pattern holds, in bytes.
  std::size_t memory_cost() const;
  // Whether the backtracking engine runs this pattern on `subject`.
  bool uses_backtracking(const Subject& subject) const;

  // Searches `subject` from byte `start` (a character boundary) for the leftmost match.
  // On a match fills spans[0] with the match and spans[i] with group i, for as many spans
  // as `spans` holds (none: only whether there is a match). Text before `start` is context
  // for look-behind, \b and ^.
  Result<bool> search(Subject& subject, std::size_t start, std::vector<Span>& spans) const;

 private:
  struct Engines;
  explicit Pattern(std::unique_ptr<Engines> engines, std::vector<std::string> names);
  friend Result<std::shared_ptr<const Pattern>> compile_pattern_uncached(std::string_view,
                                                                         CompileOptions);

  Result<bool> search_re2(std::string_view text, std::size_t start, std::vector<Span>& spans) const;
  Result<bool> search_pcre2(Subject& subject, std::size_t start, std::vector<Span>& spans) const;

  std::unique_ptr<Engines> engines_;
  std::vector<std::string> names_;  // by group number; [0] unused
};

// The compiled form of `pattern`, from the cache when it was compiled recently.
Result<std::shared_ptr<const Pattern>> compile_pattern(std::string_view pattern);

// The compiled form of `pattern` for this thread, from the cache when it was compiled
// recently. The pattern stays valid until this thread's next call of this function.
Result<const Pattern*> compile_pattern_for_thread(std::string_view pattern);

// Compiles `pattern` without the cache.
Result<std::shared_ptr<const Pattern>> compile_pattern_uncached(std::string_view pattern,
                                                                CompileOptions options = {});

}  // namespace korvel::regex
