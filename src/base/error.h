// Failures as values: an Error carries a text and a chain of causes; Result<T> is a value or an Error.
#pragma once

#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace tovren {

struct Error {
  std::string text;
  std::vector<std::string> causes;  // outermost first
  // The request behind it got no usable answer of a server (unreachable, timed out, or an error
  // status without a Matrix error body); kept through context().
  bool request_failed = false;

  Error() = default;
  explicit Error(std::string t) : text(std::move(t)) {}
  Error(std::string t, std::vector<std::string> c) : text(std::move(t)), causes(std::move(c)) {}

  // A new error whose text is `context` and whose causes are this error's text and causes.
  [[nodiscard]] Error context(std::string outer) const {
    Error e(std::move(outer));
    e.request_failed = request_failed;
    e.causes.reserve(causes.size() + 1);
    e.causes.push_back(text);
    e.causes.insert(e.causes.end(), causes.begin(), causes.end());
    return e;
  }

  // The text and each cause joined by ": ", as views show an error whole.
  [[nodiscard]] std::string full_text() const {
    std::string out = text;
    for (const auto& c : causes) {
      out += ": ";
      out += c;
    }
    return out;
  }

  bool operator==(const Error&) const = default;
};

template <typename T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string text) { return std::unexpected(Error(std::move(text))); }

// A worker's result of a result: the worker's own failure, else what it returned.
template <typename T>
Result<T> flatten(Result<Result<T>> nested) {
  if (!nested) return std::unexpected(std::move(nested.error()));
  return std::move(*nested);
}

}  // namespace tovren
