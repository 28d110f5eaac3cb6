// parse_cache.h: parsed expressions shared across nodes, runs and threads, keyed by the full
// expression text. Holds the parse outcome, a tree or the parse Error, so a text that does
// not parse fails the same way every time without being parsed again. Bounded in entries
// and approximate bytes (least recently used dropped first); invisible in results and gas.
#pragma once

#include <memory>
#include <string_view>

#include "error/result.h"
#include "evaluator/ast.h"

namespace korvel::evaluator {

using ParseOutcome = Result<ParsedExpression>;

// The outcome of parsing `text`, from the cache or parsed now and cached. Never null.
std::shared_ptr<const ParseOutcome> parse_cached(std::string_view text);

// The approximate memory that the parse outcome of `text` holds, as the cache counts it.
std::size_t parsed_bytes(std::string_view text);

// The limits of the process-wide cache.
inline constexpr std::size_t kParseCacheEntries = 4096;
inline constexpr std::size_t kParseCacheBytes = std::size_t{64} << 20;

}  // namespace korvel::evaluator
