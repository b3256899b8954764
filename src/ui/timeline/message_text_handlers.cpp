/*
 * Handles what is done in a message's text by changing the timeline state or by requesting an
 * effect from the root. The expanded rows and the part shown of each are two collections under the
 * same row key: a part is recorded only for an expanded row, and toggling the row clears it.
 */
#include "ui/timeline/message_text_handlers.h"

#include <algorithm>

#include "ui/app/root_update.h"
#include "ui/app/view_utilities.h"
#include "ui/session_port/matrix_link.h"

namespace tovren::ui::timeline {

void toggle_message_expanded(RootUpdate& u, const std::string& row_key) {
  std::set<std::string>& expanded = u.state.timeline.expanded_rows;
  if (!expanded.erase(row_key)) expanded.insert(row_key);
  u.state.timeline.expanded_parts.erase(row_key);  // expanded again, a body starts at its first part
}

void show_message_part(RootUpdate& u, const std::string& row_key, std::size_t part) {
  TimelineState& t = u.state.timeline;
  if (!t.expanded_rows.contains(row_key)) return;
  // Part 0 is stored as no entry, the same state as a freshly expanded row.
  if (part == 0) t.expanded_parts.erase(row_key);
  else t.expanded_parts.insert_or_assign(row_key, part);
  // The new part is read from where it begins: the row's top at the top of the list.
  if (!t.messages) return;
  const std::vector<ChatMessage>& messages = *t.messages;
  auto found = std::find_if(messages.begin(), messages.end(), [&](const ChatMessage& m) { return m.event_id == row_key; });
  if (found == messages.end()) return;
  const TimelineScroll place{static_cast<std::size_t>(found - messages.begin()), 0, false};
  // The raised number sets this request apart from the last one even when the place is the same.
  t.scroll_request = {t.scroll_request.number + 1, place};
  t.scroll = place;
  u.state.notifications.timeline_at_end = false;
}

void open_message_link(RootUpdate& u, const std::string& link, double x, double y) {
  u.request(effect::OpenMessageLink{link, x, y});
}

void open_link_on_desktop(RootUpdate& u, const std::string& link) {
  std::optional<QUrl> url = desktop_link(link);
  if (!url) return;
  u.request(effect::OpenLink{*url});
}

std::string link_menu_open_label(const std::string& link) {
  // Whatever does not parse as a Matrix link gets the general label.
  std::optional<links::MatrixLinkTarget> target = links::parse_matrix_link(link);
  if (!target) return "Open link";
  if (target->kind == links::MatrixLinkTarget::Kind::User) return "Open profile";
  return target->event_id ? "Go to message" : "Open room";
}

}  // namespace tovren::ui::timeline
