// value.cc: construction, reference counting, accessors, truthiness and text form of Value.
#include "value/value.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

#include "support/digits.h"
#include "value/block_memory.h"
#include "value/json.h"
#include "value/json_tape.h"
#include "value/limits.h"
#include "value/storage.h"

namespace korvel {
namespace detail {

// Goes through make_concat with an empty second part, so every string block is built, flagged and
// counted in one place.
StringRep* StringRep::make(std::string_view text) {
  return make_concat(text, {});
}

// Header and text share one allocation; allocate_block reports through `from_slab` where the
// memory came from, and that flag is kept so destroy hands the block back to the same source.
// `size` is set before count_new_block because bytes() reads it: counting earlier would charge
// only the header.
StringRep* StringRep::make_concat(std::string_view a, std::string_view b) {
  bool from_slab = false;
  void* memory = allocate_block(sizeof(StringRep) + a.size() + b.size(), from_slab);
  auto* rep = new (memory) StringRep();
  rep->from_slab = from_slab;
  rep->size = a.size() + b.size();
  // An empty view may carry a null data pointer, which memcpy must not receive even for zero
  // bytes, so each copy is skipped when its part is empty.
  if (!a.empty()) std::memcpy(rep->data(), a.data(), a.size());
  if (!b.empty()) std::memcpy(rep->data() + a.size(), b.data(), b.size());
  count_new_block(rep);
  return rep;
}

// The bytes are given back while `size` is still readable, and `from_slab` is saved before the
// destructor ends the object's lifetime.
void StringRep::destroy(StringRep* rep) noexcept {
  uncount_block(rep);
  const bool from_slab = rep->from_slab;
  rep->~StringRep();
  free_block(rep, from_slab);
}

namespace {

// Takes over a child's reference: when the child is the last holder of a container, the
// container joins the work list and the child forgets it, so the child's own destructor
// (run when its parent's list is freed) has nothing left to do.
void detach_child(Value& child, ContainerRep*& work) {
  // Strings and inline values are left alone: their own destructors run when the parent's entries
  // or items are destroyed.
  if (!ValueAccess::on_heap(child) || (!child.is_array() && !child.is_object())) return;
  ContainerRep* rep = ValueAccess::container(child);
  // Only the last holder puts the container on the work list through `next_dead`. Either way the
  // child's reference has been dropped, so the child must forget it or its destructor would drop
  // it a second time.
  if (drop_reference(rep->refs)) {
    rep->next_dead = work;
    work = rep;
  }
  ValueAccess::forget(child);
}

}  // namespace

// The entries are left unconstructed and the block is not counted here: ObjectBuilder::finish
// counts it once the entry count is known, since bytes() walks the entries.
ObjectRep* ObjectRep::allocate(std::size_t count) {
  bool from_slab = false;
  void* memory = allocate_block(sizeof(ObjectRep) + count * sizeof(ObjectEntry), from_slab);
  auto* rep = new (memory) ObjectRep();
  rep->from_slab = from_slab;
  assert(reinterpret_cast<char*>(rep->slots()) == static_cast<char*>(memory) + sizeof(ObjectRep));
  return rep;
}

// Destroys only the first `constructed` entries, so a partly filled builder can be freed. It gives
// back no bytes; destroy_containers does that before calling it.
void ObjectRep::destroy(ObjectRep* rep, std::size_t constructed) noexcept {
  ObjectEntry* entries = rep->slots();
  for (std::size_t i = 0; i < constructed; ++i)
    entries[i].~ObjectEntry();
  const bool from_slab = rep->from_slab;
  rep->~ObjectRep();
  free_block(rep, from_slab);
}

// A LIFO work list replaces recursion. For example, an array holding two single-owner arrays is
// popped first, its two children are pushed, and each is then popped in turn, so the C++ stack
// depth stays constant however deep the nesting goes.
void destroy_containers(ContainerRep* first) noexcept {
  ContainerRep* work = first;
  // Clears `first`'s link so the list ends after it.
  first->next_dead = nullptr;
  while (work != nullptr) {
    ContainerRep* rep = work;
    work = rep->next_dead;
    // The block is ours alone now; its children may be detached before it is freed.
    if (rep->is_object) {
      auto* object = static_cast<ObjectRep*>(rep);
      // Uncounted before any entry is destroyed, because an object's bytes() adds the heap text of
      // its keys.
      uncount_block(object);
      const std::size_t n = object->entries.size();
      ObjectEntry* entries = object->slots();
      for (std::size_t i = 0; i < n; ++i)
        detach_child(entries[i].second, work);
      // All n entries are destroyed. The detached values are now null, so their destructors
      // release nothing.
      ObjectRep::destroy(object, n);
    } else {
      auto* array = static_cast<ArrayRep*>(rep);
      uncount_block(array);
      for (Value& item : array->items)
        detach_child(item, work);
      // The flag is read before the destructor, for the same reason as in StringRep::destroy.
      const bool from_slab = array->from_slab;
      array->~ArrayRep();
      free_block(array, from_slab);
    }
  }
}

}  // namespace detail

namespace {

using detail::ArrayRep;
using detail::ObjectRep;
using detail::StringRep;

// Lists for the empty array and object, which hold no block.
constinit const ValueList kEmptyList{};
constinit const ObjectEntries kEmptyEntries{};

// The ordering that std::stable_sort uses in normalize_range.
bool key_less(const ObjectEntry& a, const ObjectEntry& b) {
  return a.first < b.first;
}

// Strictly increasing keys, so a repeated key such as "a","a" fails. It is used only by asserts,
// which is why it may go unused.
[[maybe_unused]] bool sorted_unique(std::span<const ObjectEntry> entries) {
  for (std::size_t i = 1; i < entries.size(); ++i) {
    if (!(entries[i - 1].first < entries[i].first)) return false;
  }
  return true;
}

// Texts at least this long are checked against the run's memory budget before a copy.
constexpr std::size_t kCheckedTextBytes = 4096;

// kind_name indexes this table by the Kind's numeric value, so the entries must stay in the enum's
// order.
constexpr std::string_view kKindNames[] = {
    "null",      // Null
    "boolean",   // Bool
    "decimal",   // Decimal
    "string",    // String
    "datetime",  // DateTime
    "array",     // Array
    "object",    // Object
};

}  // namespace

void Value::retain() const noexcept {
  switch (meta_.kind) {
    case Kind::String:
      payload_.string->refs.fetch_add(1, std::memory_order_relaxed);
      return;
    case Kind::Array:
      payload_.array->refs.fetch_add(1, std::memory_order_relaxed);
      return;
    case Kind::Object:
      payload_.object->refs.fetch_add(1, std::memory_order_relaxed);
      return;
    case Kind::Null:
    case Kind::Bool:
    case Kind::Decimal:
    case Kind::DateTime:
      return;
  }
}

void Value::release() noexcept {
  switch (meta_.kind) {
    case Kind::String:
      if (detail::drop_reference(payload_.string->refs)) {
        StringRep::destroy(payload_.string);
      }
      break;
    case Kind::Array:
    case Kind::Object: {
      detail::ContainerRep* rep = meta_.kind == Kind::Array
                                      ? static_cast<detail::ContainerRep*>(payload_.array)
                                      : static_cast<detail::ContainerRep*>(payload_.object);
      if (detail::drop_reference(rep->refs)) detail::destroy_containers(rep);
      break;
    }
    case Kind::Null:
    case Kind::Bool:
    case Kind::Decimal:
    case Kind::DateTime:
      break;
  }
  // After release the value is an inline null, so releasing it again does nothing.
  meta_.heap = false;
  meta_.kind = Kind::Null;
}

Value Value::boolean(bool b) noexcept {
  Value v;
  v.meta_.kind = Kind::Bool;
  v.payload_.boolean = b;
  return v;
}

Value Value::string(std::string_view text) {
  Value v;
  v.meta_.kind = Kind::String;
  static_assert(std::is_standard_layout_v<Value> &&
                    offsetof(Value, meta_) + offsetof(Meta, kind) >= kInlineString,
                "an inline string ends before the kind");
  // Texts up to kInlineString bytes live inside the Value itself; the static_assert above
  // guarantees they end before `kind`, so writing them cannot change the kind. Longer texts get a
  // counted StringRep.
  if (text.size() <= kInlineString) {
    if (!text.empty()) std::memcpy(v.inline_text(), text.data(), text.size());
    v.meta_.small_size = static_cast<std::uint8_t>(text.size());
  } else {
    v.payload_.string = StringRep::make(text);
    v.meta_.heap = true;
  }
  return v;
}

Value Value::string_concat(std::string_view a, std::string_view b) {
  // Here a is no longer than the total, so string(a) stores it inline; b is then written right
  // after it and the size is updated to cover both.
  if (a.size() + b.size() <= kInlineString) {
    Value v = string(a);
    if (!b.empty()) std::memcpy(v.inline_text() + a.size(), b.data(), b.size());
    v.meta_.small_size = static_cast<std::uint8_t>(a.size() + b.size());
    return v;
  }
  Value v;
  v.meta_.kind = Kind::String;
  v.payload_.string = StringRep::make_concat(a, b);
  v.meta_.heap = true;
  return v;
}

// The bytes are copied through the view; the moved-in string's buffer is not taken over.
Value Value::string(std::string&& text) {
  return string(std::string_view(text));
}

Value Value::datetime(const DateTime& t) noexcept {
  Value v;
  v.meta_.kind = Kind::DateTime;
  new (&v.payload_.datetime) DateTime(t);
  return v;
}

Value Value::array(ValueList items) {
  // An empty list yields the blockless empty array, which is what is_truthy and as_array expect of
  // kind Array without `heap`.
  if (items.empty()) return empty_array();
  Value v;
  bool from_slab = false;
  void* memory = detail::allocate_block(sizeof(ArrayRep), from_slab);
  v.payload_.array = new (memory) ArrayRep(std::move(items));
  v.payload_.array->from_slab = from_slab;
  // Counted after the items have been moved in, because ArrayRep::bytes() reads their capacity.
  detail::count_new_block(v.payload_.array);
  v.meta_.kind = Kind::Array;
  v.meta_.heap = true;
  return v;
}

Value Value::empty_array() noexcept {
  Value v;
  v.meta_.kind = Kind::Array;
  return v;
}

// The caller promises sorted, unique keys; only debug builds check this, through the assert in
// object_moving.
Value Value::object(ObjectMap sorted_unique_entries) {
  return object_moving(sorted_unique_entries);
}

Value Value::object_from_entries(ObjectMap entries) {
  return object_moving_unsorted(entries);
}

Value Value::object_moving(std::span<ObjectEntry> sorted_unique_entries) {
  assert(sorted_unique(sorted_unique_entries));
  ObjectBuilder builder(sorted_unique_entries.size());
  for (ObjectEntry& entry : sorted_unique_entries)
    builder.add(std::move(entry));
  return builder.finish();
}

Value Value::object_moving_unsorted(std::span<ObjectEntry> entries) {
  const std::size_t n = entries.size();
  constexpr std::size_t kSmall = 32;
  // A large set is sorted and deduplicated in place, and the kept prefix is then built as an
  // already sorted object.
  if (n > kSmall) {
    ObjectEntry* first = entries.data();
    ObjectEntry* end = detail::normalize_range(first, first + n);
    return object_moving({first, end});
  }
  // A record's few keys: their pointers are sorted, so each entry moves once, into the block.
  std::array<ObjectEntry*, kSmall> order;
  for (std::size_t i = 0; i < n; ++i)
    order[i] = &entries[i];
  return json::detail::object_of_entries(
      order.data(), n, [](const ObjectEntry* entry) { return std::string_view(entry->first); },
      [](ObjectBuilder& object, ObjectEntry* entry) { object.add(std::move(*entry)); });
}

Value Value::empty_object() noexcept {
  Value v;
  v.meta_.kind = Kind::Object;
  return v;
}

ObjectBuilder::ObjectBuilder(std::size_t count) : count_(count) {
  // With zero entries no block is allocated, and finish returns the blockless empty object.
  if (count == 0) return;
  rep_ = ObjectRep::allocate(count);
  slots_ = rep_->slots();
}

ObjectBuilder::~ObjectBuilder() {
  // Runs only when finish was never reached. The block was never counted, so freeing the added
  // entries and the block is all that remains.
  if (rep_ != nullptr) abandon();
}

void ObjectBuilder::abandon() noexcept {
  ObjectRep::destroy(rep_, added_);
  rep_ = nullptr;
}

Value ObjectBuilder::finish() {
  assert(added_ == count_);
  assert(sorted_unique({slots_, added_}));
  if (rep_ == nullptr) return Value::empty_object();
  // The size must be set before counting, because ObjectRep::bytes() sums over the entries.
  rep_->entries.size_ = added_;
  detail::count_new_block(rep_);
  Value v;
  v.payload_.object = rep_;
  v.meta_.kind = Value::Kind::Object;
  v.meta_.heap = true;
  // The Value owns the block from here on, so clearing rep_ keeps the destructor from freeing it.
  rep_ = nullptr;
  return v;
}

namespace detail {

ObjectEntry* normalize_range(ObjectEntry* first, ObjectEntry* last) {
  const std::size_t n = static_cast<std::size_t>(last - first);
  bool ordered = true;
  // A strictly increasing sequence is already both sorted and unique, so it is returned untouched.
  for (std::size_t i = 1; i < n && ordered; ++i)
    ordered = first[i - 1].first < first[i].first;
  if (ordered) return last;
  if (n <= 32) {
    // Fast path: insertion sort in place; stable, and no buffer for the few keys of a record.
    for (std::size_t i = 1; i < n; ++i) {
      // Only a strictly smaller key moves left, which keeps equal keys in their input order. For
      // example, b(1), a, b(2) becomes a, b(1), b(2).
      if (!(first[i].first < first[i - 1].first)) continue;
      ObjectEntry moving = std::move(first[i]);
      std::size_t j = i;
      for (; j > 0 && moving.first < first[j - 1].first; --j)
        first[j] = std::move(first[j - 1]);
      first[j] = std::move(moving);
    }
  } else {
    std::stable_sort(first, last, key_less);
  }
  // Of each run of equal keys keep the last (the later entry).
  std::size_t out = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Skips an entry whose successor has the same key, so the last entry of each run survives. In
    // the example above, b(2) is kept and the function returns first + 2.
    if (i + 1 < n && first[i].first == first[i + 1].first) continue;
    if (out != i) first[out] = std::move(first[i]);
    ++out;
  }
  return first + out;
}

}  // namespace detail

void normalize_entries(ObjectMap& entries) {
  ObjectEntry* first = entries.data();
  ObjectEntry* end = detail::normalize_range(first, first + entries.size());
  // Drops the moved-from tail past the new end.
  entries.erase(entries.begin() + (end - first), entries.end());
}

std::optional<bool> Value::as_bool() const noexcept {
  if (meta_.kind != Kind::Bool) return std::nullopt;
  return payload_.boolean;
}

const Decimal* Value::as_decimal() const noexcept {
  return meta_.kind == Kind::Decimal ? &payload_.decimal : nullptr;
}

const DateTime* Value::as_datetime() const noexcept {
  return meta_.kind == Kind::DateTime ? &payload_.datetime : nullptr;
}

// Assumes a heap string: it reads the block without checking `heap`.
std::string_view Value::shared_text() const noexcept {
  return payload_.string->view();
}

const ValueList* Value::as_array() const noexcept {
  if (meta_.kind != Kind::Array) return nullptr;
  // Empty arrays point at the shared kEmptyList, so callers always get a list to read.
  return meta_.heap ? &payload_.array->items : &kEmptyList;
}

const ObjectEntries* Value::as_object() const noexcept {
  if (meta_.kind != Kind::Object) return nullptr;
  return meta_.heap ? &payload_.object->entries : &kEmptyEntries;
}

std::string_view Value::kind_name(Kind kind) noexcept {
  return kKindNames[static_cast<std::size_t>(kind)];
}

std::string_view Value::type_name() const noexcept {
  return kind_name(meta_.kind);
}

bool Value::is_truthy() const noexcept {
  switch (meta_.kind) {
    case Kind::Null:
      return false;
    case Kind::Bool:
      return payload_.boolean;
    case Kind::Decimal:
      return !payload_.decimal.is_zero();
    case Kind::String:
      // A heap string is longer than the inline limit and so never empty. Only the inline empty
      // string, with small_size 0, is false.
      return meta_.heap || meta_.small_size > 0;
    case Kind::DateTime:
      return true;
    case Kind::Array:
    case Kind::Object:
      return meta_.heap;  // empty arrays and objects hold no block
  }
  return false;
}

std::optional<Decimal> Value::to_decimal() const {
  switch (meta_.kind) {
    case Kind::Bool:
      return Decimal::from_int(payload_.boolean ? 1 : 0);
    case Kind::Decimal:
      return payload_.decimal;
    case Kind::String: {
      Result<Decimal> parsed = Decimal::parse(*as_str());
      if (!parsed.ok()) return std::nullopt;
      return *parsed;
    }
    case Kind::Null:
    case Kind::DateTime:
    case Kind::Array:
    case Kind::Object:
      return std::nullopt;
  }
  return std::nullopt;
}

void Value::append_text(std::string& out) const {
  // The status is dropped. When the budget check refuses a long string, that text is simply not
  // appended.
  static_cast<void>(append_text_checked(out));
}

Status Value::append_text_checked(std::string& out) const {
  switch (meta_.kind) {
    case Kind::Null:
      out += "null";
      return {};
    case Kind::Bool:
      out += payload_.boolean ? "true" : "false";
      return {};
    case Kind::Decimal:
      payload_.decimal.append_to(out);
      return {};
    case Kind::String: {
      const std::string_view text = *as_str();
      // A long text is checked against the budget before it is copied.
      if (text.size() >= kCheckedTextBytes)
        RETURN_IF_ERROR(check_run_memory(out.size() + text.size()));
      out += text;
      return {};
    }
    case Kind::DateTime:
      payload_.datetime.append_to(out);
      return {};
    case Kind::Array:
    case Kind::Object:
      // Arrays and objects are written as JSON, with their own checks along the way.
      return json::write_value_checked(*this, out);
  }
  return {};
}

std::string Value::to_string_value() const {
  std::string out;
  append_text(out);
  return out;
}

Result<std::string> Value::to_string_checked() const {
  std::string out;
  RETURN_IF_ERROR(append_text_checked(out));
  return out;
}

const Value* Value::get(std::string_view key) const noexcept {
  if (meta_.kind == Kind::Object) {
    // Object keys are kept sorted, so lookup is a binary search by key bytes. A missing key gives
    // null.
    const ObjectEntries& entries = *as_object();
    auto it = std::lower_bound(
        entries.begin(), entries.end(), key,
        [](const ObjectEntry& entry, std::string_view k) { return entry.first < k; });
    if (it == entries.end() || it->first != key) return nullptr;
    return &it->second;
  }
  if (meta_.kind == Kind::Array) {
    // For an array the key is read as an index: "2" on a three-item array gives the third item,
    // and a key that does not read as a number gives null.
    std::optional<std::uint64_t> position = support::read_unsigned(key);
    if (!position) return nullptr;
    return get_index(*position);
  }
  return nullptr;
}

const Value* Value::get_index(std::size_t i) const noexcept {
  if (meta_.kind != Kind::Array) return nullptr;
  const ValueList& items = *as_array();
  return i < items.size() ? &items[i] : nullptr;
}

std::optional<std::uint64_t> Value::len() const noexcept {
  switch (meta_.kind) {
    case Kind::String:
      // A string's length counts bytes, not characters.
      return as_str()->size();
    case Kind::Array:
      return as_array()->size();
    case Kind::Object:
      return as_object()->size();
    case Kind::Null:
    case Kind::Bool:
    case Kind::Decimal:
    case Kind::DateTime:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace korvel
