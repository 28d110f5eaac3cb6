// builtins.cc: the registry, built from the family tables and searched by binary search.
#include "builtins/builtins.h"

#include <algorithm>
#include <cassert>
#include <vector>

namespace korvel::builtins {
namespace {

// The family tables that make up the registry. A new family adds its table here.
constexpr std::span<const BuiltinEntry> (*kFamilies[])() = {
    types_table,   utils_table, math_table,        objects_table,
    strings_table, regex_table, collections_table, datetime_table};

// Shorter names first, then byte order: most comparisons stop at the length.
bool entry_less(std::string_view a, std::string_view b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

std::vector<BuiltinEntry> build_registry() {
  std::vector<BuiltinEntry> entries;
  for (auto family : kFamilies) {
    auto table = family();
    entries.insert(entries.end(), table.begin(), table.end());
  }
  std::sort(entries.begin(), entries.end(), [](const BuiltinEntry& a, const BuiltinEntry& b) {
    return entry_less(a.name, b.name);
  });
  assert(std::adjacent_find(entries.begin(), entries.end(),
                            [](const BuiltinEntry& a, const BuiltinEntry& b) {
                              return a.name == b.name;
                            }) == entries.end());
  return entries;
}

}  // namespace

std::span<const BuiltinEntry> registry() {
  static const std::vector<BuiltinEntry> entries = build_registry();  // thread-safe init
  return entries;
}

const BuiltinEntry* find_builtin(std::string_view name) {
  const std::span<const BuiltinEntry> entries = registry();
  auto found = std::lower_bound(
      entries.begin(), entries.end(), name,
      [](const BuiltinEntry& entry, std::string_view key) { return entry_less(entry.name, key); });
  return found != entries.end() && found->name == name ? &*found : nullptr;
}

}  // namespace korvel::builtins
