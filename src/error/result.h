// result.h: Result<T>, the value-or-Error that every fallible operation returns.
// A Result holds either a T or an Error (kept on the heap, so a successful Result costs one
// pointer beyond its T). The propagation macros below return the error to the caller.
#pragma once

#include <cassert>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "error/error.h"

namespace korvel {

template <typename T>
class [[nodiscard]] Result {
 public:
  // Implicit from anything a T can be built from, so `return value;` works.
  template <typename U = T>
  requires std::is_constructible_v<T, U&&> &&(!std::is_same_v<std::remove_cvref_t<U>, Result>)&&(
      !std::is_same_v<std::remove_cvref_t<U>, Error>)Result(U&& value)
      : has_value_(true) {
    new (&value_) T(std::forward<U>(value));
  }
  Result(Error error) : error_(new Error(std::move(error))) {}

  // A moved-from Result holds neither a value nor an error; it may only be destroyed or
  // assigned to.
  Result(Result&& other) noexcept
      : error_(std::exchange(other.error_, nullptr)), has_value_(other.has_value_) {
    if (has_value_) new (&value_) T(std::move(other.value_));
  }
  Result(const Result& other)
      : error_(other.error_ ? new Error(*other.error_) : nullptr), has_value_(other.has_value_) {
    if (has_value_) new (&value_) T(other.value_);
  }
  Result& operator=(Result other) noexcept {
    if (this != &other) {
      this->~Result();
      new (this) Result(std::move(other));
    }
    return *this;
  }
  ~Result() {
    if (has_value_) value_.~T();
    delete error_;
  }

  bool ok() const { return has_value_; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return value_;
  }
  const T& value() const& {
    assert(ok());
    return value_;
  }
  T&& value() && {
    assert(ok());
    return std::move(value_);
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const Error& error() const {
    assert(error_ != nullptr);
    return *error_;
  }
  // Moves the error out; the Result must not be used afterwards.
  Error take_error() && {
    assert(error_ != nullptr);
    return std::move(*error_);
  }

 private:
  union {
    T value_;  // constructed exactly when has_value_
  };
  Error* error_ = nullptr;  // owned; set when the Result holds an error
  bool has_value_ = false;
};

// Result<void>: success, or an Error.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::make_unique<Error>(std::move(error))) {}
  Result(const Result& other)
      : error_(other.error_ ? std::make_unique<Error>(*other.error_) : nullptr) {}
  Result(Result&&) noexcept = default;
  Result& operator=(Result&&) noexcept = default;

  bool ok() const { return error_ == nullptr; }
  explicit operator bool() const { return ok(); }
  const Error& error() const {
    assert(!ok());
    return *error_;
  }
  Error take_error() && {
    assert(!ok());
    return std::move(*error_);
  }

 private:
  std::unique_ptr<Error> error_;
};

using Status = Result<void>;

}  // namespace korvel

#define KORVEL_CONCAT_INNER(a, b) a##b
#define KORVEL_CONCAT(a, b) KORVEL_CONCAT_INNER(a, b)

// Evaluates `expr` (a Result); on failure returns its Error from the enclosing function.
#define RETURN_IF_ERROR(expr)                                                \
  do {                                                                       \
    auto korvel_status_ = (expr);                                            \
    if (!korvel_status_.ok()) return std::move(korvel_status_).take_error(); \
  } while (false)

// Evaluates `expr` (a Result<T>); on success moves its value into `lhs` (a declaration or
// an lvalue), on failure returns its Error from the enclosing function.
#define ASSIGN_OR_RETURN(lhs, expr) \
  KORVEL_ASSIGN_OR_RETURN_IMPL(KORVEL_CONCAT(korvel_result_, __LINE__), lhs, expr)
#define KORVEL_ASSIGN_OR_RETURN_IMPL(tmp, lhs, expr) \
  auto tmp = (expr);                                 \
  if (!tmp.ok()) return std::move(tmp).take_error(); \
  lhs = std::move(tmp).value()
