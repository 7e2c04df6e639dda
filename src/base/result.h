// Result<T>: a value or one error text. Errors travel as values inside the
// back end and become the single rejection string at the page's edge.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace hmr::base {

struct Error {
  std::string text;
};

// Empty value for operations that only succeed or fail.
struct Unit {};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const { return std::get<1>(state_).text; }
  Error take_error() && { return std::get<1>(std::move(state_)); }
  Error take_error() const& { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

using Status = Result<Unit>;

inline Status ok_status() { return Unit{}; }

}  // namespace hmr::base

// Every floor answers in results, so they are named at the root as well.
namespace hmr {
using base::Error;
using base::ok_status;
using base::Result;
using base::Status;
using base::Unit;
}  // namespace hmr
