/*
 * Keeps the call state behind one mutex and the installed adapter behind another, and carries user
 * actions from the first to the second. A typical setter changes the state under its lock,
 * releases it, then hands the adapter a copy. Where both mutexes are held at once, the state's is
 * taken first. Video changes also queue on an operation lock and compare call ids after each wait,
 * so the outcome for an ended call does not touch the state of a later one. The base adapter's
 * operations defined here are the defaults for a session without media.
 */
#include "call/call_controller.h"

#include "call/call_media.h"
#include "call/voice_session.h"

namespace tovren {

CallController::CallController() { state_.created_at = std::chrono::steady_clock::now(); }

std::shared_ptr<CallController> new_call_controller() { return std::make_shared<CallController>(); }

CallSnapshot CallController::snapshot_call_state() const {
  // A clone of the adapter: its operations run outside the adapter's lock, and should it be the
  // last reference it is released after the state lock.
  std::shared_ptr<CallAdapter> adapter;
  {
    std::lock_guard adapter_lock(adapter_mutex_);
    adapter = adapter_;
  }
  std::lock_guard lock(state_mutex_);
  CallSnapshot s;
  s.phase = state_.phase;
  if (state_.call_room) {
    s.call_room_id = state_.call_room->first;
    // An empty name is left unset, so a view can tell "no name" from a name by the optional alone.
    if (!state_.call_room->second.empty()) s.call_room_name = state_.call_room->second;
  }
  if (state_.active_call && state_.active_call->voice) {
    s.participant_identities = state_.active_call->voice->participant_identities();
    s.media_encryption = state_.active_call->voice->encrypts_media();
    s.media_room_identities = state_.active_call->voice->room_participant_identities();
    // An interruption counts as reconnecting only in the connected phase; while a call is still
    // being set up it is not reported.
    s.reconnecting = state_.phase == CallPhase::Connected && state_.active_call->voice->media_interrupted();
  }
  if (state_.call_error) s.call_error = state_.call_error->message;
  s.call_message = state_.call_message;
  const LocalAudioState& audio = state_.local_audio;
  // The microphone test holds the microphone: the call sends nothing of it meanwhile.
  s.effective_mute = audio.muted || audio.deafened || audio.microphone_test_active;
  s.deafened = audio.deafened;
  const bool connected = state_.phase == CallPhase::Connected;
  s.screen_share_starting = state_.screen_share_starting && connected;
  s.remote_video = state_.remote_video;
  s.speaking = state_.speaking;
  std::optional<std::pair<bool, bool>> video_flags;
  // Lock order: the call state, then the call media's lock inside the adapter's operations.
  if (adapter) {
    video_flags = adapter->local_video_flags();
    if (connected) {
      // The adapter's live answer replaces the stored flag only while connected; otherwise the
      // value copied from the state above stands.
      s.speaking = adapter->is_speaking();
      s.speaking_identities = adapter->speaking_participants();
      s.input_level = adapter->input_level_percent();
    }
    // What is wrong with the call's media now (a device that stopped, a share that failed).
    s.media_problem = adapter->current_media_problem();
  }
  // The camera follows the call media; a screen share counts once it is also published.
  s.camera_on = (video_flags ? video_flags->first : state_.camera_on) && connected;
  // Both sides must agree: the stored flag says the share was published, the adapter's flag that
  // it is still present. An adapter that cannot tell counts as present, leaving the stored flag to
  // decide.
  s.screen_sharing = (video_flags ? video_flags->second : true) && state_.screen_sharing && connected;
  // Without a problem of the media themselves, the last call message (a lost call's reason).
  if (!s.media_problem) s.media_problem = state_.call_message;
  s.push_to_talk_held = audio.push_to_talk_held;
  s.voice_input_mode = audio.voice_input_mode;
  if (state_.phase == CallPhase::Connected && audio.voice_input_mode == VoiceInputMode::PushToTalk)
    s.push_to_talk_transmitting = audio.push_to_talk_held;
  s.call_id = state_.current_call_id;
  s.ringing_incoming_call = state_.incoming_call.has_value();  // its layer shows for a ring or an announcement alike
  s.incoming_call = state_.incoming_call;
  return s;
}

std::uint64_t CallController::current_call_id() const {
  std::lock_guard lock(state_mutex_);
  return state_.current_call_id;
}

std::uint64_t CallController::calls_lost() const {
  std::lock_guard lock(state_mutex_);
  return state_.calls_lost;
}

LocalAudioState CallController::local_audio_state() const {
  std::lock_guard lock(state_mutex_);
  return state_.local_audio;
}

// The returned pointer shares ownership, so the adapter can be used after the lock is released and
// stays alive even if another one is installed meanwhile.
Result<std::shared_ptr<CallAdapter>> CallController::adapter() const {
  std::lock_guard lock(adapter_mutex_);
  if (!adapter_) return std::unexpected(Error("call session is not connected to Matrix"));
  return adapter_;
}

void CallController::install_adapter(std::shared_ptr<CallAdapter> adapter) {
  std::lock_guard lock(adapter_mutex_);
  adapter_ = std::move(adapter);
}

void CallController::push_local_audio() {
  // Lock order: state, then adapter; the adapter is called with neither held.
  LocalAudioState copy = local_audio_state();
  auto adapter = this->adapter();
  if (adapter) (*adapter)->apply_local_audio_state(copy);
}

// The old value picks the sound: going from unmuted to muted, was_muted is false and Mute plays.
// While deafened the call returns before the flip, with no push and no sound.
void CallController::toggle_mute() {
  bool was_muted = false;
  {
    std::lock_guard lock(state_mutex_);
    if (state_.local_audio.deafened) return;
    was_muted = std::exchange(state_.local_audio.muted, !state_.local_audio.muted);
  }
  push_local_audio();
  play_call_sound(was_muted ? CallSound::Unmute : CallSound::Mute);
}

void CallController::toggle_deafen() {
  bool was_deafened = false;
  {
    std::lock_guard lock(state_mutex_);
    // The muted flag is left as it was, so a user who was muted before deafening is still muted
    // after undeafening.
    was_deafened = std::exchange(state_.local_audio.deafened, !state_.local_audio.deafened);
  }
  push_local_audio();
  play_call_sound(was_deafened ? CallSound::Undeafen : CallSound::Deafen);
}

// Copies the one switch it needs under the state lock and plays after releasing it. It must not be
// called with that lock held.
void CallController::play_call_sound(CallSound sound) {
  bool enabled = false;
  {
    std::lock_guard lock(state_mutex_);
    const SoundSwitches& switches = state_.local_audio.sound_switches;
    switch (sound) {
      case CallSound::Join:
      case CallSound::Leave: enabled = switches.voice_connection; break;
      case CallSound::Mute:
      case CallSound::Unmute: enabled = switches.mute; break;
      default: enabled = switches.deafen; break;
    }
  }
  if (!enabled) return;
  if (auto adapter = this->adapter(); adapter) (*adapter)->play_sound_cue(sound);
}

// Nothing is pushed to the adapter: the methods that play sounds read these switches from the
// state each time.
void CallController::set_call_sound_switches(const SoundSwitches& switches) {
  std::lock_guard lock(state_mutex_);
  state_.local_audio.sound_switches = switches;
}

void CallController::set_voice_input_mode(VoiceInputMode mode, std::uint8_t activation, std::uint8_t silence,
                                          std::uint64_t hold_ms) {
  {
    std::lock_guard lock(state_mutex_);
    state_.local_audio.voice_input_mode = mode;
    state_.local_audio.activation_threshold = activation;
    state_.local_audio.silence_threshold = silence;
    state_.local_audio.hold_ms = hold_ms;
  }
  // Sent only after all four values are stored, so the adapter's copy does not mix the new mode
  // with old thresholds.
  push_local_audio();
}

void CallController::set_push_to_talk_held(bool held) {
  {
    std::lock_guard lock(state_mutex_);
    if (state_.phase != CallPhase::Connected) return;
    state_.local_audio.push_to_talk_held = held;
  }
  push_local_audio();
}

void CallController::play_push_to_talk_tone(bool pressed) {
  bool enabled = false;
  {
    std::lock_guard lock(state_mutex_);
    enabled = state_.local_audio.sound_switches.push_to_talk && state_.phase == CallPhase::Connected;
  }
  if (!enabled) return;
  if (auto adapter = this->adapter(); adapter) (*adapter)->play_push_to_talk_tone(pressed);
}

// Without an adapter the cue is dropped and `failed` is not called, so a caller cannot wait on it
// for an outcome.
void CallController::play_notification_cue(bool invitation, std::function<void(std::string)> failed) {
  if (auto adapter = this->adapter(); adapter) (*adapter)->play_notification_cue(invitation, std::move(failed));
}

bool CallController::connected_past_instant(std::chrono::steady_clock::time_point at) const {
  std::lock_guard lock(state_mutex_);
  // The stored time is tested before it is read, since the phase and the time are separate fields.
  return state_.phase == CallPhase::Connected && state_.connected_at && *state_.connected_at <= at;
}

// The defaults split in two: starting a call or video reports an error, because the user asked for
// something that cannot happen, while leaving, declining, upkeep and device changes succeed with
// nothing to do.
QCoro::Task<Result<ActiveCall>> CallAdapter::start_call(CallRoom, std::uint64_t, LocalAudioState,
                                                        std::shared_ptr<std::atomic<bool>>) {
  co_return fail("calls are not available in this session");
}

QCoro::Task<void> CallAdapter::leave_call_media(ActiveCall) { co_return; }

QCoro::Task<void> CallAdapter::decline_call(IncomingCall) { co_return; }

QCoro::Task<CallUpkeep> CallAdapter::maintain_call(ActiveCall, bool) { co_return CallUpkeep{}; }

QCoro::Task<Status> CallAdapter::set_local_video(ActiveCall, bool, bool, std::shared_ptr<std::atomic<bool>>) {
  co_return fail("video is not available in this session");
}

QCoro::Task<Status> CallAdapter::apply_device_preferences_operation(MediaPreferences, bool) { co_return Status{}; }

// Each flag is raised before it is replaced: work already running holds the old pointer and sees
// the stop, while the next attempt gets a fresh, lowered flag. Resetting the old flag instead
// would let running work miss the stop. The new call id makes waiting operations see that their
// call is gone.
void end_call_attempt(CallState& state) {
  state.cancel_join->store(true);
  state.cancel_join = std::make_shared<std::atomic<bool>>(false);
  state.screen_share_cancel->store(true);
  state.screen_share_cancel = std::make_shared<std::atomic<bool>>(false);
  state.screen_share_starting = false;
  ++state.current_call_id;
}

void CallController::dismiss_call_error(std::uint64_t call_id) {
  std::lock_guard lock(state_mutex_);
  // The id check keeps a late dismissal of an older error from removing the error of a newer
  // attempt.
  if (!state_.call_error || state_.call_error->call_id != call_id) return;
  state_.call_error.reset();
  state_.call_message.reset();
}

std::optional<CallError> CallController::call_error() const {
  std::lock_guard lock(state_mutex_);
  return state_.call_error;
}

// Runs in three steps: note which call is meant, wait for the operation lock, then let the adapter
// work and store the outcome. The state lock is not held across either wait, so the call is
// checked again after each.
QCoro::Task<Status> CallController::set_local_video(bool screen, bool on) {
  std::shared_ptr<CallAdapter> adapter;
  std::uint64_t call_id = 0;
  std::uint64_t active_id = 0;
  {
    std::unique_lock lock(state_mutex_);
    if (screen && !on) {
      // Reaches a share that is still starting before the operation lock is free.
      state_.screen_share_cancel->store(true);
      auto found = this->adapter();
      if (!found) co_return std::unexpected(std::move(found.error()));
      (*found)->request_screen_share_stop();
    }
    // A second request while the share is starting succeeds at once instead of queueing another
    // start.
    if (screen && on && state_.screen_share_starting) co_return Status{};
    if (!state_.active_call) co_return fail(not_in_call_text);
    auto found = this->adapter();
    if (!found) co_return std::unexpected(std::move(found.error()));
    adapter = std::move(*found);
    call_id = state_.current_call_id;
    active_id = state_.active_call->call_id;
  }
  auto guard = co_await operation_lock_.lock();
  // Reads the state, so the state lock must be held when it is called. Both ids are compared
  // because a new attempt moves the current id on, while the active call can be cleared or
  // replaced by itself.
  const auto still_current = [&] {
    return state_.current_call_id == call_id && state_.active_call && state_.active_call->call_id == active_id;
  };
  ActiveCall call;
  std::shared_ptr<std::atomic<bool>> cancel;
  {
    std::lock_guard lock(state_mutex_);
    if (!still_current()) co_return Status{};
    call = ActiveCall{state_.active_call->room_id, {}, state_.active_call->voice, active_id};
    if (!screen) {
      // The camera has no flag of its own; it shares the attempt's, so ending the attempt also
      // abandons a camera change.
      cancel = state_.cancel_join;
    } else if (on) {
      // A stop leaves the previous flag raised. Starting with that one would make a new share
      // count as abandoned from the outset.
      state_.screen_share_cancel = std::make_shared<std::atomic<bool>>(false);
      cancel = state_.screen_share_cancel;
      state_.screen_share_starting = true;
    } else {
      cancel = state_.screen_share_cancel;
    }
  }
  auto changing = adapter->set_local_video(std::move(call), screen, on, cancel);
  Status result = co_await std::move(changing);
  std::lock_guard lock(state_mutex_);
  // The call changed during the adapter's work: its result still goes to the caller, but the flags
  // and message now belong to another call and stay untouched.
  if (!still_current()) co_return result;
  if (screen) {
    state_.screen_share_starting = false;
    // A raised flag means the share was given up on request, so it is stored as not sharing and
    // reported as success, whatever the adapter returned.
    if (cancel->load()) {
      state_.screen_sharing = false;
      result = Status{};
    } else if (!result) {
      state_.screen_sharing = false;
      state_.call_message = screen_share_publish_failed_prefix + result.error().full_text();
    } else {
      state_.screen_sharing = on;
    }
  } else if (!result) {
    state_.camera_on = false;
    state_.call_message = camera_publish_failed_prefix + result.error().full_text();
  } else {
    state_.camera_on = on;
  }
  co_return result;
}

// Copies the session pointer under the lock and fetches frames after releasing it, so copying
// pictures does not hold up the state. A listed participant without a frame yet is left out of the
// map.
CallVideoFrames CallController::video_sources_snapshot() const {
  std::shared_ptr<VoiceSession> voice;
  {
    std::lock_guard lock(state_mutex_);
    if (state_.active_call) voice = state_.active_call->voice;
  }
  auto adapter = this->adapter();
  CallVideoFrames frames = adapter ? (*adapter)->video_frames() : CallVideoFrames{};
  if (!voice) return frames;
  for (const std::string& identity : voice->remote_camera_identities())
    if (auto frame = voice->remote_camera_frame(identity)) frames.remote_cameras.emplace(identity, std::move(*frame));
  for (const std::string& identity : voice->remote_screen_share_identities())
    if (auto frame = voice->remote_screen_share_frame(identity)) frames.remote_screen_shares.emplace(identity, std::move(*frame));
  return frames;
}

void CallController::record_call_error(std::uint64_t call_id, const CallRoom& room, const Error& error) {
  std::lock_guard lock(state_mutex_);
  if (state_.current_call_id != call_id) return;  // an overtaken attempt's error is not shown
  // A failed call membership says so in its own words; any other failure says why with each of its
  // causes (the media server's answer after the connection step that met it).
  const bool membership_failed =
      error.causes.empty() && (error.text == membership_denied_text || error.text == membership_failed_text);
  const std::string message = membership_failed ? error.text : join_failed_prefix + error.full_text();
  // The serial is raised before use, so the first failure gets 1. Two failures with the same text
  // can still be told apart by it.
  state_.call_error = CallError{{message}, call_id, room.room_id, room.room_name, message, error.text == membership_denied_text,
                                ++state_.call_errors_recorded};
  state_.call_message = message;
  state_.phase = CallPhase::Idle;
  state_.call_room.reset();
  state_.joining_room.reset();
  state_.connected_at.reset();
  state_.camera_on = false;
  state_.screen_sharing = false;
  state_.call_members.clear();
}

void CallController::close_call_transmission() {
  auto adapter = this->adapter();
  if (!adapter) return;
  LocalAudioState copy = local_audio_state();
  // Without the connected flag the gate closes.
  copy.push_to_talk_held = false;
  (*adapter)->apply_local_audio_state(copy);
}

bool CallController::set_incoming_call(const IncomingCallNotice& notice, const RoomSummary& room, const std::string& room_name) {
  {
    std::lock_guard lock(state_mutex_);
    // Voice channels and the call the user is in do not ring.
    if (room.kind == RoomKind::Voice) return false;
    if (state_.call_room && state_.call_room->first == notice.room_id) return false;
  }
  // The user id stands in when the sender is not among the members or has an empty name.
  std::string caller = notice.sender;
  for (const MemberSummary& member : room.members)
    if (member.user_id == notice.sender) {
      if (!member.name.empty()) caller = member.name;
      break;
    }
  const bool ring = notice.notification_type == "ring";
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(state_mutex_);
  // A ring is due at once, so the next ring_if_due plays it. An announcement clears the time,
  // which also silences an earlier ring that it replaces.
  state_.next_ring_at = ring ? std::optional(now) : std::nullopt;
  state_.incoming_call = IncomingCall{notice.room_id, room_name, std::move(caller), notice.event_id, now,
                                      notice.expires_at_ms, ring, notice.video, room.kind == RoomKind::Direct};
  return true;
}

// The two ends use different clocks: expiry compares the caller's epoch milliseconds, the grace
// period the steady clock since arrival. With expiry at 1000 the call is over at 1000, not 1001.
// With one participant present only the expiry can end it.
bool CallController::expire_incoming_call(std::uint64_t now_ms, std::uint64_t participants,
                                          std::chrono::steady_clock::duration grace) {
  std::lock_guard lock(state_mutex_);
  if (!state_.incoming_call) return false;
  const bool over = now_ms >= state_.incoming_call->expires_at_ms;
  const bool abandoned = participants == 0 && std::chrono::steady_clock::now() - state_.incoming_call->received_at >= grace;
  if (!over && !abandoned) return false;
  state_.incoming_call.reset();
  state_.next_ring_at.reset();
  return true;
}

std::optional<IncomingCall> CallController::take_incoming_call() {
  std::lock_guard lock(state_mutex_);
  // Cleared together with the call; a time left behind would keep the cue sounding with no
  // incoming call to show.
  state_.next_ring_at.reset();
  return std::exchange(state_.incoming_call, std::nullopt);
}

void CallController::ring_if_due(std::chrono::steady_clock::time_point now) {
  using namespace std::chrono_literals;
  // Lock order: the call state, then the adapter (whose cue takes the call media's lock).
  std::lock_guard lock(state_mutex_);
  if (!state_.next_ring_at || *state_.next_ring_at > now) return;
  if (state_.local_audio.sound_switches.incoming_calls) {
    std::lock_guard adapter_lock(adapter_mutex_);
    if (adapter_) adapter_->play_ring_cue();
  }
  // Counted from `now`, not from the missed due time, so a late pass does not cause a burst of
  // cues: due at 0 and played at 500 ms, the next is due at 2700 ms. It also moves on with the
  // sound switched off.
  state_.next_ring_at = now + 2200ms;
}

void CallController::set_call_room_for_test(std::optional<std::pair<std::string, std::string>> room, CallPhase phase) {
  std::lock_guard lock(state_mutex_);
  state_.call_room = std::move(room);
  state_.phase = phase;
  // Keeps the connection time in step with the phase, as connected_past_instant needs both.
  state_.connected_at = phase == CallPhase::Connected ? std::optional(std::chrono::steady_clock::now()) : std::nullopt;
}

}  // namespace tovren
