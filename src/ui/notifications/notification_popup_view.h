// The channel notification popup: the room's notification level picker in a floating side panel.
#pragma once

#include <QString>
#include <QVariantList>

#include "ui/notifications/notification_popup_builder.h"
#include "ui/pickers/level_choice_item.h"
#include "ui/regions/region_view.h"

namespace tovren::ui {


// Serves the last snapshot to QML as read-only properties. Those that depend on the snapshot are
// announced through `rendered`, while the fixed texts are constant; the two invokable methods are
// the way back to the root.
class NotificationPopupView : public tovren::ui::RegionView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(bool open READ open NOTIFY rendered)
  Q_PROPERTY(QString roomId READ room_id NOTIFY rendered)
  Q_PROPERTY(QVariantList options READ options NOTIFY rendered)
  Q_PROPERTY(bool saving READ saving NOTIFY rendered)
  Q_PROPERTY(QString savingText READ saving_text CONSTANT)
  Q_PROPERTY(QString error READ error NOTIFY rendered)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString closeLabel READ close_label CONSTANT)

 public:
  using RegionView::RegionView;

  bool set_snapshot(notifications::NotificationPopupSnapshot next, RenderCause cause = RenderCause::UserAction);
  // The reference follows the member, so it shows the new content after set_snapshot; copy it to
  // compare before and after.
  const notifications::NotificationPopupSnapshot& snapshot() const { return snapshot_; }

  bool open() const { return snapshot_.open; }
  QString room_id() const { return QString::fromStdString(snapshot_.room_id); }
  // Builds a new list on each read.
  QVariantList options() const;
  bool saving() const { return snapshot_.saving; }
  QString saving_text() const { return QStringLiteral("Saving…"); }
  QString error() const { return QString::fromStdString(snapshot_.error); }
  QString title() const { return QStringLiteral("Notifications"); }
  // Can be a constant property because the label comes from a compile-time table under a fixed id.
  QString close_label() const;

  // A click on the option at this position (ignored while the room's change is being saved).
  Q_INVOKABLE void chooseOption(int index);
  // Only asks the root to drop the popup's room; `open` turns false when a snapshot built from
  // that state arrives.
  Q_INVOKABLE void close();

 private:
  // Default-constructed, so the popup is closed until a first snapshot is set.
  notifications::NotificationPopupSnapshot snapshot_;
};

}  // namespace tovren::ui
