// The channel sidebar (the rooms of the current scope) and the user widget under it.
#pragma once

#include <QAbstractItemModel>

#include "ui/regions/keyed_list_model.h"
#include "ui/regions/region_view.h"
#include "ui/regions/snapshots.h"

namespace tovren::ui {

// The sidebar's requests to the root view, in declaration order.
struct ChannelSidebarEvent {
  // The default kind is the first one, so an event built without a kind asks to select a room.
  enum class Kind {
    SelectRoom, OpenRoomById, ToggleHeaderMenu, ToggleRoomMenu, MarkAllRead, InviteToSpace, CopyLinkHeader,
    CopyLinkRoom, CopyRoomId, RoomSettings, NotificationSettings, LeaveHeader, Leave, RemoveFromSpace, CreateRoom,
    AddExistingRoom, JoinByAddress, StartChat, ShowInvitations, ShowMentions, SearchMessages, QuickSwitcher,
    RefreshSpace, ReloadRooms,
  };
  Kind kind = Kind::SelectRoom;
  // Filled by openRoom and toggleRoomMenu; the header menu and quick switcher requests leave both
  // ids empty.
  std::string room_id;
  std::string space_id;
};

// Keeps the latest snapshot for the plain properties and a separate list model for the rows. The
// rows property is CONSTANT because the model object stays the same while its contents change.
class ChannelSidebar : public RegionView {
  Q_OBJECT
  Q_PROPERTY(QAbstractItemModel* rows READ rows CONSTANT)
  Q_PROPERTY(QString title READ title NOTIFY rendered)
  Q_PROPERTY(bool headerMenuOpen READ header_menu_open NOTIFY rendered)
  Q_PROPERTY(bool signedOut READ signed_out NOTIFY rendered)

 public:
  explicit ChannelSidebar(QObject* parent = nullptr);

  bool set_snapshot(ChannelSidebarSnapshot next, RenderCause cause = RenderCause::UserAction);
  const ChannelSidebarSnapshot& snapshot() const { return snapshot_; }
  // The typed, read-only access for C++ callers; QML gets the same model through rows().
  const KeyedListModel<ChannelRow>& row_model() const { return rows_; }

  // Points at a member, so it is valid only while this sidebar lives.
  QAbstractItemModel* rows() { return &rows_; }
  QString title() const { return qstr(snapshot_.title); }
  bool header_menu_open() const { return snapshot_.header_menu_open; }
  bool signed_out() const { return snapshot_.signed_out; }

  Q_INVOKABLE void openRoom(const QString& room_id);
  Q_INVOKABLE void toggleHeaderMenu();
  Q_INVOKABLE void toggleRoomMenu(const QString& room_id);
  Q_INVOKABLE void openQuickSwitcher();

 signals:
  // The type is written with its full namespace because the meta-object system records parameter
  // types by the name as written.
  void event(const tovren::ui::ChannelSidebarEvent& event);

 private:
  ChannelSidebarSnapshot snapshot_;
  // Holds rows apart from snapshot_.rows, so set_snapshot has to pass new rows on or the list
  // would keep showing old ones.
  KeyedListModel<ChannelRow> rows_;
};

// The own user's card with the call and audio controls.
struct UserWidgetEvent {
  enum class Kind { LeaveCall, ToggleCamera, ToggleScreenShare, ToggleMute, ToggleDeafen, ToggleDeviceMenu, OpenSettings };
  Kind kind = Kind::LeaveCall;
  // The four invokable methods of UserWidget all send 0 here.
  int menu = 0;
};

// Shows the stored snapshot and sends requests, without changing call or audio state itself.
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
  // Only presence 1 counts as online; every other value, 0 included, reads as not online.
  bool online() const { return snapshot_.presence == 1; }

  // Only asks for the change: muted() keeps its value until a new snapshot brings another.
  Q_INVOKABLE void toggleMute() { emit event({UserWidgetEvent::Kind::ToggleMute, 0}); }
  Q_INVOKABLE void toggleDeafen() { emit event({UserWidgetEvent::Kind::ToggleDeafen, 0}); }
  Q_INVOKABLE void openSettings() { emit event({UserWidgetEvent::Kind::OpenSettings, 0}); }
  Q_INVOKABLE void leaveCall() { emit event({UserWidgetEvent::Kind::LeaveCall, 0}); }

 signals:
  void event(const tovren::ui::UserWidgetEvent& event);

 private:
  UserWidgetSnapshot snapshot_;
};

}  // namespace tovren::ui
