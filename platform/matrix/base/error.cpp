/*
 * Renders an error with its chain of causes as one line of text, wraps it in a caller's message,
 * and names its kind.
 */
#include "mx/base/error.h"

namespace mx {

std::string Error::text() const {
  std::string out = message;
  if (kind == ErrorKind::matrix && !errcode.empty()) out = message.empty() ? errcode : errcode + ": " + message;
  for (const auto& c : causes) out += ": " + c;
  return out;
}

// The cause is taken from this object's message because the copy's is already overwritten; kind,
// errcode and retry hints carry over, so callers can still act on them.
Error Error::context(std::string outer) const {
  Error e = *this;
  e.message = std::move(outer);
  e.causes.insert(e.causes.begin(), message);
  return e;
}

std::string_view kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::network: return "network";
    case ErrorKind::timeout: return "timeout";
    case ErrorKind::cancelled: return "cancelled";
    case ErrorKind::matrix: return "matrix";
    case ErrorKind::http: return "http";
    case ErrorKind::parse: return "parse";
    case ErrorKind::store: return "store";
    case ErrorKind::invalid: return "invalid";
    case ErrorKind::crypto: return "crypto";
  }
  return "unknown";
}

}  // namespace mx
