// The root view: owns the root state and every handler of the main window. Its QML (Main.qml)
// draws; this class decides. The region views never read the state: they receive snapshots.
#pragma once

#include <QObject>
#include <QStringList>
#include <QPalette>

#include <array>
#include <chrono>
#include <optional>
#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QFuture>

#include <filesystem>
#include <set>
#include <unordered_set>

#include "accounts/account_list.h"
#include "program/release.h"
#include "ui/regions/region_view.h"
#include "ui/app/root_access.h"
#include "ui/app/status_notice.h"
#include "ui/root/root_work.h"
#include "ui/banners/connection_banner_view.h"
#include "ui/banners/error_notice_view.h"
#include "ui/call/call_bar_view.h"
#include "ui/call/incoming_call_view.h"
#include "ui/call/call_stage_view.h"
#include "ui/call/call_viewer_view.h"
#include "ui/layers/layers_view.h"
#include "ui/dialogs/delete/delete_message_view.h"
#include "ui/video_player/video_viewer_view.h"
#include "ui/members/member_list_inputs.h"
#include "ui/members/members_view.h"
#include "ui/profile_popup/profile_popup_view.h"
#include "ui/notifications/notification_popup_view.h"
#include "ui/invites/invitations_view.h"
#include "ui/join/join_view.h"
#include "ui/dialogs/space/space_dialog_view.h"
#include "ui/dialogs/room_settings/room_settings_view.h"
#include "ui/dialogs/verification/verification_view.h"
#include "ui/preview/join_preview_view.h"
#include "ui/panes/mentions_view.h"
#include "ui/search/search_view.h"
#include "ui/directory/directory_view.h"
#include "ui/emoji/emoji_picker_view.h"
#include "ui/emoji/emoji_suggestions_view.h"
#include "ui/quick_switch/quick_switch_view.h"
#include "ui/media/image_viewer_view.h"
#include "ui/media/picture_editor_view.h"
#include "ui/ptt/ptt_settings_view.h"
#include "ui/settings/voice_settings_view.h"
#include "ui/threads/threads_view.h"
#include "ui/rail/rail_view.h"
#include "ui/settings/settings_window_view.h"
#include "ui/room/room_builder.h"
#include "ui/room/room_view.h"
#include "ui/root/room_region_refresh.h"
#include "ui/root/root_views.h"
#include "ui/app/root_state.h"
#include "ui/app/root_update.h"
#include "ui/app/text_inputs.h"
#include "ui/sidebar/sidebar_view.h"
#include "ui/timeline/timeline_builder.h"
#include "ui/timeline/timeline_view.h"
#include "ui/composer/composer_view.h"
#include "ui/user_widget/user_widget_view.h"
#include "ui/sign_in/sign_in_snapshot.h"
#include "ui/sign_in/sign_in_view.h"

class QQmlEngine;
class QQuickItem;
class QTemporaryDir;
class QTimer;

namespace tovren {
class DraftStoreRegistry;
class SettingsSaver;
}

namespace tovren::ui {

class PttChannels;
class IdleHeapTrim;

// Replaces the release check's configuration of the roots built from now on (tests point it at a
// local server); none restores the build's.
void override_update_check_config(std::optional<UpdateCheckConfig> config);

// The saved accounts open elsewhere (another process or window holds the account's lock or its
// store's lock) and those found free, by account id; an account whose check failed is in neither.
struct AccountsInUse {
  std::set<std::string> held;
  std::set<std::string> free;
};
AccountsInUse accounts_held_elsewhere(const std::filesystem::path& data_dir, const AccountList& list);

// The one account restored at start: the list holds exactly this account, it is the active one and
// it has a saved session.
const SavedAccount* single_restorable_account(const AccountList& list);

// The kit's palette for the appearance: `base`, with the high-contrast colours over it when on.
QPalette appearance_palette(const QPalette& base, bool high_contrast);

// The reduced-motion preference of the desktop (GTK's animation setting); false when none is found.
bool system_prefers_reduced_motion();

// The item with this objectName at or below `root` in the visual tree; none when absent. With
// `shown_only`, among the items that are shown: a name repeated in a list's rows (each row's
// editor, shown for one row only) finds the one the user sees.
QQuickItem* find_item_by_name(QQuickItem* root, const QString& object_name, bool shown_only = false);

class Tovren : public QObject, public RootAccess {
  Q_OBJECT
  QML_NAMED_ELEMENT(RootView)
  QML_UNCREATABLE("made by the start-up")
  // Every view the root owns, as a property QML reads on the root view (root_views.h).
  TOVREN_ROOT_VIEWS(TOVREN_VIEW_PROPERTY)

 public:
  // Created by the start-up with the newly opened main window, its engine and the demo flag. The
  // window may be absent (tests drive the view without one).
  Tovren(QQuickWindow* window, QQmlEngine* engine, bool demo, QObject* parent = nullptr);
  ~Tovren() override;

  [[nodiscard]] bool demo() const { return state_.demo_mode; }
  [[nodiscard]] QQuickWindow* window() const override { return window_; }
  RootState& state() { return state_; }
  const RootState& state() const { return state_; }
  CallController& call_controller() { return *call_controller_; }
  const std::shared_ptr<CallController>& shared_call_controller() const { return call_controller_; }
  // The volumes chosen for people under "People in this call", set in the running call's mixer (a
  // call that just connected plays each of them at the chosen volume).
  void apply_participant_volumes_to_call();
  // A join of another call starts every person at 100 %.
  void clear_participant_volumes() { participant_volumes_.clear(); }
  // The call chat shows again (the chat toggle's first face).
  void reset_call_chat() { call_chat_hidden_ = false; }
  RootState& root_state() override { return state_; }
  CallSnapshot call_snapshot() const override { return call_controller_->snapshot_call_state(); }
  QObject* root_object() override { return this; }

  // The views (root_views.h).
  TOVREN_ROOT_VIEWS(TOVREN_VIEW_ACCESSOR)

  // The user hid the call chat: the call area of the room whose call is the user's fills the body.
  bool call_chat_hidden() const { return call_chat_hidden_; }
  TextInputState* composer_input() const { return input(InputName::Composer); }

  // One of the window's text inputs; QML reaches each through the family view that owns it.
  TextInputState* input(InputName name) const override;
  SliderState* slider(const QString& name) const;
  const std::vector<TextInputState*>& inputs() const { return inputs_; }
  // Where the root state keeps what was typed into `input`; null for a field whose text the root
  // does not keep (a secret, or a field read only when it is submitted).
  std::string* kept_text(const TextInputState* input);

  // The id of the layer that owns the keyboard; empty when none is open.
  QString topmost_layer() const;

  // One update step: the handler changes the state through the update record; then the regions whose
  // snapshots changed are pushed and the record's queue runs (tasks, settings save, focus, effects).
  void update(const std::function<void(RootUpdate&)>& handler, RenderCause cause = RenderCause::UserAction);
  void run_update(const std::function<void(RootUpdate&)>& handler, RenderCause cause = RenderCause::UserAction) override {
    update(handler, cause);
  }
  void finish_update(RootUpdate& update);
  // The end of a step that changed the quick switcher's query and nothing else: only its region
  // is pushed.
  void finish_quick_switch_update(RootUpdate& update);
  // Moves keyboard focus to the window's control with this objectName.
  void focus_control(const QString& object_name);
  // Carries out one request of a step (root_effects.cpp).
  void carry_out(Effect effect);

  // Rebuilds every region's snapshot and pushes it; only regions whose snapshot changed render.
  void push_region_snapshots(RenderCause cause = RenderCause::UserAction);
  // The regions that show the call: the server rail, the user widget, the channel sidebar, the
  // call stage and the call bar.
  void push_sidebar_snapshots(RenderCause cause);
  // One cycle of the call watcher of `session`: nothing unless the root still holds it.
  void apply_call_watch_tick(const SessionHandle& session);
  // Whether the last push patched the room-list regions (tests read it).
  const RoomRegionRefresh& room_region_refresh() const { return room_regions_; }
  // The pop-out call viewer, opened by the call view for the current call attempt; fed on every push
  // and closed when its call ends, a new attempt starts or its room leaves the list.
  void attach_call_viewer(QWindow* window, CallStage* stage, call_presentation::CallViewer* viewer);
  // "call-popout": raises the open viewer's window; else, while a call is being joined or is
  // connected and its room is in the list, opens one for it ("Could not open call viewer: " and
  // the error on the status line when its window cannot be made).
  void open_call_viewer();
  // The open viewer's window (tests look into it).
  QWindow* call_viewer_window() const { return call_viewer_ ? call_viewer_->window.data() : nullptr; }
  bool call_viewer_open() const { return call_viewer_.has_value(); }

  // Opens the room at a position of the room list (outside the list: only a re-render).
  void select_room_at(int index);
  void open_room(const QString& room_id);
  // Avatar downloads the views need; one download per address runs at a time.
  void request_avatar_downloads(const QStringList& sources);

  // Runs one of the program's actions ("tovren::QuickSwitch", ...). Returns whether it was handled.
  Q_INVOKABLE bool dispatch_action(const QString& action);
  // Enter in a text input with the kit's two flags (shift-enter arrives with both set).
  Q_INVOKABLE void handle_input_enter(bool secondary, bool shift);

  // Push-to-talk from the window's own key presses.
  void press_push_to_talk_from_key(const QString& key, bool control, bool alt, bool shift, bool platform, bool repeat);
  void release_push_to_talk_from_key(const QString& key);
  // Records the user's typing state for a room; the member list shows the own badge at once.
  // Sending the notice belongs to the session (connected with the Matrix layer).
  void set_own_typing(const std::string& room_id, bool typing);

  // Requests a debounced save of the settings (nothing in demo mode).
  void schedule_settings_save();
  void apply_appearance_settings();
  // The user used an emoji (picker or suggestion).
  void record_emoji_use(const QString& emoji);

  // The quit hook: queues "app_stopped" and starts the usage-report flush (once per run, shared
  // with the window close), stores the active composer draft and writes a pending settings save.
  void handle_app_quit();
  // Whether the main window may close now: not while attachments are still being copied, and not
  // before the drafts are written, the call left and the usage events flushed (window_close.h).
  bool handle_close_request();
  // The quit action: an active call is left first, raced against the close's bound, so that its
  // peers stop listing this device; then the application quits.
  void quit_application();
  // The drafts stores of the accounts, one per account for the root's life; none in the demo.
  std::shared_ptr<DraftStoreRegistry> draft_registry() const { return draft_registry_; }
  // The release check's answer: the rail shows its update button while it is set.
  void apply_update_answer(bool available);
  // Which saved accounts another process holds open (task of the sign-in screen).
  void check_accounts_open_elsewhere();
  // The sender that desktop notifications hand their targets back on.
  NotificationTargetSender notification_action_sender() const { return state_.notification_action_sender; }

 signals:
  void actionDispatched(const QString& action);
  void inputEnter(bool secondary, bool shift);
  // A rebind of the push-to-talk backend was requested (the backends connect here).
  void pushToTalkRebindRequested();
  // Requests that leave the root for the services that carry them out; each service connects here.
  // Secrets travel only in these calls and are cleared from their fields first.
  void mediaPreferencesChanged();
  void avatarDownloadsRequested(const QStringList& sources);
  void leaveCallRequested();
  void cameraToggleRequested();
  void screenShareToggleRequested();
  void deviceListRefreshRequested(quint64 generation);
  void roomLinkCopyRequested(const QString& room_id);
  void leaveRoomRequested(const QString& room_id);
  void removeFromSpaceRequested(const QString& room_id, const QString& space_id);
  void spaceRefreshRequested(const QString& space_id);
  void pinnedMessagesRefreshRequested(const QString& room_id);
  // The composer draft of a conversation was stored (the drafts store connects here).
  void draftStored(const QString& conversation, const QString& text);

 private:
  void launch(QueuedTask task);
  void create_inputs();
  void subscribe();
  void seed_demo();
  void load_settings_at_start();
  void load_saved_accounts();
  void apply_saved_accounts(Result<AccountList> list);
  void unlock_saved_account(const SavedAccount& account);
  void start_tasks();
  void start_notification_actions();
  void start_push_to_talk_plumbing();
  void restart_push_to_talk_backend();
  void receive_push_to_talk_status();
  void receive_push_to_talk_commands();
  void receive_mouse_button_recording();
  void receive_notification_actions();
  void store_active_draft();
  void watch_close_requests();
  void start_verification_setup();
  void apply_volume_sliders();
  void handle_silence_slider(double value);
  void handle_activation_slider(double value);
  void apply_voice_settings_to_call();
  // The Voice & Video page's readings of the running call (root_call_readings.cpp).
  VoiceCallReadings voice_call_readings() const;
  void step_participant_volume(const std::string& user_id, int step);
  void follow_selection_in_composer();
  void follow_thread_pane_in_composer();
  // The views and their regions, made from their entries (root_views.cpp).
  void make_views();
  void list_regions();
  // The regions' pushes of the root's own, for regions that read more than the state and the call
  // (root_snapshots.cpp).
  void push_member_list(const CallSnapshot& call, RenderCause cause);
  void push_server_rail(const CallSnapshot& call, RenderCause cause);
  void push_user_widget(const CallSnapshot& call, RenderCause cause);
  void push_channel_sidebar(const CallSnapshot& call, RenderCause cause);
  void push_call_stage(const CallSnapshot& call, RenderCause cause);
  void push_call_bar(const CallSnapshot& call, RenderCause cause);
  void push_layers(const CallSnapshot& call, RenderCause cause);
  void push_invitations(const CallSnapshot& call, RenderCause cause);
  void push_voice_settings(const CallSnapshot& call, RenderCause cause);
  void push_discover(const CallSnapshot& call, RenderCause cause);
  void push_threads(const CallSnapshot& call, RenderCause cause);
  void push_sign_in(const CallSnapshot& call, RenderCause cause);
  void push_composer(const CallSnapshot& call, RenderCause cause);
  void push_thread_composer(const CallSnapshot& call, RenderCause cause);
  void push_timeline(const CallSnapshot& call, RenderCause cause);
  void push_thread_timeline(const CallSnapshot& call, RenderCause cause);
  // Emoji: each list's picker follows its list's snapshot; the ":name" lists draw the skin tone.
  void push_emoji_picker(const CallSnapshot& call, RenderCause cause);
  void push_thread_emoji_picker(const CallSnapshot& call, RenderCause cause);
  void push_emoji_suggestions(const CallSnapshot& call, RenderCause cause);
  void push_thread_emoji_suggestions(const CallSnapshot& call, RenderCause cause);
  CallStageSnapshot selected_call_stage_snapshot(const CallSnapshot& call) const;
  CallBarSnapshot selected_call_bar_snapshot(const CallSnapshot& call) const;
  void push_call_viewer_snapshot();
  // Ends the status line's notice that is due and sets the one timer for the next.
  void follow_status_notice_timer();
  CallSnapshot current_call_snapshot() const;
  void rebind_push_to_talk();

  QPointer<QQuickWindow> window_;
  // With profiling on: when the first step since the last presented frame ran.
  std::optional<std::chrono::steady_clock::time_point> frame_started_;
  QQmlEngine* engine_ = nullptr;
  RootState state_;
  std::shared_ptr<CallController> call_controller_;
  // How loud each person of the call plays, by user id (100 without an entry); kept in memory only.
  std::map<std::string, std::int16_t> participant_volumes_;
  std::unique_ptr<SettingsSaver> settings_saver_;
  std::shared_ptr<DraftStoreRegistry> draft_registry_;
  QTimer* loading_timer_ = nullptr;
  std::optional<QPalette> base_palette_;
  std::optional<CallViewerRecord> call_viewer_;  // the kit's colours as the start-up applied them
  NotificationActionChannel* notification_channel_ = nullptr;
  PttChannels* ptt_channels_ = nullptr;
  bool lock_check_running_ = false;
  QTimer* volume_timer_ = nullptr;
  QTimer* notice_timer_ = nullptr;  // wakes the window when the status line's notice is due to end
  IdleHeapTrim* heap_trim_ = nullptr;  // gives freed heap back once the window idles after a room switch
  std::optional<StatusNotice> status_notice_;  // the notice the status line shows, while it lasts
  QFuture<void> pending_usage_report_;

  TOVREN_ROOT_VIEWS(TOVREN_VIEW_MEMBER)
  bool call_chat_hidden_ = false;  // flipped only by the call bar's chat toggle; never saved

  // Which pushes a region takes: every one, or only those not made while a composer action of
  // the thread pane runs.
  enum class PushedIn { EveryPush, WholePushOnly };
  // One region of the push: its snapshot rebuilt from the state and handed to its view.
  struct RegionPush {
    PushedIn pushed_in;
    std::function<void(const CallSnapshot& call, RenderCause cause)> push;
  };
  template <typename View, typename Push>
  void add_region(QPointer<View>& view, PushedIn pushed_in, Push push);
  // What the shown member list was last built from (push_member_list).
  struct MemberListBuilt {
    std::optional<members::MemberListInputs> inputs;
    int renders = 0;
  };
  MemberListBuilt member_list_built_;
  std::vector<RegionPush> region_pushes_;
  // Whether this push may patch the room-list regions rather than build them again.
  RoomRegionRefresh room_regions_;

  std::vector<TextInputState*> inputs_;
  std::array<TextInputState*, input_count> inputs_by_name_{};
  // The fields whose text the root state keeps, and where in their family's slice.
  std::map<const TextInputState*, std::string& (*)(RootState&)> kept_texts_;
  std::map<QString, SliderState*> sliders_;
};

// The root's own work on itself, queued by the steps of root/ (a family asks with a typed request).
inline void on_root(RootUpdate& update, std::function<void(Tovren&)> run) {
  update.request(effect::OnRoot{std::make_shared<effect::RootWork>(effect::RootWork{std::move(run)})});
}

}  // namespace tovren::ui
