// The own user's card under the channel sidebar, with the call and audio controls.
#pragma once

#include <QVariant>

#include "ui/regions/keyed_list_model.h"
#include "ui/regions/region_view.h"
#include "ui/user_widget/user_widget_snapshot.h"
#include "ui/user_widget/user_widget_state.h"

namespace tovren::ui {

class UserWidget : public RegionView {
  Q_OBJECT
  Q_PROPERTY(QString displayName READ display_name NOTIFY rendered)
  Q_PROPERTY(QString userId READ user_id NOTIFY rendered)
  Q_PROPERTY(QString voiceChannelName READ voice_channel_name NOTIFY rendered)
  Q_PROPERTY(QVariant avatar READ avatar NOTIFY rendered)
  Q_PROPERTY(bool inCall READ in_call NOTIFY rendered)
  Q_PROPERTY(bool connecting READ connecting NOTIFY rendered)
  Q_PROPERTY(bool speaking READ speaking NOTIFY rendered)
  Q_PROPERTY(bool muted READ muted NOTIFY rendered)
  Q_PROPERTY(bool deafened READ deafened NOTIFY rendered)
  Q_PROPERTY(bool online READ online NOTIFY rendered)
  Q_PROPERTY(bool settingsEnabled READ settings_enabled NOTIFY rendered)
  Q_PROPERTY(QString settingsTooltip READ settings_tooltip NOTIFY rendered)

 public:
  explicit UserWidget(QObject* parent = nullptr) : RegionView(parent) {}

  bool set_snapshot(UserWidgetSnapshot next, RenderCause cause = RenderCause::UserAction);
  const UserWidgetSnapshot& snapshot() const { return snapshot_; }

  QString display_name() const { return qstr(snapshot_.display_name); }
  QString user_id() const { return qstr(snapshot_.user_id); }
  QString voice_channel_name() const { return qstr(snapshot_.voice_channel_name); }
  QVariant avatar() const;
  bool in_call() const { return snapshot_.in_call; }
  bool connecting() const { return snapshot_.connecting; }
  bool speaking() const { return snapshot_.speaking; }
  bool muted() const { return snapshot_.muted; }
  bool deafened() const { return snapshot_.deafened; }
  bool online() const { return snapshot_.presence == 1; }
  bool settings_enabled() const { return snapshot_.settings.enabled; }
  QString settings_tooltip() const { return qstr(snapshot_.settings.tooltip); }

  Q_INVOKABLE void toggleMute();
  Q_INVOKABLE void toggleDeafen();
  Q_INVOKABLE void leaveCall();
  Q_INVOKABLE void toggleCamera();
  Q_INVOKABLE void toggleScreenShare();
  Q_INVOKABLE void toggleAudioMenu(tovren::ui::DeviceMenus::Menu menu);

 private:
  UserWidgetSnapshot snapshot_;
};

}  // namespace tovren::ui
