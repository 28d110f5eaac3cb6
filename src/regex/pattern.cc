// pattern.cc: compiles a parsed pattern for its engines and runs searches on them. RE2 runs
// every pattern it can; PCRE2 runs the rest under a match limit (backtracking steps), a heap
// limit and a bounded JIT stack, with per-thread match contexts so searches never lock.
// Compiled patterns are shared through one cache, with a small per-thread front.
#include <re2/re2.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <new>

#include "regex/charset.h"
#include "regex/emit.h"
#include "regex/parser.h"
#include "regex/regex.h"
#include "support/recent_texts.h"
#include "support/text_cache.h"
#include "support/utf8.h"

namespace korvel::regex {
namespace {

constexpr std::uint32_t kMatchLimit = 1'000'000;    // backtracking steps of one search
constexpr std::uint32_t kHeapLimitKib = 64 * 1024;  // backtracking memory of one search
constexpr std::size_t kJitStackMax = 8u << 20;      // per thread
constexpr std::int64_t kRe2MaxMem = 8 << 20;        // per compiled pattern
constexpr std::string_view kTooLarge = "Regex error: pattern too large";
constexpr std::uint32_t kPcre2Options =
    PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY | PCRE2_ALT_CIRCUMFLEX;

Error execution_error(std::string_view reason) {
  return Error::runtime(RuntimeErrorKind::InvalidArgument,
                        "Regex execution error: Error executing regex: " + std::string(reason));
}

std::string pcre2_message(int code) {
  PCRE2_UCHAR buffer[256];
  const int length = pcre2_get_error_message(code, buffer, sizeof buffer);
  return length < 0
             ? "error " + std::to_string(code)
             : std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

// The match context, JIT stack and match data of one thread, made on its first search.
class Pcre2Thread {
 public:
  Pcre2Thread() {
    context_ = pcre2_match_context_create(nullptr);
    if (context_ == nullptr) return;
    pcre2_set_match_limit(context_, kMatchLimit);
    pcre2_set_heap_limit(context_, kHeapLimitKib);
    jit_stack_ = pcre2_jit_stack_create(32 * 1024, kJitStackMax, nullptr);
    if (jit_stack_ != nullptr) pcre2_jit_stack_assign(context_, nullptr, jit_stack_);
  }
  ~Pcre2Thread() {
    pcre2_match_data_free(data_);
    pcre2_jit_stack_free(jit_stack_);
    pcre2_match_context_free(context_);
  }
  Pcre2Thread(const Pcre2Thread&) = delete;
  Pcre2Thread& operator=(const Pcre2Thread&) = delete;

  pcre2_match_context* context() const { return context_; }

  // Match data with room for at least `pairs` offset pairs, or null when out of memory.
  pcre2_match_data* data(std::uint32_t pairs) {
    if (data_ == nullptr || pairs_ < pairs) {
      pcre2_match_data_free(data_);
      data_ = pcre2_match_data_create(pairs, nullptr);
      pairs_ = data_ == nullptr ? 0 : pairs;
    }
    return data_;
  }

 private:
  pcre2_match_context* context_ = nullptr;
  pcre2_jit_stack* jit_stack_ = nullptr;
  pcre2_match_data* data_ = nullptr;
  std::uint32_t pairs_ = 0;
};

thread_local Pcre2Thread t_pcre2;

Result<pcre2_code*> compile_pcre2(const std::string& text) {
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  if (context == nullptr) return compile_error("Regex error: out of memory");
  pcre2_set_newline(context, PCRE2_NEWLINE_LF);
  int code = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                                       kPcre2Options, &code, &offset, context);
  pcre2_compile_context_free(context);
  if (compiled == nullptr) return compile_error("Regex error: " + pcre2_message(code));
  // Without JIT (unsupported or out of memory) the interpreter runs the pattern.
  (void)pcre2_jit_compile(compiled, PCRE2_JIT_COMPLETE);
  return compiled;
}

// The approximate memory of a compiled pattern, for the cache's budget.
std::size_t pcre2_size(const pcre2_code* code) {
  std::size_t size = 0;
  if (code != nullptr) pcre2_pattern_info(code, PCRE2_INFO_SIZE, &size);
  return size;
}

constexpr std::size_t kCacheBytes = 64u << 20;

support::TextCache<Pattern>& pattern_cache() {
  static support::TextCache<Pattern> cache(/*max_entries=*/1024, kCacheBytes);
  return cache;
}

// The last few patterns this thread looked up. Patterns of up to kFrontPatternBytes are kept
// in `recent`; a larger one only in `large`, until the next lookup. A thread keeps at most
// kFrontEntries + 1 patterns alive beyond the shared cache.
constexpr std::size_t kFrontEntries = 4;
constexpr std::size_t kFrontPatternBytes = kCacheBytes / 64;
// A pattern found this many times in a thread's front is compiled again for that thread
// alone: the automaton engine guards its state cache with a lock that every search takes,
// and threads searching with one shared compiled pattern take turns on it.
constexpr std::uint32_t kUsesBeforeOwnCopy = 64;
struct Front {
  support::RecentTexts<Pattern, kFrontEntries> recent;
  std::shared_ptr<const Pattern> large;
};

thread_local Front t_front;

}  // namespace

struct Pattern::Engines {
  std::unique_ptr<re2::RE2> re2;  // set when the automaton can run the pattern
  bool re2_ascii_words = false;   // the automaton's form holds when words are ASCII
  pcre2_code* pcre2 = nullptr;    // set when some text needs the backtracking engine
  std::size_t cost = 0;

  ~Engines() { pcre2_code_free(pcre2); }
};

bool Subject::ascii_words() const {
  if (ascii_words_ < 0) {
    ascii_words_ = 1;
    const icu::UnicodeSet& words = word_set();
    for (std::size_t at = 0; at < text_.size();) {
      if (static_cast<unsigned char>(text_[at]) < 0x80) {
        ++at;
        continue;
      }
      const support::DecodedScalar decoded = support::decode_utf8(text_, at);
      if (decoded.scalar != support::kInvalidScalar &&
          words.contains(static_cast<UChar32>(decoded.scalar))) {
        ascii_words_ = 0;
        break;
      }
      at += decoded.length;
    }
  }
  return ascii_words_ == 1;
}

Pattern::Pattern(std::unique_ptr<Engines> engines, std::vector<std::string> names)
    : engines_(std::move(engines)), names_(std::move(names)) {}

Pattern::~Pattern() = default;

std::optional<std::uint32_t> Pattern::group_number(std::string_view name) const {
  for (std::uint32_t i = 1; i < names_.size(); ++i)
    if (names_[i] == name) return i;
  return std::nullopt;
}

std::size_t Pattern::memory_cost() const {
  return engines_->cost;
}

bool Pattern::uses_backtracking(const Subject& subject) const {
  return engines_->re2 == nullptr || (engines_->re2_ascii_words && !subject.ascii_words());
}

Result<bool> Pattern::search(Subject& subject, std::size_t start, std::vector<Span>& spans) const {
  if (start > subject.text().size()) return false;
  if (uses_backtracking(subject)) return search_pcre2(subject, start, spans);
  return search_re2(subject.text(), start, spans);
}

Result<bool> Pattern::search_re2(std::string_view text, std::size_t start,
                                 std::vector<Span>& spans) const {
  const re2::StringPiece piece(text.data(), text.size());
  // Fast path: only whether there is a match.
  if (spans.empty()) {
    return engines_->re2->Match(piece, start, text.size(), re2::RE2::UNANCHORED, nullptr, 0);
  }
  thread_local std::vector<re2::StringPiece> pieces;
  const std::size_t wanted = std::min<std::size_t>(spans.size(), group_count() + 1);
  pieces.assign(wanted, re2::StringPiece());
  if (!engines_->re2->Match(piece, start, text.size(), re2::RE2::UNANCHORED, pieces.data(),
                            static_cast<int>(wanted))) {
    return false;
  }
  for (std::size_t i = 0; i < spans.size(); ++i) {
    spans[i] = Span{};
    if (i < wanted && pieces[i].data() != nullptr) {
      const auto begin = static_cast<std::size_t>(pieces[i].data() - text.data());
      spans[i] = Span{begin, begin + pieces[i].size()};
    }
  }
  return true;
}

Result<bool> Pattern::search_pcre2(Subject& subject, std::size_t start,
                                   std::vector<Span>& spans) const {
  pcre2_match_data* data = t_pcre2.data(group_count() + 1);
  if (data == nullptr || t_pcre2.context() == nullptr) {
    return execution_error("Max stack size exceeded for backtracking");
  }
  const std::string_view text = subject.text();
  // The text's UTF-8 is checked on its first search only.
  const std::uint32_t options = subject.utf8_checked_ ? PCRE2_NO_UTF_CHECK : 0;
  const int rc = pcre2_match(engines_->pcre2, reinterpret_cast<PCRE2_SPTR>(text.data()),
                             text.size(), start, options, data, t_pcre2.context());
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  if (rc == PCRE2_ERROR_MATCHLIMIT) {
    return execution_error("Max limit for backtracking count exceeded");
  }
  if (rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
      rc == PCRE2_ERROR_JIT_STACKLIMIT || rc == PCRE2_ERROR_NOMEMORY) {
    return execution_error("Max stack size exceeded for backtracking");
  }
  if (rc < 0) return execution_error(pcre2_message(rc));
  subject.utf8_checked_ = true;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
  const std::uint32_t pairs = pcre2_get_ovector_count(data);
  for (std::size_t i = 0; i < spans.size(); ++i) {
    spans[i] = Span{};
    if (i < pairs && ovector[2 * i] != PCRE2_UNSET) {
      // \K can move the start past the end only inside look-arounds; keep the span ordered.
      const std::size_t begin = ovector[2 * i];
      spans[i] = Span{std::min(begin, ovector[2 * i + 1]), ovector[2 * i + 1]};
    }
  }
  return true;
}

Result<std::shared_ptr<const Pattern>> compile_pattern_uncached(std::string_view pattern,
                                                                CompileOptions options) {
  ASSIGN_OR_RETURN(ParsedPattern parsed, parse_pattern(pattern));
  const PatternTraits traits = pattern_traits(parsed.root);
  auto engines = std::make_unique<Pattern::Engines>();
  const bool automaton = !traits.backtracking && !options.force_backtracking;
  if (automaton) {
    re2::RE2::Options re2_options;
    re2_options.set_encoding(re2::RE2::Options::EncodingUTF8);
    re2_options.set_log_errors(false);
    re2_options.set_max_mem(kRe2MaxMem);
    const std::optional<std::string> text = to_re2(parsed.root);
    if (!text) return compile_error(kTooLarge);
    auto compiled = std::unique_ptr<re2::RE2>(new (std::nothrow) re2::RE2(*text, re2_options));
    if (compiled == nullptr) return compile_error("Regex error: out of memory");
    if (!compiled->ok()) return compile_error("Regex error: " + compiled->error());
    engines->cost += text->size() + static_cast<std::size_t>(compiled->ProgramSize()) * 16;
    engines->re2 = std::move(compiled);
    engines->re2_ascii_words = traits.word_boundary;
  }
  if (!automaton || traits.word_boundary) {
    const std::optional<std::string> text = to_pcre2(parsed.root);
    if (!text) return compile_error(kTooLarge);
    ASSIGN_OR_RETURN(engines->pcre2, compile_pcre2(*text));
    engines->cost += text->size() + pcre2_size(engines->pcre2);
  }
  return std::shared_ptr<const Pattern>(
      new Pattern(std::move(engines), std::move(parsed.group_names)));
}

Result<const Pattern*> compile_pattern_for_thread(std::string_view pattern) {
  std::uint32_t uses = 0;
  if (std::shared_ptr<const Pattern>* found = t_front.recent.find_counted(pattern, uses)) {
    if (uses == kUsesBeforeOwnCopy) {
      Result<std::shared_ptr<const Pattern>> own = compile_pattern_uncached(pattern);
      if (own.ok()) *found = std::move(own).value();
    }
    return found->get();
  }
  ASSIGN_OR_RETURN(std::shared_ptr<const Pattern> compiled, compile_pattern(pattern));
  const Pattern* result = compiled.get();
  t_front.large.reset();
  if (pattern.size() + compiled->memory_cost() > kFrontPatternBytes) {
    t_front.large = std::move(compiled);
    return result;
  }
  t_front.recent.remember(pattern, std::move(compiled));
  return result;
}

Result<std::shared_ptr<const Pattern>> compile_pattern(std::string_view pattern) {
  support::TextCache<Pattern>& cache = pattern_cache();
  if (std::shared_ptr<const Pattern> found = cache.find(pattern)) return found;
  ASSIGN_OR_RETURN(std::shared_ptr<const Pattern> compiled, compile_pattern_uncached(pattern));
  cache.insert(pattern, compiled, compiled->memory_cost());
  return compiled;
}

}  // namespace korvel::regex
