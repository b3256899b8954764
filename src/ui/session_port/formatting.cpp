/*
 * Lends the window the Matrix layer's text rules as plain calls that need no session.
 */
#include "ui/session_port/formatting.h"

#include "matrix/markdown/markdown.h"
#include "matrix/markdown/sanitize.h"
#include "mx/base/ids.h"

namespace tovren::ui::port {

std::optional<std::string> local_formatted_body(std::string_view text) {
  std::optional<std::string> html = matrix::markdown_html(text);
  if (!html) return std::nullopt;
  // The sanitiser runs on the converted HTML, not on the typed text, so a local message passes the
  // same filter as `sanitized_message_html`.
  return matrix::sanitize_message_html(*html);
}

bool is_event_id(std::string_view text) { return mx::is_event_id(text); }

// Message text.
bool is_room_alias(std::string_view text) { return mx::is_room_alias(text); }
std::string sanitized_message_html(std::string_view html) { return matrix::sanitize_message_html(html); }

}  // namespace tovren::ui::port
