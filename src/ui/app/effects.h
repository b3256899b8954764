// What an update step asks of the window or of a process-wide service once the state is pushed:
// each is a typed request that the root carries out (root/root_effects.cpp). Handlers queue them on
// their RootUpdate; tests read the queue.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "records/records.h"
#include "settings/settings_file.h"
#include "ui/app/text_inputs.h"
#include "ui/regions/render_cause.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui {

namespace call {
// A button of the pop-out call viewer.
enum class CallViewerAction { Mute, Deafen, Leave };
}  // namespace call

class RootLink;
class RootUpdate;
class Tovren;

namespace effect {

// Opens a link with the desktop's opener.
struct OpenLink {
  QUrl url;
};
// Puts the text on the clipboard.
struct CopyText {
  QString text;
};
// Sets what a window input shows (no change event); an empty text clears it.
struct ReplaceInputText {
  InputName input;
  QString text;
};
// Clears a masked input; its secret is dropped unread.
struct DiscardSecret {
  InputName input;
};
// Downloads the avatars the views need.
struct DownloadAvatars {
  QStringList sources;
};
// The appearance settings changed: the window takes them (palette, scale, fonts).
struct ApplyAppearance {};
// Runs an update step after a delay (a pause before a search, the end of a highlight or of a closing
// animation); the timer belongs to the root and ends with it.
struct StepAfter {
  std::chrono::milliseconds delay{0};
  std::function<void(RootUpdate&)> step;
  RenderCause cause = RenderCause::UserAction;
};
// Saves the active composer draft after the drafts' pause.
struct SaveDraft {};
// Ends the own typing notice in the room.
struct EndOwnTyping {
  std::string room_id;
};
// Runs one of the program's actions ("tovren::QuickSwitch").
struct DispatchAction {
  QString action;
};
// Gives the focus to the control `object_name` once the layer `layer_id` has finished closing.
struct FocusAfterLayerClose {
  std::string layer_id;
  QString object_name;
};
// Inserts the text into a window input at the caret, at its end without one; `placed`, when set,
// hears where the caret goes after the insertion.
struct InsertText {
  InputName input;
  QString text;
  std::optional<int> caret;
  std::function<void(int)> placed;
};
// The composer's text goes into the active conversation's draft (before a write of the drafts).
struct KeepComposerDraft {};
// Ends a window close without asking again: the close is finished and the window goes.
struct CloseWindow {};
// Closes the composer's emoji suggestions.
struct DismissEmojiSuggestions {};
// Opens the drafts store of the session, while it is still the root's; its drafts reach the composer.
struct OpenDraftsStore {
  SessionHandle session;
};
// Restarts the program, where the start-up installed a way to.
struct RestartApplication {};

// The call and its devices.
enum class CallAction {
  Leave,
  ToggleCamera,
  ToggleScreenShare,
  ContinueScreenShare,
  ToggleMute,
  ToggleDeafen,
  AnswerIncoming,
  DeclineIncoming
};
struct Call {
  CallAction action;
};
// Joins the voice channel `room_id` (none: the room of the current call again).
struct JoinVoiceChannel {
  std::optional<std::string> room_id;
};
// The pop-out call viewer opens for the current call (or the open one comes to the front).
struct OpenCallViewer {};
// A viewer button's request, run against the call as the controller holds it then.
struct CallViewerRequest {
  call::CallViewerAction action;
  std::uint64_t viewer_call_id = 0;
};
// The call bar's failure banner was dismissed for attempt `call_id`.
struct DismissCallError {
  std::uint64_t call_id = 0;
};
// The failure banner's "Room permissions": the room's settings open on their Permissions tab.
struct OpenRoomPermissions {
  std::string room_id;
};
// The call failure notice's action was pressed for failure `serial`: it acts on the failure the
// call controller holds then.
struct CallFailurePressed {
  std::uint64_t serial = 0;
};
// The device lists are read again (`generation` numbers the request).
struct RefreshDevices {
  std::uint64_t generation = 0;
};
// The media preferences (voice processing) changed.
struct MediaPreferencesChanged {};
// The device tests end (the microphone test, the level meter and the camera preview): the account
// they ran for is being left.
struct EndDeviceTests {};
// The call sounds that are switched on changed; a running call takes them at once.
struct SetCallSounds {
  SoundPreferences sounds;
};

// Push-to-talk: pressed (the tone plays unless it was already held), released (its tone plays),
// and let go of (held no more; the voice settings apply again).
struct PressPushToTalk {
  bool was_held = false;
};
struct PushToTalkReleaseTone {};
struct LetGoPushToTalk {};
// The push-to-talk backend is chosen and started again for the bindings.
struct RebindPushToTalk {};

// Requests about a room that leave the root for the services connected to its signals.
enum class RoomAction { CopyLink, Leave, RemoveFromSpace, RefreshSpace };
struct RoomRequest {
  RoomAction action;
  QString room_id;
  QString space_id;
};

// Starts work that outlives the step (a file copy, a page load, a player's events) and reports back
// through the link, in update steps of its own; `name` says what it is, for tests and the log.
struct StartWork {
  std::string name;
  std::function<void(RootLink)> start;
};
// The root's own work on itself (its refresh pass, its close), queued by the steps of root/ only
// (on_root, root/tovren.h): a family asks with one of the typed requests. Its body is a type of
// root/ (root/root_work.h), which no floor below can include, so no family can make one.
struct RootWork;
struct OnRoot {
  std::shared_ptr<RootWork> work;
};

// The timeline's own view actions, asked for by the families below it (the composer).
// Brings the loaded message with this event id to the top of the list and marks it for a moment.
struct HighlightMessage {
  std::string event_id;
};
// The open conversation's list goes to its newest message: back at the live end first when it
// shows a stretch of older history (a search hit's or a jump's context).
struct ShowNewestMessages {};

// Conversation: what the timeline asks of the families that stand above it.
// A primary click on a link of a message: the window's own Matrix links, else the desktop's opener.
struct OpenMessageLink {
  std::string link;
  double x = 0;
  double y = 0;
};
// A click on a message's sender: their profile card at (x, y).
struct OpenSenderProfile {
  std::string user_id;
  std::string name;
  double x = 0;
  double y = 0;
};
// The room's settings dialog opens.
struct OpenRoomSettings {
  std::string room_id;
};
// Pins the message `event_id` of the room, or takes its pin off.
struct SetMessagePin {
  std::string room_id;
  std::string event_id;
  bool unpin = false;
};

// The side panels, the settings window and the session's start: requests to another family.
// A member list's row opens the person's profile card at the window point (x, y); `room_id` is
// the room whose members it lists.
struct OpenUserProfile {
  MemberSummary member;
  double x = 0;
  double y = 0;
  std::optional<std::string> room_id;
};
// The rail's "add a space" menu opens.
struct OpenAddSpaceMenu {};
// The room is left (the room settings' Leave).
struct LeaveRoom {
  std::string room_id;
};
// The own device `device_id` is asked to verify (the settings' device list).
struct RequestDeviceVerification {
  std::string device_id;
};
// The settings window opens on its devices (the timeline's encryption notice).
struct OpenEncryptionSettings {};
// The session just activated connects its calls.
struct ConnectSessionCalls {};
// The leaving session's call is left and its calls disconnected; `then` runs in a step of its own
// once the call is left (the server sign-out).
struct DisconnectSessionCalls {
  std::function<void(RootUpdate&)> then;
};
// The session's loops start (sync, refresh, wake, token save, call watch), unless the root holds
// another session by then.
struct StartSessionLoops {
  SessionHandle session;
};
// With TOVREN_PROFILE_STARTUP set, the next frame drawn is reported as the first workspace frame.
struct ReportFirstWorkspaceFrame {};

}  // namespace effect

using Effect = std::variant<effect::OpenLink, effect::CopyText, effect::ReplaceInputText, effect::DiscardSecret,
                            effect::DownloadAvatars, effect::ApplyAppearance, effect::StepAfter, effect::SaveDraft,
                            effect::EndOwnTyping, effect::DispatchAction, effect::FocusAfterLayerClose,
                            effect::InsertText, effect::KeepComposerDraft, effect::CloseWindow,
                            effect::DismissEmojiSuggestions, effect::OpenDraftsStore, effect::RestartApplication, effect::Call,
                            effect::JoinVoiceChannel, effect::OpenCallViewer, effect::CallViewerRequest,
                            effect::DismissCallError, effect::OpenRoomPermissions, effect::CallFailurePressed,
                            effect::RefreshDevices, effect::MediaPreferencesChanged, effect::EndDeviceTests, effect::SetCallSounds,
                            effect::PressPushToTalk, effect::PushToTalkReleaseTone, effect::LetGoPushToTalk,
                            effect::RebindPushToTalk, effect::RoomRequest, effect::StartWork,
                            effect::OnRoot,
                            // the timeline's own view actions
                            effect::HighlightMessage,
                            effect::ShowNewestMessages,
                            // conversation
                            effect::OpenMessageLink, effect::OpenSenderProfile, effect::OpenRoomSettings,
                            effect::SetMessagePin,
                            // the side panels, the settings window and the session's start
                            effect::OpenUserProfile, effect::OpenAddSpaceMenu, effect::LeaveRoom,
                            effect::RequestDeviceVerification, effect::OpenEncryptionSettings,
                            effect::ConnectSessionCalls, effect::DisconnectSessionCalls, effect::StartSessionLoops,
                            effect::ReportFirstWorkspaceFrame>;

}  // namespace tovren::ui
