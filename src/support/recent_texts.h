// recent_texts.h: RecentTexts<V, N>, the last N texts one thread looked up in a shared
// TextCache, with their values: a repeated text is answered without the shared cache's lock
// or a change of its reference counts. Entries are replaced in turn; each keeps its value
// alive beyond the shared cache's own bound. Meant to be thread_local. Nothing here fails.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace korvel::support {

template <typename V, std::size_t N>
class RecentTexts {
 public:
  // The value remembered for `text`, or null.
  const std::shared_ptr<const V>* find(std::string_view text) const {
    for (const Entry& entry : entries_) {
      if (entry.value != nullptr && entry.text == text) return &entry.value;
    }
    return nullptr;
  }

  // find(), counting the lookup: `uses` becomes the number of times the entry was found
  // since it was remembered. The value may be replaced in place.
  std::shared_ptr<const V>* find_counted(std::string_view text, std::uint32_t& uses) {
    for (Entry& entry : entries_) {
      if (entry.value != nullptr && entry.text == text) {
        uses = ++entry.uses;
        return &entry.value;
      }
    }
    return nullptr;
  }

  // Remembers `value` for `text` in place of the oldest entry.
  void remember(std::string_view text, std::shared_ptr<const V> value) {
    Entry& slot = entries_[next_];
    next_ = (next_ + 1) % N;
    slot.text.assign(text);
    slot.value = std::move(value);
    slot.uses = 0;
  }

 private:
  struct Entry {
    std::string text;
    std::shared_ptr<const V> value;
    std::uint32_t uses = 0;
  };
  std::array<Entry, N> entries_;
  std::size_t next_ = 0;  // the entry to replace next
};

}  // namespace korvel::support
