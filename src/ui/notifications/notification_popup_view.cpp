/*
 * Links the popup's snapshot to its drawing: options are converted to Qt values, and clicks become
 * updates of the root. A click leaves the snapshot as it is; the new state is seen once
 * set_snapshot brings it.
 */
#include "ui/notifications/notification_popup_view.h"

#include "ui/notifications/notifications_handlers.h"
#include "ui/panels/panel_labels.h"

namespace tovren::ui {

bool NotificationPopupView::set_snapshot(notifications::NotificationPopupSnapshot next, RenderCause cause) {
  return apply_snapshot(snapshot_, std::move(next), cause, [](const notifications::NotificationPopupSnapshot&) {});
}

// The order must stay that of the snapshot, because chooseOption uses the clicked position as an
// index into it.
QVariantList NotificationPopupView::options() const {
  QVariantList list;
  for (const notifications::LevelOption& o : snapshot_.options) {
    list.append(QVariant::fromValue(LevelChoiceItem{QString::fromStdString(o.id), QString::fromStdString(o.label),
                                                    QString::fromStdString(o.detail), o.selected}));
  }
  return list;
}

QString NotificationPopupView::close_label() const {
  const std::string_view label = panels::close_button_label("close-notifications");
  return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
}

void NotificationPopupView::chooseOption(int index) {
  // The click checks the saving flag it was drawn with.
  if (index < 0 || static_cast<std::size_t>(index) >= snapshot_.options.size() || snapshot_.saving) return;
  // Room and choice are copied, so a snapshot that arrives before the update runs cannot change
  // what was clicked.
  run([room = snapshot_.room_id, choice = snapshot_.options[static_cast<std::size_t>(index)].choice](RootUpdate& u) {
    notifications::set_room_notification_mode(u, room, choice);
  });
}

void NotificationPopupView::close() {
  run([](RootUpdate& u) { notifications::close_notification_popup(u); });
}

}  // namespace tovren::ui
