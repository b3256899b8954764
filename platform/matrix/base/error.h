// Failures of the Matrix library as values: what went wrong (kind), the homeserver's error code and
// text when it answered with one, and the hints a caller acts on (retry delay, soft logout).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace mx {

enum class ErrorKind {
  network,    // connection refused, reset, DNS, TLS
  timeout,    // the request's own time-out passed
  cancelled,  // the caller cancelled the operation
  matrix,     // the homeserver answered with a Matrix error body ("errcode")
  http,       // the homeserver answered with an error status and no Matrix error body
  parse,      // a body or value did not have the expected form
  store,      // a local SQLite store failed
  invalid,    // the caller passed an invalid argument (malformed id, missing session)
  crypto,     // encryption or decryption failed
};

struct Error {
  ErrorKind kind = ErrorKind::invalid;
  std::string message;               // human-readable text (the homeserver's "error" for matrix errors)
  std::string errcode;               // "M_FORBIDDEN", ... ; empty unless kind == matrix
  int http_status = 0;               // 0 when no HTTP response was received
  std::optional<std::int64_t> retry_after_ms;
  bool soft_logout = false;
  std::string details;  // the whole JSON body of a Matrix error (interactive-auth flows live there)

  // "M_FORBIDDEN: You are not allowed" for matrix errors, else the message.
  [[nodiscard]] std::string text() const;
  [[nodiscard]] bool is(std::string_view code) const { return kind == ErrorKind::matrix && errcode == code; }
  bool operator==(const Error&) const = default;
};

template <typename T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(ErrorKind kind, std::string message) {
  return std::unexpected(Error{kind, std::move(message), {}, 0, {}, false});
}

std::string_view kind_name(ErrorKind kind);

}  // namespace mx
