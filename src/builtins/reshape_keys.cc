// reshape_keys.cc: the key index of grouping and joining: whole-number keys in an
// open-addressing table of their own, every other key in a TextIndex, one numbering for both.
#include "builtins/reshape_keys.h"

#include <algorithm>
#include <bit>

namespace korvel::builtins {
namespace {

// The whole number a decimal's text spells: a decimal of scale 0 that is not a negative
// zero ("-0") and fits in 64 bits signed. Agrees with whole_number_text on its text form.
std::optional<std::int64_t> whole_number_of(const Decimal& d) {
  if (d.scale() != 0) return std::nullopt;
  const uint128 coefficient = d.coefficient();
  if (!d.is_negative()) {
    if (coefficient > static_cast<uint128>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(coefficient);
  }
  if (coefficient == 0 || coefficient > static_cast<uint128>(INT64_MAX) + 1) return std::nullopt;
  return static_cast<std::int64_t>(-static_cast<std::uint64_t>(coefficient));
}

// Spreads a key over the table (Fibonacci hashing: the high bits of a multiple).
std::size_t spread(std::int64_t key, std::size_t capacity) {
  const std::uint64_t mixed = static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ull;
  return static_cast<std::size_t>(mixed >> (64 - std::countr_zero(capacity)));
}

// Whether `text` starts as a whole number does (a digit or '-'); most other texts end here.
bool may_be_whole(std::string_view text) {
  return !text.empty() && ((text.front() >= '0' && text.front() <= '9') || text.front() == '-');
}

// whole_number_text, answering most other texts without a call.
std::optional<std::int64_t> whole_number_of_text(std::string_view text) {
  if (!may_be_whole(text)) return std::nullopt;
  return whole_number_text(text);
}

}  // namespace

std::optional<std::int64_t> whole_number_text(std::string_view text) {
  if (!may_be_whole(text)) return std::nullopt;
  const bool negative = !text.empty() && text.front() == '-';
  const std::string_view digits = negative ? text.substr(1) : text;
  if (digits.empty() || digits.size() > 19) return std::nullopt;
  if (digits.front() == '0') {
    if (digits.size() == 1 && !negative) return 0;
    return std::nullopt;  // "-0" and leading zeros
  }
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');  // 19 digits fit in 64 bits
  }
  if (!negative) {
    if (value > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  if (value > static_cast<std::uint64_t>(INT64_MAX) + 1) return std::nullopt;
  return static_cast<std::int64_t>(-value);
}

KeyIndex::KeyIndex(std::size_t expected) : expected_(expected) {}

KeyIndex::Key KeyIndex::key_of(const Value* field, std::string_view missing) {
  if (field == nullptr) return {whole_number_of_text(missing), missing};
  if (const Decimal* d = field->as_decimal()) {
    if (std::optional<std::int64_t> whole = whole_number_of(*d)) return {whole, {}};
  }
  if (std::optional<std::string_view> text = field->as_str()) {
    return {whole_number_of_text(*text), *text};
  }
  scratch_.clear();
  field->append_text(scratch_);
  return {whole_number_of_text(scratch_), scratch_};
}

void KeyIndex::prefetch(const Value* field) const {
  if (field == nullptr || slots_.empty()) return;
  if (const Decimal* d = field->as_decimal()) {
    if (std::optional<std::int64_t> whole = whole_number_of(*d)) {
      __builtin_prefetch(&slots_[spread(*whole, slots_.size())]);
    }
  }
}

std::size_t KeyIndex::probe(std::int64_t key) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = spread(key, slots_.size());
  while (slots_[slot].number != 0 && slots_[slot].key != key)
    slot = (slot + 1) & mask;
  return slot;
}

void KeyIndex::grow_wholes(std::size_t capacity) {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(capacity, Slot{});
  for (const Slot& entry : old) {
    if (entry.number != 0) slots_[probe(entry.key)] = entry;
  }
}

std::pair<std::size_t, bool> KeyIndex::insert(const Value* field, std::string_view missing) {
  const Key key = key_of(field, missing);
  if (key.whole) {
    if ((wholes_ + 1) * 2 > slots_.size()) {
      // The first whole number makes room for every expected key; later growth doubles.
      const std::size_t first = expected_ < (SIZE_MAX >> 2) ? std::bit_ceil(expected_ * 2) : 0;
      grow_wholes(slots_.empty() ? std::max<std::size_t>(first, 16) : slots_.size() * 2);
    }
    Slot& slot = slots_[probe(*key.whole)];
    if (slot.number != 0) return {slot.number - 1, false};
    origins_.push_back({true, *key.whole});
    slot = {*key.whole, origins_.size()};
    ++wholes_;
    return {origins_.size() - 1, true};
  }
  const auto [text_number, added] = texts_.insert(key.text);
  if (!added) return {text_numbers_[text_number], false};
  text_numbers_.push_back(origins_.size());
  origins_.push_back({false, static_cast<std::int64_t>(text_number)});
  return {origins_.size() - 1, true};
}

std::optional<std::size_t> KeyIndex::find(const Value* field, std::string_view missing) {
  const Key key = key_of(field, missing);
  if (key.whole) {
    if (slots_.empty()) return std::nullopt;
    const Slot& slot = slots_[probe(*key.whole)];
    if (slot.number == 0) return std::nullopt;
    return slot.number - 1;
  }
  const std::optional<std::size_t> text_number = texts_.find(key.text);
  if (!text_number) return std::nullopt;
  return text_numbers_[*text_number];
}

std::string KeyIndex::text(std::size_t n) const {
  const Origin& origin = origins_[n];
  if (origin.whole) return std::to_string(origin.value);
  return std::string(texts_.text(static_cast<std::size_t>(origin.value)));
}

}  // namespace korvel::builtins
