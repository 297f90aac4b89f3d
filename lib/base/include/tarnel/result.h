#pragma once
// Failures are values: every fallible operation returns a Result holding either its value or its error.

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace tarnel {

/// Wraps an error so that it converts into any Result with a compatible error type.
template <class E>
struct Failure {
  E error;
};

template <class E>
Failure<std::decay_t<E>> fail(E&& error) {
  return {std::forward<E>(error)};
}
inline Failure<std::string> fail(const char* message) { return {std::string(message)}; }

/// Either a value of type T or an error of type E (a message text by default).
template <class T, class E = std::string>
class [[nodiscard]] Result {
 public:
  Result(const T& value) : state_(std::in_place_index<0>, value) {}
  Result(T&& value) : state_(std::in_place_index<0>, std::move(value)) {}
  template <class E2, class = std::enable_if_t<std::is_constructible_v<E, E2&&>>>
  Result(Failure<E2>&& failure) : state_(std::in_place_index<1>, std::move(failure.error)) {}
  template <class E2, class = std::enable_if_t<std::is_constructible_v<E, const E2&>>>
  Result(const Failure<E2>& failure) : state_(std::in_place_index<1>, failure.error) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  E& error() & { return std::get<1>(state_); }
  const E& error() const& { return std::get<1>(state_); }
  E&& error() && { return std::get<1>(std::move(state_)); }

  /// Hands the error on to a Result of another value type.
  Failure<E> take_failure() { return {std::get<1>(std::move(state_))}; }

 private:
  std::variant<T, E> state_;
};

/// The result of an operation that yields nothing on success.
template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  template <class E2, class = std::enable_if_t<std::is_constructible_v<E, E2&&>>>
  Result(Failure<E2>&& failure) : error_(std::move(failure.error)) {}
  template <class E2, class = std::enable_if_t<std::is_constructible_v<E, const E2&>>>
  Result(const Failure<E2>& failure) : error_(failure.error) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }

  E& error() & { return *error_; }
  const E& error() const& { return *error_; }
  E&& error() && { return std::move(*error_); }
  Failure<E> take_failure() { return {std::move(*error_)}; }

 private:
  std::optional<E> error_;
};

using Status = Result<void>;

}  // namespace tarnel
