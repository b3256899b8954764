// Failures of the end-to-end encryption layer as values: a text and a chain of causes.
#pragma once

#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace mx::crypto {

struct Error {
  std::string text;
  std::vector<std::string> causes;  // outermost first

  Error() = default;
  explicit Error(std::string t) : text(std::move(t)) {}

  [[nodiscard]] Error context(std::string outer) const {
    Error e(std::move(outer));
    e.causes.push_back(text);
    e.causes.insert(e.causes.end(), causes.begin(), causes.end());
    return e;
  }

  [[nodiscard]] std::string full_text() const {
    std::string out = text;
    for (const auto& c : causes) out += ": " + c;
    return out;
  }
};

template <typename T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string text) { return std::unexpected(Error(std::move(text))); }

}  // namespace mx::crypto
