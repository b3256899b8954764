#include "ui/timeline/message_text_handlers.h"

#include <QDesktopServices>
#include <QUrl>

#include "ui/root/root_update.h"
#include "ui/root/view_utilities.h"

namespace tovren::ui::timeline {

void toggle_message_expanded(RootUpdate& u, const std::string& row_key) {
  std::set<std::string>& expanded = u.state.timeline.expanded_rows;
  if (!expanded.erase(row_key)) expanded.insert(row_key);
}

void open_message_link(RootUpdate& u, const std::string& link) {
  std::optional<QUrl> url = desktop_link(link);
  if (!url) return;
  u.effect([url = *url](Tovren&) { QDesktopServices::openUrl(url); });
}

}  // namespace tovren::ui::timeline
