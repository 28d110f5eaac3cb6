// text_index.cc: the open-addressing table of TextIndex (linear probing, at most half full).
// A slot keeps its text's hash, so a probe reads the text only when the hashes agree.
#include "support/text_index.h"

#include <functional>

namespace korvel::support {

// Returns the slot holding text or the first empty one (number 0); the loop ends because insert
// keeps the table at most half full.
std::size_t TextIndex::probe(std::string_view text, std::size_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = hash & mask;
  while (slots_[slot].number != 0) {
    const Slot& entry = slots_[slot];
    if (entry.hash == hash && std::string_view(buffer_).substr(entry.offset, entry.length) == text)
      return slot;
    slot = (slot + 1) & mask;
  }
  return slot;
}

void TextIndex::grow() {
  std::vector<Slot> old = std::move(slots_);
  // Starts at 16 and doubles, keeping a power of two so hash & mask picks a slot: 32 slots, hash
  // 70 gives slot 6.
  const std::size_t capacity = old.empty() ? 16 : old.size() * 2;
  slots_.assign(capacity, Slot{});
  const std::size_t mask = capacity - 1;
  for (const Slot& entry : old) {
    if (entry.number == 0) continue;
    std::size_t slot = entry.hash & mask;
    while (slots_[slot].number != 0)
      slot = (slot + 1) & mask;
    slots_[slot] = entry;
  }
}

std::pair<std::size_t, bool> TextIndex::insert(std::string_view text) {
  // With 16 slots and 8 entries, (8 + 1) * 2 = 18 > 16, so the table grows to 32 first.
  if ((size() + 1) * 2 > slots_.size()) grow();
  const std::size_t hash = std::hash<std::string_view>{}(text);
  const std::size_t slot = probe(text, hash);
  if (slots_[slot].number != 0) return {slots_[slot].number - 1, false};
  spans_.emplace_back(buffer_.size(), text.size());
  // number is the new index plus one, so zero marks an empty slot; the offset is taken before the
  // text is appended.
  slots_[slot] = Slot{hash, buffer_.size(), text.size(), spans_.size()};
  buffer_ += text;
  return {spans_.size() - 1, true};
}

std::optional<std::size_t> TextIndex::find(std::string_view text) const {
  // Before the first insert there are no slots, and probe's mask would wrap.
  if (slots_.empty()) return std::nullopt;
  const std::size_t slot = probe(text, std::hash<std::string_view>{}(text));
  if (slots_[slot].number == 0) return std::nullopt;
  return slots_[slot].number - 1;
}

}  // namespace korvel::support
