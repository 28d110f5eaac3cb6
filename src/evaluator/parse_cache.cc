// parse_cache.cc: one process-wide TextCache of parse outcomes, with a small per-thread
// front that answers a repeated text without taking the shared cache's lock.
#include "evaluator/parse_cache.h"

#include <string>

#include "evaluator/parser.h"
#include "support/recent_texts.h"
#include "support/text_cache.h"

namespace korvel::evaluator {
namespace {

// Approximate memory of one parsed text: its copy plus the arena, which grows with the
// number of nodes (at most about one per source byte).
constexpr std::size_t kBytesPerSourceByte = 48;
constexpr std::size_t kBytesPerTree = 512;

support::TextCache<ParseOutcome>& shared_cache() {
  static support::TextCache<ParseOutcome> cache(kParseCacheEntries, kParseCacheBytes);
  return cache;
}

// The last few texts this thread looked up. A thread keeps at most 4 trees alive beyond the
// shared cache's own bound.
thread_local support::RecentTexts<ParseOutcome, 4> recent;

}  // namespace

std::size_t parsed_bytes(std::string_view text) {
  return kBytesPerTree + kBytesPerSourceByte * text.size();
}

std::shared_ptr<const ParseOutcome> parse_cached(std::string_view text) {
  if (const std::shared_ptr<const ParseOutcome>* known = recent.find(text)) return *known;
  support::TextCache<ParseOutcome>& cache = shared_cache();
  std::shared_ptr<const ParseOutcome> outcome = cache.find(text);
  if (!outcome) {
    // Built from the tree or the error, never by moving a Result that holds an error.
    ParseOutcome parsed = parse_expression(text);
    outcome = parsed.ok() ? std::make_shared<const ParseOutcome>(std::move(parsed).value())
                          : std::make_shared<const ParseOutcome>(parsed.error());
    cache.insert(text, outcome, parsed_bytes(text));
  }
  // Texts too large for the shared cache are not kept per thread either.
  if (text.size() * kBytesPerSourceByte <= kParseCacheBytes / 64) recent.remember(text, outcome);
  return outcome;
}

}  // namespace korvel::evaluator
