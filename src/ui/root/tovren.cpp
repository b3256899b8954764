/*
 * Builds the window's root object and carries input from the window into the shared state. The
 * constructor makes the inputs, views, sliders and call controller before the steps that look them
 * up, then either seeds the demo and stops there or loads the settings and starts the tasks. Many
 * changes run as a RootUpdate step over state_, through update() or, for push-to-talk keys,
 * through a step built by hand and closed with finish_update. A few methods write state_ directly
 * and then save or push snapshots themselves. The call's state stays with the call controller and
 * is read as snapshots.
 */
#include "ui/session_port/link_previews.h"
#include "ui/root/tovren.h"

#include "call/call_operations.h"
#include "ui/session_port/typing_notices.h"  // typing

#include "ui/emoji/emoji_picker_view.h"
#include "ui/emoji/emoji_suggestions_view.h"
#include "ui/sign_in/sign_in_view.h"
#include "ui/session_start/session_start.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include "accounts/identity.h"
#include "accounts/saved_sessions.h"
#include "drafts/draft_store.h"
#include "settings/settings_saver.h"
#include "ui/demo/demo.h"
#include "ui/layers/layers_builder.h"
#include "ui/sidebar/sidebar_handlers.h"
#include "ui/root/idle_heap_trim.h"
#include "ui/root/keyboard_actions.h"
#include "ui/keyboard/window_activation.h"
#include "ui/keyboard/click_away.h"
#include "ui/ptt/ptt_handlers.h"
#include "ui/app/root_services.h"
#include "ui/members/members_builder.h"
#include "ui/app/room_rules.h"
#include "ui/theme/theme.h"
#include "ui/settings/settings_window_view.h"
#include "ui/settings/media_devices.h"
#include "ui/emoji/emoji_use.h"
#include "ui/navigation/conversation_navigation.h"

namespace tovren::ui {

namespace {
// Where a field's text is kept in its family's slice.
using KeptText = std::string& (*)(RootState&);

// One row of the input table, which create_inputs turns into a TextInputState. `kept` is a plain
// function pointer, so its lambdas can capture nothing; it is given the state on each call and
// finds the text there anew.
struct InputSpec {
  InputName name;
  TextInputState::Options options;
  KeptText kept = nullptr;  // none for a secret and for the fields only read when submitted
};

// Every text input of the root view, in creation order, and where its family's slice keeps what is
// typed into it. Secrets are masked and never kept.
std::vector<InputSpec> input_table() {
  using O = TextInputState::Options;
  // The two helpers differ only in the third option, the mask. The two composers spell out their
  // options because their last two differ as well: 8 and true in place of 1 and false.
  auto plain = [](const char* placeholder) { return O{QString::fromUtf8(placeholder), {}, false, 1, 1, false}; };
  auto secret = [](const char* placeholder) { return O{QString::fromUtf8(placeholder), {}, true, 1, 1, false}; };
  return {
      {InputName::RecoverySecret, secret("Enter recovery key or passphrase")},
      {InputName::AccountPassword, secret("Account password")},
      {InputName::QuickSwitch, plain("Search channels, people, or spaces…")},
      {InputName::RoomInvite, plain("Matrix user ID to invite"), [](RootState& s) -> std::string& { return s.room_settings.texts.invite; }},
      {InputName::RoomName, plain("Room name"), [](RootState& s) -> std::string& { return s.room_settings.texts.name; }},
      {InputName::RoomTopic, plain("Room topic"), [](RootState& s) -> std::string& { return s.room_settings.texts.topic; }},
      {InputName::RoomAlias, plain("#alias:server"), [](RootState& s) -> std::string& { return s.room_settings.texts.address; }},
      {InputName::SettingsMemberSearch, plain("Search members"), [](RootState& s) -> std::string& { return s.room_settings.texts.member_search; }},
      {InputName::MemberSearch, plain("Search members"), [](RootState& s) -> std::string& { return s.members.search_text; }},
      {InputName::MemberInvite, plain("Matrix user ID to invite"), [](RootState& s) -> std::string& { return s.members.invite_text; }},
      {InputName::PowerInvite, plain("0"), [](RootState& s) -> std::string& { return s.room_settings.texts.invite_level; }},
      {InputName::PowerKick, plain("50"), [](RootState& s) -> std::string& { return s.room_settings.texts.kick_level; }},
      {InputName::PowerBan, plain("50"), [](RootState& s) -> std::string& { return s.room_settings.texts.ban_level; }},
      {InputName::PowerRedact, plain("50"), [](RootState& s) -> std::string& { return s.room_settings.texts.redact_level; }},
      {InputName::PowerEventsDefault, plain("0"), [](RootState& s) -> std::string& { return s.room_settings.texts.events_default_level; }},
      {InputName::PowerStateDefault, plain("50"), [](RootState& s) -> std::string& { return s.room_settings.texts.state_default_level; }},
      {InputName::PowerUsersDefault, plain("0"), [](RootState& s) -> std::string& { return s.room_settings.texts.users_default_level; }},
      {InputName::EventType, plain("e.g. m.room.topic"), [](RootState& s) -> std::string& { return s.room_settings.texts.event_type; }},
      {InputName::EventLevel, plain("Power level"), [](RootState& s) -> std::string& { return s.room_settings.texts.event_level; }},
      {InputName::DisplayName, plain("New display name"), [](RootState& s) -> std::string& { return s.settings_window.display_name_text; }},
      {InputName::DeviceName, plain("Device name"), [](RootState& s) -> std::string& { return s.settings_window.device_actions.name_text; }},
      {InputName::DevicePassword, secret("Account password")},
      {InputName::SpaceInvitee, plain("@someone:example.org")},
      {InputName::SpaceName, plain("Name"), [](RootState& s) -> std::string& { return s.space_dialog.texts.name; }},
      {InputName::SpaceTopic, plain("What is this space about?"), [](RootState& s) -> std::string& { return s.space_dialog.texts.topic; }},
      {InputName::SpaceAddress, plain("#community:server"), [](RootState& s) -> std::string& { return s.space_dialog.texts.address; }},
      {InputName::SpaceFounders, plain("@alice:example.org, @bob:example.org"), [](RootState& s) -> std::string& { return s.space_dialog.texts.founders; }},
      {InputName::SpaceAlias, plain("community"), [](RootState& s) -> std::string& { return s.space_dialog.texts.alias; }},
      {InputName::DirectorySearch, plain("Room name, alias, or search term")},
      {InputName::DirectoryServer, plain("example.org")},
      {InputName::Composer, O{QStringLiteral("Message"), {}, false, 1, 8, true}},
      {InputName::EmojiSearch, plain("Find the perfect emoji"), [](RootState& s) -> std::string& { return s.timeline.emoji_search; }},
      // Threads: the browser's filter and the pane's reply field.
      {InputName::ThreadFilter, plain("Search loaded threads"), [](RootState& s) -> std::string& { return s.threads.filter_text; }},
      {InputName::ThreadComposer, O{QString::fromUtf8("Reply…"), {}, false, 1, 8, true}},
  };
}

}  // namespace


// Searches depth first, testing an item before its children, and returns the first match, which
// can be the starting item itself. With shown_only, a hidden item ends the search of its whole
// branch, so a match below it is not found. A null start gives null.
QQuickItem* find_item_by_name(QQuickItem* root, const QString& object_name, bool shown_only) {
  if (!root || (shown_only && !root->isVisible())) return nullptr;
  if (root->objectName() == object_name) return root;
  // The visual tree, not the object tree: items made by loaders and views hang below it only.
  for (QQuickItem* child : root->childItems())
    if (QQuickItem* found = find_item_by_name(child, object_name, shown_only)) return found;
  return nullptr;
}

// The order matters: sliders are handed to views, and loading the settings needs both the sliders
// and the call controller. Inputs, sliders and the heap trimmer get this object as their QObject
// parent, which deletes them with it.
Tovren::Tovren(QQuickWindow* window, QQmlEngine* engine, bool demo, QObject* parent)
    : QObject(parent), window_(window), engine_(engine) {
  state_.demo_mode = demo;
  port::install_link_preview_services();  // the send path's link previews
  // 1. Entities: inputs, region views and sliders.
  create_inputs();
  make_views();
  list_regions();
  struct SliderSpec {
    const char* name;
    double min, max, step, value;
  };
  // Each row gives name, minimum, maximum, step and start value: voice_hold runs from 0 to 2000 in
  // steps of 25 and starts at 250. The names are the keys slider() looks up, so renaming one means
  // changing its lookups too. Outside the demo, load_settings_at_start replaces the start values
  // with the saved ones.
  for (const SliderSpec& s : {SliderSpec{"activation_threshold", 0, 100, 1, 50}, SliderSpec{"silence_threshold", 0, 100, 1, 35},
                              SliderSpec{"voice_hold", 0, 2000, 25, 250}, SliderSpec{"ptt_release_delay", 0, 2000, 25, 0},
                              SliderSpec{"input_volume", 0, 200, 1, 100}, SliderSpec{"output_volume", 0, 200, 1, 100}})
    sliders_[QString::fromLatin1(s.name)] = new SliderState(QString::fromLatin1(s.name), s.min, s.max, s.step, s.value, this);
  // These lookups must follow the loop above, since slider() returns null for a name that is not
  // in the map yet.
  ptt_settings_->set_release_delay(slider("ptt_release_delay"));
  voice_settings_->set_volume_sliders(slider("input_volume"), slider("output_volume"));
  // The order of the arguments is hold time, silence threshold, activation threshold, which is not
  // the order in which the sliders are made.
  voice_settings_->set_voice_activity_sliders(slider("voice_hold"), slider("silence_threshold"), slider("activation_threshold"));

  heap_trim_ = new IdleHeapTrim(engine, this);

  // 2. Initial state.
  state_.settings.recent_emojis = default_recent_emojis();
  // The service is optional: when none is installed, the server list keeps the value it already
  // had.
  if (root_services().default_directory_servers) state_.discover.servers = root_services().default_directory_servers();
  call_controller_ = new_call_controller();
  state_.usage_report = make_usage_report_handle();
  state_.system_reduce_motion = system_prefers_reduced_motion();
  // A palette needs a QGuiApplication; under a plain QCoreApplication, or with no application at
  // all, the cast gives null and base_palette_ is left as it was. It is read before
  // apply_appearance_settings runs below, so it holds the palette from before that call.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) base_palette_ = QGuiApplication::palette();

  // 3 and 4. Subscriptions and the quit handler.
  subscribe();
  connect(this, &Tovren::pushToTalkRebindRequested, this, &Tovren::restart_push_to_talk_backend);
  // Closing the window leaves the call (the close waits for the call to be idle).
  connect(this, &Tovren::leaveCallRequested, this, [this] { leave_call(call_controller_); });
  // The root can also be built without an application object, in which case there is no quit
  // signal to connect to.
  if (QCoreApplication::instance())
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &Tovren::handle_app_quit);
  watch_close_requests();
  watch_window_activation(*this);
  watch_clicks_elsewhere(*this);

  // 5. Demo road.
  if (state_.demo_mode) {
    // The demo ends here: no settings file is loaded, and the settings saver, draft registry,
    // push-to-talk plumbing and tasks are not set up. Code that uses them has to allow for that,
    // as schedule_settings_save does.
    seed_demo();
    apply_appearance_settings();
    return;
  }

  // 6. Settings.
  load_settings_at_start();
  // Made only after loading, so a schedule_settings_save call during the load would raise the
  // generation but request no write.
  settings_saver_ = std::make_unique<SettingsSaver>(settings_file_path(), false);
  // Without a base directory for drafts the registry stays null.
  if (auto drafts = drafts_base_dir()) draft_registry_ = std::make_shared<DraftStoreRegistry>(*drafts);

  // 7. Push-to-talk plumbing (the services installed at start-up; the backend workers connect to
  // `pushToTalkRebindRequested`) and the notification-action channel.
  start_push_to_talk_plumbing();
  start_notification_actions();

  // 8. First snapshots, then the tasks.
  push_region_snapshots();
  start_tasks();
}

// The session's sync and loops end with the root, so the session and its account lock go with it.
Tovren::~Tovren() {
  // Both calls work on state_, which is still whole here because members are destroyed after the
  // destructor's body.
  settings::stop_microphone_test(state_);  // its devices close on a worker thread
  stop_session_loops(state_);
}

// Makes one input per table row and files it under its enum value, so input() can find it by index
// whatever the order of the rows. Only rows with a `kept` function enter kept_texts_.
void Tovren::create_inputs() {
  for (auto& spec : input_table()) {
    auto* input = new TextInputState(QString::fromLatin1(input_key(spec.name)), spec.options, this);
    inputs_.push_back(input);
    inputs_by_name_.at(static_cast<std::size_t>(spec.name)) = input;  // an input past the last fails loudly
    if (spec.kept) kept_texts_[input] = spec.kept;
  }
}

// Gives a pointer straight into state_, so writing through it changes the slice: for RoomName it
// points at room_settings.texts.name. Null means that the input keeps no text, as with the secrets
// and the quick switcher. Ask again after the state has changed rather than holding on to the
// pointer.
std::string* Tovren::kept_text(const TextInputState* input) {
  auto found = kept_texts_.find(input);
  return found == kept_texts_.end() ? nullptr : &found->second(state_);
}

// A name past the end of the array gives null here, whereas create_inputs throws for it.
TextInputState* Tovren::input(InputName name) const {
  const auto index = static_cast<std::size_t>(name);
  return index < inputs_by_name_.size() ? inputs_by_name_[index] : nullptr;
}

// An unknown name gives null. load_settings_at_start uses the result without a check, so its names
// must match those made in the constructor.
SliderState* Tovren::slider(const QString& name) const {
  auto found = sliders_.find(name);
  return found == sliders_.end() ? nullptr : found->second;
}

void Tovren::apply_voice_settings_to_call() { ptt::apply_voice_settings(*call_controller_, state_.settings); }

void Tovren::seed_demo() {
  update([](RootUpdate& u) { demo::seed_demo_workspace(u); });
}

// Spreads the loaded settings to the places that hold their own copy: the call controller, the
// sliders and the appearance. They go into state_ first because apply_voice_settings_to_call reads
// them from there. The controller and all six sliders must already exist.
void Tovren::load_settings_at_start() {
  state_.settings = load_settings_file();
  LiveSettings& s = state_.settings;
  call_controller_->set_call_sound_switches(s.sound_switches);
  // The saved input mode, thresholds and hold time are the call's from the first call on.
  apply_voice_settings_to_call();
  slider("input_volume")->set_value(s.media_preferences.input_volume);
  slider("output_volume")->set_value(s.media_preferences.output_volume);
  slider("activation_threshold")->set_value(s.voice_activation_threshold);
  slider("ptt_release_delay")->set_value(static_cast<double>(s.ptt_release_delay_ms));
  slider("silence_threshold")->set_value(s.voice_silence_threshold);
  slider("voice_hold")->set_value(static_cast<double>(s.voice_hold_ms));
  apply_appearance_settings();
  // Calls open the chosen devices with the chosen volumes and processing.
  call_controller_->with_state([&](CallState& call) {
    call.call_media_preferences = s.media_preferences;
    return 0;
  });
  // Sent last, so that a slot run by it finds the state, the sliders and the call already holding
  // the loaded preferences.
  emit mediaPreferencesChanged();
}

// Call this after changing state_.settings: the file contents are taken from the settings as they
// are now. Each request carries a higher generation than the one before, so after generation 4 the
// next request carries 5. The demo returns first and neither counts nor saves.
void Tovren::schedule_settings_save() {
  if (state_.demo_mode) return;
  ++state_.settings_save_generation;
  if (settings_saver_) settings_saver_->request_save(settings_file_from_live(state_.settings), state_.settings_save_generation);
}

// The status is set before the signal because the constructor connects the signal to
// restart_push_to_talk_backend on this same object, which runs during the emit. Set afterwards, it
// would overwrite any status written by that restart.
void Tovren::rebind_push_to_talk() {
  state_.ptt.status_text = ptt::kRebindingStatus;
  emit pushToTalkRebindRequested();
}

// The typing state is updated first, and the change it returns decides the rest: whether the
// member list is rebuilt and whether a notice goes out. The list can be refreshed without a
// session, but a notice needs one. The steady clock keeps changes of the system time from
// disturbing the timing.
void Tovren::set_own_typing(const std::string& room_id, bool typing) {
  auto change = typing::set_own_typing(state_.typing, room_id, typing, std::chrono::steady_clock::now());
  if (change.refresh_member_list) member_list_->set_snapshot(build_member_list_snapshot(state_));
  // Typing: the notices the typing state asks for (the room left first); a failed one is dropped.
  if (state_.session && change.send_notice)
    QCoro::connect(port::send_typing_notices(state_.session, room_id, change.stop_previous_room, typing, typing::own_typing_timeout),
                   this, [] {});
}

// The ui:: is needed because this method hides the free function of the same name. The settings
// are changed outside an update step, so the save and the new snapshots are asked for by hand,
// after the change they must contain.
void Tovren::record_emoji_use(const QString& emoji) {
  ui::record_emoji_use(state_.settings, emoji.toStdString());
  schedule_settings_save();
  push_region_snapshots();
}

// What the views draw of the call; push-to-talk and the window's close ask the controller itself.
CallSnapshot Tovren::current_call_snapshot() const {
  CallSnapshot call = call_controller_->snapshot_call_state();
  // Only the local copy is altered for the demo. Callers that ask the controller directly, such as
  // topmost_layer and the push-to-talk methods, do not see the demo's call.
  if (state_.demo_mode) demo::present_demo_call(call);
  return call;
}

void Tovren::select_room_at(int index) {
  update([&](RootUpdate& u) {
    // The sign is tested before the cast, as -1 would otherwise turn into a huge unsigned index. A
    // negative index leaves the step with nothing to do.
    if (index >= 0) navigation::select_room_at(u, static_cast<std::size_t>(index));
  });
}

void Tovren::open_room(const QString& room_id) {
  update([&](RootUpdate& u) { sidebar::open_room(u, room_id.toStdString()); });
}

// Gives the name of the overlay layer on top, or an empty string when there is none. The length is
// passed explicitly, so the conversion does not depend on a terminating null.
QString Tovren::topmost_layer() const {
  auto top = topmost_overlay_layer(current_layer_states(state_, call_controller_->snapshot_call_state()));
  return top ? QString::fromUtf8(top->data(), static_cast<qsizetype>(top->size())) : QString();
}

void Tovren::press_push_to_talk_from_key(const QString& key, bool control, bool alt, bool shift, bool platform, bool repeat) {
  // Every key of the window passes here: one that is no push-to-talk queues nothing and costs no step.
  const bool recording = state_.ptt.binding_recording.row.has_value();
  // Escape while recording is the Escape chain's: it ends the recording and goes no further.
  if (recording && key == QLatin1String("Esc")) return;
  // The step is built by hand instead of through update() so that finishing it can be left out for
  // keys that queue nothing.
  RootUpdate step(state_);
  ptt::press_key(step, ptt::KeyPress{key.toStdString(), PttModifiers{control, alt, shift, platform}, repeat},
                 call_controller_->snapshot_call_state());
  // A key pressed during a recording finishes the step even with no effects queued. `recording`
  // was read before press_key, so a press that ends the recording still counts as part of it.
  if (recording || !step.effects.empty()) finish_update(step);
}

// The counterpart of the key press, with two separate roads. During a recording, the release goes
// to finish_ptt_modifier_recording, the step is finished whatever it queued, and release_key is
// not reached. Otherwise the release goes to push-to-talk, and the step is finished only when it
// queued an effect.
void Tovren::release_push_to_talk_from_key(const QString& key) {
  RootUpdate step(state_);
  if (state_.ptt.binding_recording.row) {
    ptt::finish_ptt_modifier_recording(step, key.toStdString(), state_.ptt.mouse_recorder_worker != nullptr);
    finish_update(step);
    return;
  }
  ptt::release_key(step, key.toStdString(), call_controller_->snapshot_call_state());
  if (!step.effects.empty()) finish_update(step);
}

// The signal follows the action, so its slots see the action's result. It is sent for unhandled
// actions too; only the return value tells the two apart.
bool Tovren::dispatch_action(const QString& action) {
  bool handled = run_key_action(*this, action.toStdString());
  emit actionDispatched(action);
  return handled;
}

void Tovren::handle_input_enter(bool secondary, bool shift) { emit inputEnter(secondary, shift); }

}  // namespace tovren::ui
