/*
 * Both card steps return only after waiting for the panel's new state, so a test can act at once.
 */
#include "search_panel_steps.h"

#include <QQuickItem>

namespace tovren::testing {

// Tests append "-snippet" or "-avatar" to reach the row's parts.
QString hit_id(const std::string& room_id, const std::string& event_id) {
  return QStringLiteral("search-hit-") + QString::fromStdString(room_id) + QLatin1Char('-') + QString::fromStdString(event_id);
}

// The click toggles, so the card must be closed beforehand.
void show_details(WindowSession& session) {
  session.click(QStringLiteral("search-coverage"));
  session.wait_for(QStringLiteral("refresh-message-search"), "visible", true);
}

// Needs the card open; waiting for focus keeps a following type() from losing keys.
void hide_details(WindowSession& session) {
  session.click(QStringLiteral("search-coverage"));
  session.wait_for(QStringLiteral("search-filter-popover"), "visible", false);
  session.wait_for(QStringLiteral("search-query"), "activeFocus", true);
}

}  // namespace tovren::testing
