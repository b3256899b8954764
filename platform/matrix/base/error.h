// Failures of the Matrix library as values, one family for every layer: what went wrong (kind), the
// homeserver's error code and text when it answered with one, the hints a caller acts on (retry
// delay, soft logout), and the causes a failure was explained by on its way up (context()).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
  std::vector<std::string> causes;  // the texts this failure explains, outermost first

  // "M_FORBIDDEN: You are not allowed" for matrix errors, else the message; then ": cause" for each
  // cause.
  [[nodiscard]] std::string text() const;
  // The same failure told by its caller: `outer` becomes the message and the old text the first cause.
  [[nodiscard]] Error context(std::string outer) const;
  [[nodiscard]] bool is(std::string_view code) const { return kind == ErrorKind::matrix && errcode == code; }
  bool operator==(const Error&) const = default;
};

template <typename T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

// The failure of `r`, passed on by a function of another result type (r holds an error).
template <typename T>
std::unexpected<Error> err(const Result<T>& r) {
  return std::unexpected(r.error());
}

inline std::unexpected<Error> fail(ErrorKind kind, std::string message) {
  return std::unexpected(Error{kind, std::move(message), {}, 0, {}, false});
}

// A failure of encryption or decryption (kind crypto).
inline Error crypto_error(std::string message) {
  Error e;
  e.kind = ErrorKind::crypto;
  e.message = std::move(message);
  return e;
}

std::string_view kind_name(ErrorKind kind);

namespace crypto {
// The encryption layer fails with kind crypto.
inline std::unexpected<Error> fail(std::string message) { return std::unexpected(crypto_error(std::move(message))); }
}  // namespace crypto

}  // namespace mx
