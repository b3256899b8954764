// Failures of the LiveKit media layer as values: a text of ours and, when the library gave one,
// the library's own error as its cause.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace lk {

struct Error {
  std::string text;
  std::string cause;  // the library's error; empty when there is none

  std::string full_text() const { return cause.empty() ? text : text + ": " + cause; }
  bool operator==(const Error&) const = default;
};

template <typename T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string text, std::string cause = {}) {
  return std::unexpected(Error{std::move(text), std::move(cause)});
}

}  // namespace lk
