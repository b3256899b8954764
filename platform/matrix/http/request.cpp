/*
 * Turns an answer's bytes into parsed JSON, or a failed answer into an Error, reporting a
 * malformed body through the return value.
 */
#include "mx/http/request.h"

#include "mx/base/json_read.h"

namespace mx::http {

Result<nlohmann::json> Response::json() const {
  // Only `body` is read, so an answer delivered in `text` fails here as invalid JSON.
  std::string_view text(body.constData(), static_cast<std::size_t>(body.size()));
  if (json_too_deep(text)) {
    return fail(ErrorKind::parse, "the homeserver's answer nests deeper than " + std::to_string(max_json_nesting) + " levels");
  }
  auto value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded()) return fail(ErrorKind::parse, "the homeserver's answer is not valid JSON");
  return value;
}

Error decode_error(int status, const QByteArray& body, std::optional<std::int64_t> retry_after_header_ms) {
  Error e;
  e.http_status = status;
  e.retry_after_ms = retry_after_header_ms;
  auto value = json_parse_bounded(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
  auto errcode = json_string_view(value, "errcode");
  // With an error code present the next branch handles the answer, and "flows" still reaches the
  // caller in `details`.
  if (json_member(value, "flows") && !errcode) {
    // An interactive-authentication challenge without an error code.
    e.kind = ErrorKind::matrix;
    e.errcode = "M_FORBIDDEN";
    e.message = "interactive authentication is required";
    e.details = body.toStdString();
    return e;
  }
  if (errcode) {
    e.kind = ErrorKind::matrix;
    e.details = body.toStdString();
    e.errcode = std::string(*errcode);
    e.message = json_string(value, "error");
    // The body's wait overrides the header's: 5000 from the header and 2000 here give 2000. A
    // negative wait becomes 0.
    if (auto wait = json_int(value, "retry_after_ms")) e.retry_after_ms = std::max<std::int64_t>(0, *wait);
    e.soft_logout = json_bool_or(value, "soft_logout", false);
    return e;
  }
  // Reached when the body has neither an error code nor "flows", an HTML page for example; a wait
  // from the header is kept.
  e.kind = ErrorKind::http;
  e.message = "the homeserver answered with HTTP status " + std::to_string(status);
  return e;
}

}  // namespace mx::http
