// The one call controller of the process: the call state behind its lock, the slot of the call
// adapter that a signed-in session installs, and the lock that serialises long call operations.
// Views read the call through `snapshot_call_state`.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "audio/cues.h"
#include "base/error.h"
#include "matrix/calls/call_membership.h"
#include "matrix/session/channel.h"
#include "records/records.h"
#include "settings/live_settings.h"
#include "call/video_frames.h"
#include "video/rgba_frame.h"

namespace tovren {

enum class CallPhase : std::uint8_t { Idle = 0, Connecting = 1, Connected = 2 };
using SoundSwitches = tovren::SoundPreferences;
using audio::CallSound;

struct LocalAudioState {
  std::uint64_t hold_ms = 250;
  std::uint8_t activation_threshold = 50;
  std::uint8_t silence_threshold = 35;
  VoiceInputMode voice_input_mode = VoiceInputMode::PushToTalk;
  SoundSwitches sound_switches;
  bool muted = false;
  bool deafened = false;
  bool microphone_test_active = false;
  bool push_to_talk_held = false;

  bool operator==(const LocalAudioState&) const = default;
};

// A call notification received from another member of a room, as the session's handlers read it.
struct IncomingCallNotice {
  std::string room_id;
  std::string sender;             // user id
  std::string notification_type;  // "ring" or "notification"
  std::optional<std::string> event_id;
  std::uint64_t expires_at_ms = 0;  // milliseconds since the Unix epoch
  bool video = false;
};

// The call that rings (or is announced) in another room: who calls, where, and until when.
struct IncomingCall {
  std::string room_id;
  std::string room_name;
  std::string caller_name;  // the caller's display name in the room, else the user id
  std::optional<std::string> notification_event_id;
  std::chrono::steady_clock::time_point received_at;
  std::uint64_t expires_at_ms = 0;
  bool ring = false;
  bool video = false;
  bool direct = false;

  bool operator==(const IncomingCall&) const = default;
};

struct CallError {
  std::vector<std::string> texts;
  std::uint64_t call_id = 0;
  std::string room_id;
  std::string room_name;
  // "Could not join the call: " and the reason with its causes; a failed call membership's own text
  std::string message;
  bool permission_denied = false;  // the homeserver refused the call membership
  std::uint64_t serial = 0;        // one per recorded failure, never reused
};

// The room of a call being joined: its id and display name, how many were already in its call
// when the join started, and its kind.
struct CallRoom {
  std::string room_id;
  std::string room_name;
  std::uint64_t participants = 0;
  RoomKind kind = RoomKind::Voice;
};

class VoiceSession;

// The newest frames of the call's video, as the stage copies them: the own camera and screen share
// as captured (R, G, B, A) and each remote participant's camera and screen share by identity as
// the decoder hands them over (B, G, R, A).
struct CallVideoFrames {
  std::optional<video::RgbaFrame> camera;
  std::optional<video::RgbaFrame> screen_share;
  std::map<std::string, RemoteVideoFrame> remote_cameras;
  std::map<std::string, RemoteVideoFrame> remote_screen_shares;
};

// The connected call as the adapter's start returned it.
struct ActiveCall {
  std::string room_id;
  std::string focus_service_url;
  std::shared_ptr<VoiceSession> voice;
  std::uint64_t call_id = 0;
};

// What one upkeep pass of the connected call found: nothing to act on, a message for the user, or
// that the call cannot go on (the text says why).
struct CallUpkeep {
  enum class Outcome : std::uint8_t { Nothing, Message, CallOver };
  Outcome outcome = Outcome::Nothing;
  std::string text;

  bool operator==(const CallUpkeep&) const = default;
};

class CallAdapter {
 public:
  virtual ~CallAdapter() = default;
  // The operations in their slot order; where ours are named differently the slot's name is given.
  // Opens the devices, connects the voice session through the room's focus and publishes this
  // device's call membership; `cancel` is checked between the long steps (start_call_operation).
  virtual QCoro::Task<Result<ActiveCall>> start_call(CallRoom room, std::uint64_t call_id, LocalAudioState audio,
                                                     std::shared_ptr<std::atomic<bool>> cancel);
  // Withdraws the membership and releases the call's media; never fails (leave_call_operation).
  virtual QCoro::Task<void> leave_call_media(ActiveCall call);
  // Opens and publishes (on) or withdraws and releases (off) the camera or the screen share; an
  // abandoned change (`cancel` raised) undoes itself and succeeds (set_local_video_operation).
  virtual QCoro::Task<Status> set_local_video(ActiveCall call, bool screen, bool on, std::shared_ptr<std::atomic<bool>> cancel);
  // The adapter asks the controller itself whether the call is connected.
  virtual void apply_local_audio_state(const LocalAudioState& state) = 0;
  // The newest local and remote frames; empty without video (collect_video_sources: the frames,
  // not their sources, and the remote ones are added by the controller).
  virtual CallVideoFrames video_frames() const { return {}; }
  // One upkeep pass of the connected call (media keys to the devices that joined, the membership
  // renewed when `renew` is set); its errors are dropped, the next pass tries again
  // (maintain_call_operation).
  virtual QCoro::Task<CallUpkeep> maintain_call(ActiveCall call, bool renew);
  // Tells the caller's side that the call was declined (a direct chat's call with its
  // notification's id only); never fails (decline_call_operation).
  virtual QCoro::Task<void> decline_call(IncomingCall call);
  // The ring cue once, on the call's engine or the one kept for sounds.
  virtual void play_ring_cue() {}
  // One call sound (join, leave, mute, ...), on the same engine as the ring cue.
  virtual void play_sound_cue(CallSound) {}
  // Not a slot: the new-message or new-invitation cue, on the same engine; `failed` hears why the
  // engine for sounds could not be opened (on any thread).
  virtual void play_notification_cue(bool /*invitation*/, std::function<void(std::string)> /*failed*/) {}
  virtual void play_push_to_talk_tone(bool pressed) = 0;  // play_ptt_tone
  // The microphone's level in the call, 0 to 100; 0 without call media.
  virtual std::uint8_t input_level_percent() const { return 0; }
  // Whether the microphone transmits now; false without call media.
  virtual bool is_speaking() const { return false; }
  // Switches the running call's devices (or the standby engine's) or updates them in place; with
  // `retry_missing_devices` a stream that went away is reopened. Without devices it succeeds.
  virtual QCoro::Task<Status> apply_device_preferences_operation(MediaPreferences preferences, bool retry_missing_devices);
  // Asks a screen share that is still starting to give up.
  virtual void request_screen_share_stop() {}
  // A participant's playback gain (a user id covers each of their devices); lost without call media.
  virtual void set_participant_gain(const std::string& /*identity*/, std::uint16_t /*percent*/) {}
  // What is wrong with the call's media now; none when nothing is, or without call media.
  virtual std::optional<std::string> current_media_problem() const { return std::nullopt; }
  // (camera present, screen share present) in the call media; none from an adapter that cannot tell.
  virtual std::optional<std::pair<bool, bool>> local_video_flags() const { return std::nullopt; }
  // Not a slot: the remote participants (by identity) heard speaking a moment ago.
  virtual std::vector<std::string> speaking_participants() const { return {}; }
};

inline constexpr const char* not_connected_text = "Call session is not connected to Matrix";
inline constexpr const char* still_connecting_text = "Call session is still connecting to Matrix";
inline constexpr const char* join_failed_prefix = "Could not join the call: ";
// A call membership the homeserver refused for lack of permission (the failure offers the room's
// permission settings).
inline constexpr const char* membership_denied_text =
    "The server denied permission to join this call. Ask a room administrator to check Room Settings → "
    "Permissions → Join calls. Set it to 0 to allow ordinary members to join.";
// A call membership the homeserver could not be reached for, or refused otherwise.
inline constexpr const char* membership_failed_text =
    "Could not update your call membership on the Matrix server. Check your connection and try again.";
inline constexpr const char* not_in_call_text = "not in an active call";
inline constexpr const char* camera_publish_failed_prefix = "Could not publish the camera: ";
inline constexpr const char* screen_share_publish_failed_prefix = "Could not publish the screen share: ";

struct CallState {
  std::optional<std::pair<std::string, std::string>> call_room;  // (room id, room name)
  std::optional<CallRoom> joining_room;                          // the whole record of call_room
  std::optional<std::uint64_t> pending_connection;               // call id of a session being installed
  std::optional<ActiveCall> active_call;
  std::optional<std::string> call_message;
  std::vector<matrix::CallParticipant> call_members;  // devices served by the last upkeep pass
  std::chrono::steady_clock::time_point maintained_at;
  MediaPreferences call_media_preferences;
  std::optional<IncomingCall> incoming_call;
  std::optional<CallError> call_error;
  std::chrono::steady_clock::time_point created_at;
  std::optional<std::chrono::steady_clock::time_point> connected_at;
  std::optional<std::chrono::steady_clock::time_point> next_ring_at;  // when the ring cue sounds next
  LocalAudioState local_audio;
  std::shared_ptr<std::atomic<bool>> cancel_join = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> cancel_media = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> screen_share_cancel = std::make_shared<std::atomic<bool>>(false);
  std::uint64_t video_revision = 0;
  std::uint64_t current_call_id = 0;
  std::uint64_t calls_lost = 0;  // connected calls that ended because they could not go on
  std::uint64_t call_errors_recorded = 0;
  bool speaking = false;
  bool camera_on = false;
  bool screen_sharing = false;
  bool screen_share_starting = false;
  bool remote_video = false;
  CallPhase phase = CallPhase::Idle;
};

// The copy of the call state that views take when they render.
struct CallSnapshot {
  CallPhase phase = CallPhase::Idle;
  bool reconnecting = false;  // connected, but the media connection is lost and being restored
  std::optional<std::string> call_room_id;
  std::optional<std::string> call_room_name;
  std::vector<std::string> participant_identities;
  std::vector<std::string> media_room_identities;  // every remote participant in the media room
  std::vector<std::string> speaking_identities;  // remote participants heard speaking
  std::optional<std::string> media_problem;
  std::optional<bool> media_encryption;  // the call's media end to end encrypted; none without a call
  std::optional<std::string> call_error;    // the current attempt's error text
  std::optional<std::string> call_message;  // the last call message (a refused join)
  bool effective_mute = false;
  bool deafened = false;
  bool camera_on = false;
  bool screen_sharing = false;
  bool screen_share_starting = false;
  bool remote_video = false;
  bool speaking = false;
  std::uint8_t input_level = 0;  // the microphone's level while connected, 0 to 100
  std::optional<bool> push_to_talk_transmitting;  // set while connected in push-to-talk mode
  bool push_to_talk_held = false;
  VoiceInputMode voice_input_mode = VoiceInputMode::PushToTalk;
  std::uint64_t call_id = 0;
  bool ringing_incoming_call = false;
  std::optional<IncomingCall> incoming_call;

  bool operator==(const CallSnapshot&) const = default;
};

class CallController {
 public:
  CallController();

  CallSnapshot snapshot_call_state() const;
  // True only while the call is connected and became connected at or before `at`.
  bool connected_past_instant(std::chrono::steady_clock::time_point at) const;
  std::uint64_t current_call_id() const;
  // How many connected calls ended because they could not go on (the window says so once each).
  std::uint64_t calls_lost() const;
  LocalAudioState local_audio_state() const;

  // The adapter of the connected session; "call session is not connected to Matrix" before one.
  Result<std::shared_ptr<CallAdapter>> adapter() const;
  void install_adapter(std::shared_ptr<CallAdapter> adapter);

  // Flips muted (nothing while deafened) or deafened and hands the local audio state to the adapter.
  // With an adapter each flip then plays its sound (Mute or Unmute, Deafen or Undeafen).
  void toggle_mute();
  void toggle_deafen();
  // Plays the sound when its switch is on: voice connection for Join and Leave, mute for Mute and
  // Unmute, deafen for the others. Nothing plays without an adapter.
  void play_call_sound(CallSound sound);
  void set_call_sound_switches(const SoundSwitches& switches);
  void set_voice_input_mode(VoiceInputMode mode, std::uint8_t activation, std::uint8_t silence, std::uint64_t hold_ms);
  // Stores the held flag only while connected, then hands the local audio state to the adapter.
  void set_push_to_talk_held(bool held);
  void play_push_to_talk_tone(bool pressed);
  // The new-message (or, with `invitation`, new-invitation) cue; the caller decides whether it
  // plays. Nothing plays without an adapter.
  void play_notification_cue(bool invitation, std::function<void(std::string)> failed);

  // Turns the camera (screen = false) or the screen share on or off in the current call, one call
  // operation at a time; a call that ended or changed meanwhile is left alone. The error is also
  // recorded as the call's message.
  QCoro::Task<Status> set_local_video(bool screen, bool on);
  // The newest video frames of the call, through the adapter.
  CallVideoFrames video_sources_snapshot() const;

  // Records the error of attempt `call_id` when it is still the current one: the phase returns to
  // idle and the room is cleared.
  void record_call_error(std::uint64_t call_id, const CallRoom& room, const Error& error);
  // Drops the stored error (and the call message) when it belongs to attempt `call_id`.
  void dismiss_call_error(std::uint64_t call_id);
  // A copy of the stored error of the last failed attempt.
  std::optional<CallError> call_error() const;
  // Stops transmitting: the gate closes whatever the mode (joins and leaves call it first).
  void close_call_transmission();
  // Held across the adapter work of joins, leaves and session installs.
  matrix::AsyncMutex& call_operation_lock() { return operation_lock_; }

  // Records a notice from another member as the incoming call (replacing any earlier one); false
  // for a voice channel's call and for the room of the current call, which do not ring.
  bool set_incoming_call(const IncomingCallNotice& notice, const RoomSummary& room, const std::string& room_name);
  // Ends the incoming call once it is over at `now_ms`, or once `grace` has passed since it came
  // while nobody (`participants`) is in the room's call; true when it was ended.
  bool expire_incoming_call(std::uint64_t now_ms, std::uint64_t participants, std::chrono::steady_clock::duration grace);
  // Takes the incoming call out (answered or declined): the ringing stops.
  std::optional<IncomingCall> take_incoming_call();
  // Plays the ring cue when it is due at `now` (and the incoming-call sound is on), then moves the
  // next one 2.2 seconds on.
  void ring_if_due(std::chrono::steady_clock::time_point now);

  // Test and demo hooks for the phase and room of the current call.
  void set_call_room_for_test(std::optional<std::pair<std::string, std::string>> room, CallPhase phase);

  // Runs `change` on the locked state (short updates only; never calls the adapter).
  template <typename F>
  auto with_state(F&& change) {
    std::lock_guard lock(state_mutex_);
    return change(state_);
  }

 private:
  void push_local_audio();

  mutable std::mutex state_mutex_;
  CallState state_;
  mutable std::mutex adapter_mutex_;
  std::shared_ptr<CallAdapter> adapter_;
  matrix::AsyncMutex operation_lock_;
};

// Inside the caller's state lock: raises the attempt's cancel flag and replaces it, and moves the
// call id on.
void end_call_attempt(CallState& state);

std::shared_ptr<CallController> new_call_controller();

}  // namespace tovren
