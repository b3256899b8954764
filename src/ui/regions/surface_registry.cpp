/*
 * Holds the table that ties each named surface of the user interface to its QML file and to the
 * object behind it. An entry carries an id, a QML path, two further names and a function that
 * takes the root object and returns the QObject for that surface. Nothing is looked up while the
 * table is built: the root is needed only when a caller runs an entry's function. Several entries
 * lead to the same object, so an object does not identify a surface, but the id does.
 */
#include "ui/regions/surface_registry.h"

#include "ui/root/tovren.h"
#include "ui/settings/settings_window_view.h"

namespace tovren::ui {

// Returns the same list on each call, by reference. The list lives until the program ends, so
// callers may keep pointers to its entries, and it is const, so no one can add a surface at run
// time.
const std::vector<Surface>& surfaces() {
  // Built once, on the first call; the language makes that first construction thread-safe. The
  // fourth field is "root" for the workspace, "auth" for sign-in and "view" for the rest. Entries
  // that share a getter also share the third field: room-details and delete-message both carry
  // "LayerStack" and return the layers object. The lambdas capture nothing, so an entry stays
  // valid whichever root object it is called with.
  static const std::vector<Surface> list = {
      {"workspace", "root/Workspace.qml", "Tovren", "root", [](Tovren& t) -> QObject* { return &t; }},
      {"server-rail", "rail/ServerRail.qml", "ServerRail", "view", [](Tovren& t) -> QObject* { return t.server_rail(); }},
      {"channel-sidebar", "sidebar/ChannelSidebar.qml", "ChannelSidebar", "view",
       [](Tovren& t) -> QObject* { return t.channel_sidebar(); }},
      {"user-widget", "user_widget/UserWidget.qml", "UserWidget", "view", [](Tovren& t) -> QObject* { return t.user_widget(); }},
      {"room-header", "room/RoomHeader.qml", "RoomHeader", "view", [](Tovren& t) -> QObject* { return t.room_header(); }},
      {"timeline", "timeline/Timeline.qml", "Timeline", "view", [](Tovren& t) -> QObject* { return t.timeline(); }},
      {"composer", "composer/Composer.qml", "ComposerView", "view", [](Tovren& t) -> QObject* { return t.composer(); }},
      {"member-list", "members/MemberList.qml", "MemberList", "view", [](Tovren& t) -> QObject* { return t.member_list(); }},
      {"call-stage", "call/CallStage.qml", "CallStage", "view", [](Tovren& t) -> QObject* { return t.call_stage(); }},
      {"connection-banner", "banners/ConnectionBanner.qml", "ConnectionBannerView", "view",
       [](Tovren& t) -> QObject* { return t.connection_banner(); }},
      {"room-details", "dialogs/RoomDetailsDialog.qml", "LayerStack", "view", [](Tovren& t) -> QObject* { return t.layers(); }},
      // Message actions.
      {"delete-message", "dialogs/delete/DeleteMessageDialog.qml", "LayerStack", "view", [](Tovren& t) -> QObject* { return t.layers(); }},
      {"error-notice", "banners/ErrorNotice.qml", "ErrorNoticeView", "view", [](Tovren& t) -> QObject* { return t.error_notice(); }},
      {"channel-notifications-popup", "notifications/NotificationPopup.qml", "NotificationPopupView", "view",
       [](Tovren& t) -> QObject* { return t.notification_popup(); }},
      {"sign-in", "sign_in/SignIn.qml", "SignInView", "auth", [](Tovren& t) -> QObject* { return t.sign_in_view(); }},
      {"join-address", "join/JoinAddressDialog.qml", "JoinDialogView", "view", [](Tovren& t) -> QObject* { return t.join_dialog(); }},
      {"space-dialog", "dialogs/space/SpaceDialog.qml", "SpaceDialogView", "view",
       [](Tovren& t) -> QObject* { return t.space_dialog(); }},
      {"add-space-menu", "dialogs/space/AddSpaceMenu.qml", "SpaceDialogView", "view",
       [](Tovren& t) -> QObject* { return t.space_dialog(); }},
      {"quick-switch", "quick_switch/QuickSwitchDialog.qml", "QuickSwitchView", "view",
       [](Tovren& t) -> QObject* { return t.quick_switch(); }},
      {"join-preview", "preview/JoinPreview.qml", "JoinPreviewView", "view", [](Tovren& t) -> QObject* { return t.join_preview(); }},
      {"invitations", "invites/InvitationsPane.qml", "InvitationsView", "view", [](Tovren& t) -> QObject* { return t.invitations(); }},
      {"mentions", "panes/MentionsPane.qml", "MentionsView", "view", [](Tovren& t) -> QObject* { return t.mentions(); }},
      {"message-search", "search/SearchPanel.qml", "SearchView", "view", [](Tovren& t) -> QObject* { return t.message_search(); }},
      {"discover", "directory/Discover.qml", "DiscoverView", "view", [](Tovren& t) -> QObject* { return t.discover(); }},
      {"thread-browser", "threads/ThreadBrowser.qml", "ThreadsView", "view", [](Tovren& t) -> QObject* { return t.threads_view(); }},
      {"thread-pane", "threads/ThreadPane.qml", "ThreadsView", "view", [](Tovren& t) -> QObject* { return t.threads_view(); }},
      {"sidebar-activity-rows", "panes/SidebarActivityRows.qml", "ChannelSidebar", "view",
       [](Tovren& t) -> QObject* { return t.channel_sidebar(); }},
      {"settings-window", "settings/SettingsWindow.qml", "SettingsWindowView", "view",
       [](Tovren& t) -> QObject* { return t.settings_window(); }},
      {"room-intro", "timeline/RoomIntro.qml", "Timeline", "view", [](Tovren& t) -> QObject* { return t.timeline(); }},
      {"push-to-talk-settings", "ptt/PushToTalkSettings.qml", "PttSettingsView", "view",
       [](Tovren& t) -> QObject* { return t.ptt_settings(); }},
  };
  return list;
}

}  // namespace tovren::ui
