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
    requires std::is_constructible_v<T, U&&> &&
             (!std::is_same_v<std::remove_cvref_t<U>, Result>) &&
             (!std::is_same_v<std::remove_cvref_t<U>, Error>)
  Result(U&& value) : error_(nullptr) {
    new (&value_) T(std::forward<U>(value));
  }
  Result(Error error) : error_(new Error(std::move(error))) {}

  Result(Result&& other) noexcept : error_(std::exchange(other.error_, nullptr)) {
    if (!error_) new (&value_) T(std::move(other.value_));
  }
  Result(const Result& other) : error_(other.error_ ? new Error(*other.error_) : nullptr) {
    if (!error_) new (&value_) T(other.value_);
  }
  Result& operator=(Result other) noexcept {
    this->~Result();
    new (this) Result(std::move(other));
    return *this;
  }
  ~Result() {
    if (error_) {
      delete error_;
    } else {
      value_.~T();
    }
  }

  bool ok() const { return error_ == nullptr; }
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
    assert(!ok());
    return *error_;
  }
  // Moves the error out; the Result must not be used afterwards.
  Error take_error() && {
    assert(!ok());
    return std::move(*error_);
  }

 private:
  union {
    T value_;
  };
  Error* error_;  // owned; null on success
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
#define RETURN_IF_ERROR(expr)                                     \
  do {                                                            \
    auto korvel_status_ = (expr);                                 \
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
