// The channel notification popup: the room's notification level picker in a floating side panel.
#pragma once

#include <QString>
#include <QVariantList>

#include "ui/notifications/notification_popup_builder.h"
#include "ui/regions/region_view.h"

namespace tovren::ui {

// One notification level of the popup: its element id, label, the line under it and whether it
// is the room's level.
struct NotificationLevelItem {
  Q_GADGET
  QML_VALUE_TYPE(notificationLevelItem)
  Q_PROPERTY(QString id MEMBER id CONSTANT)
  Q_PROPERTY(QString label MEMBER label CONSTANT)
  Q_PROPERTY(QString detail MEMBER detail CONSTANT)
  Q_PROPERTY(bool selected MEMBER selected CONSTANT)
 public:
  QString id, label, detail;
  bool selected = false;

  bool operator==(const NotificationLevelItem&) const = default;
};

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
  const notifications::NotificationPopupSnapshot& snapshot() const { return snapshot_; }

  bool open() const { return snapshot_.open; }
  QString room_id() const { return QString::fromStdString(snapshot_.room_id); }
  QVariantList options() const;
  bool saving() const { return snapshot_.saving; }
  QString saving_text() const { return QStringLiteral("Saving…"); }
  QString error() const { return QString::fromStdString(snapshot_.error); }
  QString title() const { return QStringLiteral("Notifications"); }
  QString close_label() const;

  // A click on the option at this position (ignored while the room's change is being saved).
  Q_INVOKABLE void chooseOption(int index);
  Q_INVOKABLE void close();

 private:
  notifications::NotificationPopupSnapshot snapshot_;
};

}  // namespace tovren::ui
