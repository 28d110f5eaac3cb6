// text_index.h: TextIndex, a hash index that numbers distinct texts 0, 1, 2, ... in the
// order they are first inserted. Open addressing over a power-of-two table; the texts are
// copied into one buffer, so an index of many short texts costs a few flat arrays rather
// than a node per text. Used to group, join and de-duplicate elements by text in one pass.
// Not thread-safe; nothing here fails beyond allocation.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvel::support {

class TextIndex {
 public:
  TextIndex() = default;

  // The number of `text` and whether this call added it.
  std::pair<std::size_t, bool> insert(std::string_view text);

  // The number of `text`, or nothing when it was never inserted.
  std::optional<std::size_t> find(std::string_view text) const;

  // How many distinct texts the index holds.
  std::size_t size() const { return spans_.size(); }

  // The text numbered `n` (< size()); the view is valid until the next insert.
  std::string_view text(std::size_t n) const {
    return std::string_view(buffer_).substr(spans_[n].first, spans_[n].second);
  }

 private:
  // A table slot: the hash of its text (compared before the text), the text's place in
  // the buffer, and the text's number + 1, or 0 when the slot is empty. A probe reads the
  // slot and, when the hashes agree, the text.
  struct Slot {
    std::size_t hash = 0;
    std::size_t offset = 0;
    std::size_t length = 0;
    std::size_t number = 0;
  };

  // The slot of `text` or the empty slot where it belongs.
  std::size_t probe(std::string_view text, std::size_t hash) const;
  void grow();

  std::string buffer_;                                      // every text, back to back
  std::vector<std::pair<std::size_t, std::size_t>> spans_;  // offset and length by number
  std::vector<Slot> slots_;
};

}  // namespace korvel::support
