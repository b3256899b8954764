// The call bar under a room's call stage: mute, deafen, the camera, the screen share and leave
// while the user's call is this room's, else the join button and the banner of this room's last
// failed join.
#pragma once

#include "ui/call/call_snapshot.h"
#include "ui/regions/keyed_list_model.h"
#include "ui/regions/region_view.h"

namespace tovren::ui {

class CallBar : public tovren::ui::RegionView {
  Q_OBJECT
  QML_NAMED_ELEMENT(CallBarView)
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(bool shown READ shown NOTIFY rendered)
  Q_PROPERTY(bool inThisCall READ in_this_call NOTIFY rendered)
  Q_PROPERTY(bool inAnotherCall READ in_another_call NOTIFY rendered)
  Q_PROPERTY(bool muted READ muted NOTIFY rendered)
  Q_PROPERTY(bool deafened READ deafened NOTIFY rendered)
  Q_PROPERTY(bool cameraOn READ camera_on NOTIFY rendered)
  Q_PROPERTY(bool screenSharing READ screen_sharing NOTIFY rendered)
  Q_PROPERTY(bool screenShareStarting READ screen_share_starting NOTIFY rendered)
  Q_PROPERTY(bool failureShown READ failure_shown NOTIFY rendered)
  Q_PROPERTY(QString failureTitle READ failure_title NOTIFY rendered)
  Q_PROPERTY(QString failureMessage READ failure_message NOTIFY rendered)
  // "call-failure-permissions": the failure is the homeserver's refusal of the call membership.
  Q_PROPERTY(bool failurePermissionsShown READ failure_permissions_shown NOTIFY rendered)
  // "call-toggle-chat": offered in this call of a room that is not a voice channel.
  Q_PROPERTY(bool chatToggleShown READ chat_toggle_shown NOTIFY rendered)
  Q_PROPERTY(bool chatHidden READ chat_hidden NOTIFY rendered)
  Q_PROPERTY(QString chatToggleTooltip READ chat_toggle_tooltip NOTIFY rendered)
  // The call area fills the room's body (a voice channel's, or this call with its chat hidden): the
  // timeline, the composer and the file drop target are left out.
  Q_PROPERTY(bool fillsBody READ fills_body NOTIFY rendered)
  // The call stage stands over the bar: a voice channel's, or the call the user is in here. The
  // join face of a direct chat whose call someone else is in is the bar alone.
  Q_PROPERTY(bool stageShown READ stage_shown NOTIFY rendered)

 public:
  using RegionView::RegionView;

  bool set_snapshot(CallBarSnapshot next, RenderCause cause = RenderCause::UserAction) {
    return apply_snapshot(snapshot_, std::move(next), cause, [](const CallBarSnapshot&) {});
  }
  const CallBarSnapshot& snapshot() const { return snapshot_; }

  bool shown() const { return snapshot_.shown; }
  bool in_this_call() const { return snapshot_.in_this_call; }
  bool in_another_call() const { return snapshot_.in_another_call; }
  bool muted() const { return snapshot_.muted; }
  bool deafened() const { return snapshot_.deafened; }
  bool camera_on() const { return snapshot_.camera_on; }
  bool screen_sharing() const { return snapshot_.screen_sharing; }
  bool screen_share_starting() const { return snapshot_.screen_share_starting; }
  bool failure_shown() const { return snapshot_.failure.has_value(); }
  QString failure_title() const { return snapshot_.failure ? qstr(snapshot_.failure->title) : QString(); }
  QString failure_message() const { return snapshot_.failure ? qstr(snapshot_.failure->message) : QString(); }
  bool failure_permissions_shown() const { return snapshot_.failure && snapshot_.failure->permission_denied; }
  bool chat_toggle_shown() const { return snapshot_.in_this_call && !snapshot_.voice_channel; }
  bool chat_hidden() const { return snapshot_.chat_hidden; }
  QString chat_toggle_tooltip() const {
    return snapshot_.chat_hidden ? QStringLiteral("Show call chat") : QStringLiteral("Hide call chat");
  }
  bool stage_shown() const { return snapshot_.shown && (snapshot_.voice_channel || snapshot_.in_this_call); }
  bool fills_body() const {
    return snapshot_.shown && (snapshot_.voice_channel || (snapshot_.in_this_call && snapshot_.chat_hidden));
  }

  // "call-join": the call of the bar's room.
  Q_INVOKABLE void join();
  Q_INVOKABLE void toggleMute();
  Q_INVOKABLE void toggleDeafen();
  // "call-camera" and "call-screenshare" (or "cancel-screen-share" while a share starts): the
  // same as the user widget's buttons.
  Q_INVOKABLE void toggleCamera();
  Q_INVOKABLE void toggleScreenShare();
  // "call-hangup": leaves the current call.
  Q_INVOKABLE void hangUp();
  // "call-popout": the call in a window of its own.
  Q_INVOKABLE void popOut();
  // "dismiss-call-failure".
  Q_INVOKABLE void dismissFailure();
  // "call-failure-permissions": the room's settings on their Permissions tab.
  Q_INVOKABLE void openFailurePermissions();
  // "call-toggle-chat": hides or shows the call chat (the flag is the root's own).
  Q_INVOKABLE void toggleChat() { emit chatToggleRequested(); }

 signals:
  void chatToggleRequested();

 private:
  CallBarSnapshot snapshot_;
};

}  // namespace tovren::ui
