// Failures as values: an Error carries a text and a chain of causes; Result<T> is a value or an Error.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovren {

// The plain sentence of a homeserver error code whose server words mean little to a user (an
// expired token, a rate limit); none for the codes whose server words say it well enough.
inline std::optional<std::string_view> errcode_sentence(std::string_view errcode) {
  struct Plain {
    std::string_view code, sentence;
  };
  static constexpr Plain table[] = {
      {"M_UNKNOWN_TOKEN", "The server no longer accepts this session; sign in again"},
      {"M_MISSING_TOKEN", "The server no longer accepts this session; sign in again"},
      {"M_USER_DEACTIVATED", "This account has been deactivated"},
      {"M_LIMIT_EXCEEDED", "The server is busy; try again in a moment"},
      {"M_RESOURCE_LIMIT_EXCEEDED", "The server has reached its limits; try again later"},
      {"M_TOO_LARGE", "The server refused it as too large"},
      {"M_UNRECOGNIZED", "The server does not support this"},
      {"M_BAD_JSON", "The server could not read the request"},
      {"M_NOT_JSON", "The server could not read the request"},
  };
  for (const Plain& p : table)
    if (p.code == errcode) return p.sentence;
  return std::nullopt;
}

// A failure's text in plain words: each homeserver error the library words as "M_CODE: words" (at
// the start of the text or after a ": ") becomes the code's plain sentence, or the server's words
// alone for a code without one.
inline std::string plain_error_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const bool piece_start = i == 0 || (i >= 2 && text.substr(i - 2, 2) == ": ");
    if (piece_start && text.substr(i, 2) == "M_") {
      std::size_t j = i + 2;
      while (j < text.size() && ((text[j] >= 'A' && text[j] <= 'Z') || text[j] == '_')) ++j;
      const bool whole_code = j > i + 2 && (j == text.size() || text.substr(j, 2) == ": ");
      if (whole_code) {
        const std::size_t words = j == text.size() ? j : j + 2;
        if (const auto sentence = errcode_sentence(text.substr(i, j - i))) {
          out += *sentence;
          const std::size_t words_end = text.find(": ", words);
          i = words_end == std::string_view::npos ? text.size() : words_end;
          continue;
        }
        if (words < text.size()) {
          i = words;
          continue;
        }
      }
    }
    out += text[i++];
  }
  return out;
}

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

  // The text and each cause joined by ": ", as views show an error whole: in plain words, the
  // homeserver's error codes said as sentences (plain_error_text).
  [[nodiscard]] std::string full_text() const {
    std::string out = text;
    for (const auto& c : causes) {
      out += ": ";
      out += c;
    }
    return plain_error_text(out);
  }

  bool operator==(const Error&) const = default;
};

template <typename T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string text) { return std::unexpected(Error(std::move(text))); }

}  // namespace tovren
