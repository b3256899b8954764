#include "ui/timeline/message_text_handlers.h"

#include "ui/links/link_handlers.h"
#include "ui/app/root_update.h"

namespace tovren::ui::timeline {

void toggle_message_expanded(RootUpdate& u, const std::string& row_key) {
  std::set<std::string>& expanded = u.state.timeline.expanded_rows;
  if (!expanded.erase(row_key)) expanded.insert(row_key);
}

void open_message_link(RootUpdate& u, const std::string& link, double x, double y) {
  links::open_link(u, link, x, y);
}

}  // namespace tovren::ui::timeline
