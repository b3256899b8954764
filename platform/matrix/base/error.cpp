#include "mx/base/error.h"

namespace mx {

std::string Error::text() const {
  if (kind == ErrorKind::matrix && !errcode.empty()) {
    return message.empty() ? errcode : errcode + ": " + message;
  }
  return message;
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
