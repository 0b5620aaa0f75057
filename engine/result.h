// A value, or the error that kept it from being made: what the engine's
// calls that can fail return. It does what std::expected does, as far as
// the engine needs, since the fuzz build (clang with libstdc++ 12) has no
// std::expected.
//
//   Result<InputFile, int> Open(...) { ...; if (fd < 0) return Failure{errno}; return InputFile(fd); }
//   if (const auto file = Open(path)) Use(*file); else Report(file.error());
#pragma once

#include <cstdlib>
#include <optional>
#include <utility>

namespace quorvel {

// The error of a failed Result, as it is returned.
template <typename E>
struct Failure {
  E error;
};
template <typename E>
Failure(E) -> Failure<E>;

template <typename T, typename E>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(Failure<E> failure) : error_(std::move(failure.error)) {}

  bool has_value() const { return value_.has_value(); }
  explicit operator bool() const { return has_value(); }

  // The value; only of a Result that has one.
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  // The value; a Result without one ends the program (for callers that know
  // it has one, such as tests).
  const T& value() const {
    if (!value_) std::abort();
    return *value_;
  }
  template <typename U>
  T value_or(U&& otherwise) const {
    return value_ ? *value_ : static_cast<T>(std::forward<U>(otherwise));
  }

  // The error; only of a Result without a value.
  const E& error() const { return error_; }

 private:
  std::optional<T> value_;
  E error_{};
};

}  // namespace quorvel
