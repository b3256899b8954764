// The root view's state: the aggregate of the families' slices (<family>/<family>_state.h) and
// what the window shares (session, rooms, selection, settings). Handlers change it on the UI
// thread; the region snapshots are built from it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "accounts/account_list.h"
#include "desktop/notifications.h"
#include "records/records.h"
#include "program/telemetry.h"
#include "settings/live_settings.h"
#include "call/call_controller.h"
#include "ui/app/main_view.h"
#include "ui/app/state/layers_state.h"
#include "ui/app/status_line.h"
#include "ui/app/overlay_layers.h"
#include "ui/app/state/demo_state.h"
#include "ui/app/state/draft_ui_state.h"
#include "ui/app/state/keyboard_state.h"
#include "ui/app/state/members_state.h"
#include "ui/app/state/ptt_state.h"
#include "ui/app/state/rail_state.h"
#include "ui/session_port/session_port.h"
#include "ui/regions/snapshots.h"
#include "ui/app/state/room_state.h"
#include "ui/app/state/sidebar_state.h"
#include "ui/app/state/timeline_state.h"
// Message actions.
#include "ui/app/message_editor.h"
#include "ui/app/state/timeline_state.h"  // message images
#include "ui/app/state/link_previews_state.h"  // link previews
#include "ui/app/state/user_widget_state.h"
#include "ui/app/session_loops_state.h"
#include "ui/app/window_close_state.h"
#include "ui/app/state/sign_in_state.h"
#include "ui/typing/typing.h"
#include "ui/app/state/search_state.h"
#include "ui/app/state/navigation_state.h"
#include "ui/app/state/media_state.h"
#include "ui/avatar/avatar_state.h"
#include "ui/app/state/notifications_state.h"
#include "ui/app/state/composer_state.h"  // the composer's member completion
#include "ui/app/state/invites_state.h"
#include "ui/app/state/join_state.h"
#include "ui/app/state/dialogs_state.h"
#include "ui/app/state/preview_state.h"
#include "ui/app/state/panes_state.h"
#include "ui/app/state/quick_switch_state.h"
#include "ui/app/state/composer_state.h"  // composer status
#include "ui/app/state/directory_state.h"
#include "ui/app/state/threads_state.h"
#include "ui/app/state/video_player_state.h"
#include "ui/app/state/settings_state.h"
#include "ui/app/state/call_state.h"
#include "ui/app/state/banners_state.h"
#include "ui/app/state/profile_popup_state.h"

namespace tovren::ui {



// A value for RootState::scope_stamp that no state has held before (UI thread only).
std::uint64_t next_scope_stamp();

// The slices the whole window shares; the families' slices are in their folders.

// The status line and the start-up's progress.
struct StatusSlice {
  std::string status_text = "Restoring saved session...";
  // While the status line shows a report about one room, what the report is (status_line.h).
  std::optional<StatusReport> status_report;
  std::optional<std::string> pending_notice;  // shown once by the next render
  bool loading_saved_accounts = true;
  std::uint8_t loading_phase = 0;
};

// The signed-in session (or the demo), its accounts and its own user.
struct SessionSlice {
  bool demo_mode = false;
  SessionHandle session;
  // The session's call adapter is installed and its leftover call memberships are cleared: joining
  // a voice channel may start.
  bool call_session_ready = false;
  std::string homeserver;
  AccountList saved_accounts;
  std::set<std::string> accounts_open_elsewhere;  // saved account ids another process holds open
  // The own user of the signed-in session (or the demo).
  std::string own_user_id;
  std::string own_display_name;
  std::optional<std::string> own_avatar_url;
  MemberPresence own_presence = MemberPresence::Offline;
  EncryptionStatus encryption_status;
  // The session cannot encrypt (its store has no key): nothing is sent into encrypted rooms.
  bool encryption_off = false;
  std::uint64_t undecryptable_count = 0;
};

// The room list, the selection and what the main area shows.
struct RoomListSlice {
  std::vector<RoomSummary> rooms;
  std::unordered_map<std::string, std::size_t> room_index;
  std::uint64_t room_list_generation = 0;  // counts replace_room_list calls
  // Moves on, to a value no other state has held, when a room's kind or a space's children are
  // changed in place: the scope index looks at the spaces again only then (or when the list, its
  // storage or a space's children storage is another).
  std::uint64_t scope_stamp = next_scope_stamp();
  void note_scope_edit() { scope_stamp = next_scope_stamp(); }
  // The selection is kept as a room id so that a changed room list never moves it to another room.
  std::optional<std::string> selected_room_id;
  std::optional<std::string> previewed_room_id;  // opened by id without being in the room list
  MainView main_view = MainView::Home;
  NavigationScope scope;
  std::map<std::string, std::vector<SpaceRoomSummary>> space_hierarchies;
};

// What the dialogs and the composer act on: the space dialog's space, the room settings' room, the
// main timeline's reply target.
struct TargetsSlice {
  std::optional<std::string> space_dialog_space;
  std::optional<std::string> room_settings_room;
  std::optional<ReplyTarget> reply_target;
};

// The window's own bookkeeping: the focus, work in flight.
struct WindowSlice {
  std::optional<std::string> keyboard_focus_id;
  std::set<std::string> attachments_in_progress;
  bool media_change_in_progress = false;
  bool refresh_scheduled = false;
  // Matrix links: raised by each link opened, so an older link's alias answer is dropped.
  std::uint64_t link_generation = 0;
};

// The live settings and their saving.
struct SettingsSlice {
  LiveSettings settings;
  std::uint64_t settings_save_generation = 0;
  // The reduced-motion preference the system reported when the root was built.
  bool system_reduce_motion = false;
};

// The process-wide plumbing the window holds: notifications, the usage report, shared images.
struct ServicesSlice {
  // Until the constructor connects a receiver, a send on it fails.
  NotificationTargetSender notification_action_sender;
  // Taken by the first of the quit hook and the window close, so "app_stopped" goes out once.
  std::optional<UsageReportHandle> usage_report;
  std::shared_ptr<const LoadedImages> loaded_images = std::make_shared<LoadedImages>();
  std::shared_ptr<const ImageCache> image_cache = std::make_shared<ImageCache>();
};

// The aggregate: the shared slices above and one slice per family. Every field is in a slice.
struct RootState : StatusSlice, SessionSlice, RoomListSlice, TargetsSlice, WindowSlice, SettingsSlice, ServicesSlice {
  SessionLoopsState loops;  // the session's sync status and refresh bookkeeping
  sign_in::SignInState auth;  // the sign-in screen and the saved-account operations
  SettingsWindowState settings_window;  // the settings window's page and its loads
  VoiceSettingsState voice_settings;     // the Voice & Video page's devices and microphone test
  CallVideoState call_video;             // the call's video images and the share picker
  BannersState banners;                  // the failed call join's notice
  NavigationRootState navigation;  // saved and restored place, hierarchy loads
  DiscoverState discover;  // the discover page (room directory)
  QuickSwitchState quick_switch;
  RailState rail;
  SidebarState sidebar;
  NotificationsState notifications;  // levels being saved, receipts, Mark as Read, local marks
  InvitesState invites;  // the invitation being answered, the last answer's failure
  JoinDialogState join_dialog;  // "Join with Address": a join in flight and its failure
  SpaceDialogState space_dialog;  // the space dialog's forms: a submit in flight, the choices, its failure
  JoinPreviewState join_preview;  // the previewed rooms being joined and their last failures
  PanesState panes;      // the mentions inbox
  ThreadBrowserState threads;  // the thread browser (the pane sits in the timeline's slice)
  UserWidgetState user_widget;
  RoomHeaderState room_header;
  TimelineState timeline;
  composer::MentionPickerState composer_completion;  // the composer's "@name" completion
  composer::MentionPickerState thread_composer_completion;  // the thread pane's reply composer's
  DraftUiState draft_ui;  // drafts: the newest debounced save
  ComposerState composer;  // the composer's status area
  MembersState members;
  ProfilePopupState profile_popup;  // the user-profile popup's pending kick or ban
  PttState ptt;
  LayerStates layers;
  SearchPanelState search_panel;
  MediaLayersState media;
  VideoViewerState video;  // the one open video and its player
  WindowCloseState window_close;
  demo::DemoState demo;
  KeyboardState keyboard;  // focus kept across layers, window activation
  OverlayState overlays;  // closing layers and the shown conversation details
  RoomSettingsState room_settings;  // the overlay's tab, loaded lists and choices for that room
  // Message images: the fetches of the shown messages' pictures.
  MessageImagesState message_images;
  // Link previews: the previews made here and the work on previews and their pictures.
  link_previews::LinkPreviewsState link_previews;
  avatar::AvatarCacheState avatars;  // the session's avatar files, fetches and arrivals
  typing::TypingState typing;
  VerificationState verification;  // the device verification the dialog follows
  // Message actions: the open message editor.
  MessageEditorState message_editor;

  // Whether the workspace shows: a signed-in session, or the built-in sample workspace. The views
  // and their builders ask this, never which of the two it is.
  bool workspace_shown() const { return session || demo_mode; }
  // The index of the selected room, when it is in the list.
  std::optional<std::size_t> selected_index() const;
  const RoomSummary* selected_room() const;
  const RoomSummary* room_by_id(const std::string& id) const;
  // Installs a new room list and its index together; the kept conversations of rooms it no longer
  // holds go.
  void replace_room_list(std::vector<RoomSummary> next);
};

}  // namespace tovren::ui
