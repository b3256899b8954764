#include "ui/timeline/message_text_handlers.h"

#include "ui/app/root_update.h"
#include "ui/app/view_utilities.h"
#include "ui/session_port/matrix_link.h"

namespace tovren::ui::timeline {

void toggle_message_expanded(RootUpdate& u, const std::string& row_key) {
  std::set<std::string>& expanded = u.state.timeline.expanded_rows;
  if (!expanded.erase(row_key)) expanded.insert(row_key);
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
  std::optional<links::MatrixLinkTarget> target = links::parse_matrix_link(link);
  if (!target) return "Open link";
  if (target->kind == links::MatrixLinkTarget::Kind::User) return "Open profile";
  return target->event_id ? "Go to message" : "Open room";
}

}  // namespace tovren::ui::timeline
