#pragma once

#include <string>
#include <system_error>
#include <utility>
#include <variant>

namespace tessaly {

// The one error type of the program: a message the faces show verbatim
// ("[!] Execution Failed: ...", {"error": ...}, a -32603 reply) and, for
// operating-system errors, a detailed diagnostic for the top-level
// "Error: " line.
struct Error {
  std::string message;
  std::string diagnostic;  // empty: same as message
  std::error_code code{};  // the system's error, for operating-system errors

  const std::string& describe() const { return diagnostic.empty() ? message : diagnostic; }
};

// An operating-system error: the message is the system's text, the
// diagnostic adds the error kind and the system error code.
Error os_error(const std::error_code& code);

// A value or an Error. Callers check ok() and return early.
template <typename T>
class [[nodiscard]] Result {
 public:
  // Taken by reference, so that a value moved in is moved once.
  Result(const T& value) : state_(std::in_place_index<0>, value) {}
  Result(T&& value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

// Success or an Error, for operations without a value.
using Status = Result<std::monostate>;

inline Status ok_status() { return Status(std::monostate{}); }

}  // namespace tessaly
