// value.h: Value, the one dynamic value: null, boolean, decimal, string, datetime, array or
// object. Values are immutable; strings, arrays and objects live in shared, atomically
// reference-counted storage, so copying a Value is a pointer copy (never a content copy) and
// values may be read from several threads at once. Nothing here fails: accessors answer
// "nothing" (nullopt / nullptr) for a variant that does not apply.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "error/result.h"
#include "value/datetime.h"
#include "value/decimal.h"

namespace korvel {

class Value;
using ObjectEntry = std::pair<std::string, Value>;
// Entries sorted by key bytes, at most one entry per key.
using ObjectMap = std::vector<ObjectEntry>;
using ValueList = std::vector<Value>;
class ObjectEntries;

namespace detail {
struct StringRep;
struct ContainerRep;
struct ArrayRep;
struct ObjectRep;
struct ValueAccess;
}  // namespace detail

class Value {
 public:
  enum class Kind : std::uint8_t {
    Null,      // no value
    Bool,      // true or false
    Decimal,   // the only number
    String,    // immutable UTF-8 text
    DateTime,  // a UTC instant
    Array,     // an immutable list of values
    Object,    // an immutable map ordered by key bytes
  };

  Value() noexcept = default;
  // Integers become decimals of scale 0. Other arithmetic types and pointers do not convert.
  Value(std::int32_t n) noexcept
      : Value(Decimal::from_int(n)) {}  // NOLINT(google-explicit-constructor)
  Value(std::int64_t n) noexcept
      : Value(Decimal::from_int(n)) {}  // NOLINT(google-explicit-constructor)
  Value(bool) = delete;
  Value(double) = delete;
  template <typename T>
  Value(T*) = delete;

  static Value null() noexcept { return Value(); }
  static Value boolean(bool b) noexcept;
  static Value decimal(const Decimal& d) noexcept { return Value(d); }
  static Value integer(std::int64_t n) noexcept { return Value(Decimal::from_int(n)); }
  // A count, position or size: a decimal of scale 0.
  static Value from_unsigned(std::uint64_t n) noexcept { return Value(Decimal::from_uint(n)); }
  // Copies the text (texts of up to 16 bytes are kept inline, without an allocation).
  static Value string(std::string_view text);
  static Value string(std::string&& text);
  static Value string(const std::string& text) { return string(std::string_view(text)); }
  static Value string(const char* text) { return string(std::string_view(text)); }
  // The text of `a` followed by `b`, built in place (one allocation, one copy).
  static Value string_concat(std::string_view a, std::string_view b);
  static Value datetime(const DateTime& t) noexcept;
  static Value array(ValueList items);
  static Value empty_array() noexcept;
  // Precondition (asserted): entries sorted by key bytes, keys unique.
  static Value object(ObjectMap sorted_unique_entries);
  // Entries in any order; of repeated keys the later entry wins.
  static Value object_from_entries(ObjectMap entries);
  // The same two from a range whose entries are moved out (left moved-from), so a caller
  // that reuses its list pays one allocation per object. The unsorted form reorders the
  // range in place first.
  static Value object_moving(std::span<ObjectEntry> sorted_unique_entries);
  static Value object_moving_unsorted(std::span<ObjectEntry> entries);
  static Value empty_object() noexcept;

  Value(const Value& other) noexcept : payload_(other.payload_), meta_(other.meta_) {
    if (meta_.heap) retain();
  }
  Value(Value&& other) noexcept : payload_(other.payload_), meta_(other.meta_) {
    other.meta_.kind = Kind::Null;
    other.meta_.heap = false;
  }
  Value& operator=(const Value& other) noexcept {
    Value copy(other);
    swap(copy);
    return *this;
  }
  Value& operator=(Value&& other) noexcept {
    Value moved(std::move(other));
    swap(moved);
    return *this;
  }
  ~Value() {
    if (meta_.heap) release();
  }
  void swap(Value& other) noexcept {
    std::swap(payload_, other.payload_);
    std::swap(meta_, other.meta_);
  }

  Kind kind() const noexcept { return meta_.kind; }
  bool is_null() const noexcept { return meta_.kind == Kind::Null; }
  bool is_bool() const noexcept { return meta_.kind == Kind::Bool; }
  bool is_decimal() const noexcept { return meta_.kind == Kind::Decimal; }
  bool is_string() const noexcept { return meta_.kind == Kind::String; }
  bool is_datetime() const noexcept { return meta_.kind == Kind::DateTime; }
  bool is_array() const noexcept { return meta_.kind == Kind::Array; }
  bool is_object() const noexcept { return meta_.kind == Kind::Object; }

  // Each gives the content of its own variant, nothing for any other.
  std::optional<bool> as_bool() const noexcept;
  const Decimal* as_decimal() const noexcept;
  const DateTime* as_datetime() const noexcept;
  // Strings of up to 21 bytes are stored inside the Value itself (like a std::string's
  // short-string buffer): the view is valid while this Value object lives unchanged and
  // unmoved; keep a copy of the Value, not the view, when the Value may move.
  std::optional<std::string_view> as_str() const noexcept {
    if (meta_.kind != Kind::String) return std::nullopt;
    if (!meta_.heap) return std::string_view(inline_text(), meta_.small_size);
    return shared_text();
  }
  const ValueList* as_array() const noexcept;
  const ObjectEntries* as_object() const noexcept;

  // "null", "boolean", "decimal", "string", "datetime", "array" or "object".
  std::string_view type_name() const noexcept;
  static std::string_view kind_name(Kind kind) noexcept;

  // Truthiness: false for null, false, any zero, "", [] and {}; true otherwise.
  bool is_truthy() const noexcept;
  bool to_bool() const noexcept { return is_truthy(); }
  // true -> 1, false -> 0, a decimal itself, a string read by the decimal text reader;
  // nothing for anything else or a string that does not read.
  std::optional<Decimal> to_decimal() const;

  // The text form: "null", "true"/"false", the decimal or datetime text, a string's own text
  // (unquoted), or the compact JSON of an array or object. Within a run, writing an array or
  // object stops once the run's limits have passed (the text is cut short and the run's
  // next check fails); the checked forms return that Timeout or Memory error instead.
  std::string to_string_value() const;
  void append_text(std::string& out) const;
  Result<std::string> to_string_checked() const;
  Status append_text_checked(std::string& out) const;

  // On an object: the entry under `key` (binary search). On an array: `key` read as an
  // unsigned decimal integer (digits, optional leading '+') gives that position. Null when
  // there is nothing.
  const Value* get(std::string_view key) const noexcept;
  // The element at zero-based position `i` of an array; null past the end or for non-arrays.
  const Value* get_index(std::size_t i) const noexcept;
  // UTF-8 bytes of a string, elements of an array, entries of an object; nothing otherwise.
  std::optional<std::uint64_t> len() const noexcept;

  // Same variant and equal content: decimals numerically (1.5 == 1.50, 0 == -0), strings by
  // bytes, datetimes by instant, arrays element-wise, objects by keys and values. Values
  // that share their storage are equal at once. Within a run the walk stops once the run's
  // limits have passed, answering false (the run's next check fails); values_equal below
  // returns that error instead.
  friend bool operator==(const Value& a, const Value& b);

 private:
  friend struct detail::ValueAccess;  // the storage code in value.cc
  friend class ObjectBuilder;

  explicit Value(const Decimal& d) noexcept : payload_(d) { meta_.kind = Kind::Decimal; }

  void retain() const noexcept;
  void release() noexcept;
  std::string_view shared_text() const noexcept;  // the text of a string held in a block

  // A string of up to kInlineString bytes is held in the Value's first bytes: over the
  // payload and the tail after it, up to the kind.
  static constexpr std::size_t kInlineString = 21;
  char* inline_text() noexcept { return reinterpret_cast<char*>(this); }
  const char* inline_text() const noexcept { return reinterpret_cast<const char*>(this); }

  union Payload {
    Payload() noexcept : pointer(nullptr) {}
    explicit Payload(const Decimal& d) noexcept : decimal(d) {}
    explicit Payload(const DateTime& t) noexcept : datetime(t) {}
    bool boolean;
    Decimal decimal;
    DateTime datetime;
    detail::StringRep* string;
    detail::ArrayRep* array;
    detail::ObjectRep* object;
    void* pointer;
  };

  // Everything but the payload, in one word, so that a copy or swap moves two words.
  struct Meta {
    // The rest of an inline string's bytes; zero otherwise.
    std::array<unsigned char, kInlineString - sizeof(Payload)> tail{};
    Kind kind = Kind::Null;
    bool heap = false;            // payload_ holds a counted reference (string, array, object)
    std::uint8_t small_size = 0;  // length of an inline string
  };

  Payload payload_;
  Meta meta_;
};

static_assert(sizeof(Value) <= 24, "Value must stay small");

// The entries of an object, sorted by key bytes with unique keys: a read-only view that
// lives at the head of the object's block, the entries following it in the same
// allocation. It is reached through Value::as_object() and never copied.
class ObjectEntries {
 public:
  constexpr ObjectEntries() noexcept = default;  // no entries
  ObjectEntries(const ObjectEntries&) = delete;
  ObjectEntries& operator=(const ObjectEntries&) = delete;

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  const ObjectEntry* data() const noexcept {
    return reinterpret_cast<const ObjectEntry*>(this + 1);
  }
  const ObjectEntry* begin() const noexcept { return data(); }
  const ObjectEntry* end() const noexcept { return data() + size_; }
  const ObjectEntry& operator[](std::size_t i) const noexcept { return data()[i]; }
  const ObjectEntry& front() const noexcept { return data()[0]; }
  const ObjectEntry& back() const noexcept { return data()[size_ - 1]; }
  operator std::span<const ObjectEntry>() const noexcept {  // NOLINT(google-explicit-constructor)
    return {data(), size_};
  }

 private:
  friend class ObjectBuilder;

  std::size_t size_ = 0;
};

static_assert(sizeof(ObjectEntries) % alignof(ObjectEntry) == 0,
              "entries follow the view without padding");

// Builds an object in one block of exactly `count` entries, added in key order with each
// key once; finish() gives the object. A builder dropped before it finishes frees the
// block and the entries added so far.
class ObjectBuilder {
 public:
  explicit ObjectBuilder(std::size_t count);
  ObjectBuilder(const ObjectBuilder&) = delete;
  ObjectBuilder& operator=(const ObjectBuilder&) = delete;
  ~ObjectBuilder();

  // Precondition: fewer than `count` entries so far, and `key` after the previous key.
  template <typename Key>
  void add(Key&& key, Value&& value) {
    new (slots_ + added_)
        ObjectEntry(std::piecewise_construct, std::forward_as_tuple(std::forward<Key>(key)),
                    std::forward_as_tuple(std::move(value)));
    ++added_;
  }
  void add(ObjectEntry&& entry) {
    new (slots_ + added_) ObjectEntry(std::move(entry));
    ++added_;
  }
  void add(const ObjectEntry& entry) {
    new (slots_ + added_) ObjectEntry(entry);
    ++added_;
  }

  std::size_t size() const noexcept { return added_; }

  // The object. Precondition (asserted): all `count` entries added.
  Value finish();

 private:
  void abandon() noexcept;

  detail::ObjectRep* rep_ = nullptr;  // null for an empty object
  ObjectEntry* slots_ = nullptr;
  std::size_t added_ = 0;
  std::size_t count_ = 0;
};

// Equality as operator==, or the run's Timeout or Memory error when its limits end the walk.
Result<bool> values_equal(const Value& a, const Value& b);

// Sorts entries by key bytes and keeps, of repeated keys, the later entry (in input order).
void normalize_entries(ObjectMap& entries);

// The value order of every sort: negative, zero or positive. Null first; booleans, decimals,
// strings (bytes) and datetimes in their natural order; anything else (arrays, objects,
// mixed variants) by comparing text forms byte-wise. Not a strict weak order across
// variants: sort only with sort_stable (value/sort.h), never std::sort.
int compare_values(const Value& a, const Value& b);
inline int compare_values_pub(const Value& a, const Value& b) {
  return compare_values(a, b);
}

}  // namespace korvel
