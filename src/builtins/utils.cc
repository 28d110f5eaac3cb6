// utils.cc: the utility builtins: equals, uuid, hash, clone, coalesce, defaultTo.
// Only the argument rules fail; uuid and hash are pure functions of their inputs (uuid of
// the context's causation id and now), so they give the same text on every call.
#include <array>
#include <cstdint>
#include <string>

#include "builtins/args.h"
#include "builtins/builtins.h"
#include "support/chacha.h"
#include "support/pcg32.h"
#include "support/seahash.h"
#include "support/uuid.h"
#include "value/json.h"

namespace korvel::builtins {
namespace {

// true when both arguments are equal as values (the test of `==`).
Result<Value> equals(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const Value& a, require_arg(call, 0));
  ASSIGN_OR_RETURN(const Value& b, require_arg(call, 1));
  ASSIGN_OR_RETURN(const bool equal, values_equal(a, b));
  return Value::boolean(equal);
}

// A version-7 UUID derived from the run's identity: SeaHash of the causation id and a 0xFF
// byte seeds a PCG32 key expansion, whose key drives a ChaCha8 keystream; the low byte of
// each of its first ten words gives the random bytes, and `now` gives the timestamp.
Result<Value> uuid(const BuiltinCall& call) {
  support::SeaHasher hasher;
  hasher.update(call.context.causation_id);
  hasher.update_byte(0xFF);
  const support::ChaChaKey key = support::pcg32_expand_seed(hasher.finish());
  support::ChaChaStream stream(key, /*stream=*/0, /*rounds=*/8);
  std::array<std::uint8_t, 10> random{};
  for (std::uint8_t& byte : random)
    byte = static_cast<std::uint8_t>(stream.next_u32() & 0xFF);
  const support::Uuid id = support::uuid_v7(call.context.now_utc.unix_millis(), random);
  return Value::string(id.to_string());
}

// The SeaHash of the argument's compact JSON text as 16 lowercase hexadecimal digits.
Result<Value> hash(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const Value& arg, require_arg(call, 0));
  std::string text;
  RETURN_IF_ERROR(json::write_value_checked(arg, text));
  std::uint64_t h = support::seahash(text);
  static constexpr char kDigits[] = "0123456789abcdef";
  char hex[16];
  for (int i = 15; i >= 0; --i, h >>= 4)
    hex[i] = kDigits[h & 0xF];
  return Value::string(std::string_view(hex, sizeof hex));
}

// The argument itself: values are immutable, so a copy is indistinguishable.
Result<Value> clone(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const Value& arg, require_arg(call, 0));
  return arg;
}

// The first argument that is not null, or null.
Result<Value> coalesce(const BuiltinCall& call) {
  for (const Value& arg : call.args) {
    if (!arg.is_null()) return arg;
  }
  return Value();
}

// The fallback when the value is null (only null), otherwise the value.
Result<Value> default_to(const BuiltinCall& call) {
  ASSIGN_OR_RETURN(const Value& value, require_arg(call, 0));
  ASSIGN_OR_RETURN(const Value& fallback, require_arg(call, 1));
  return value.is_null() ? fallback : value;
}

constexpr BuiltinEntry kUtilsTable[] = {
    {"equals", equals}, {"uuid", uuid},         {"hash", hash},
    {"clone", clone},   {"coalesce", coalesce}, {"defaultTo", default_to},
};

}  // namespace

std::span<const BuiltinEntry> utils_table() {
  return kUtilsTable;
}

}  // namespace korvel::builtins
