#include "call/call_operations.h"

#include <QPointer>
#include <qcoro/qcorotimer.h>

#include "call/session_call_adapter.h"
#include "matrix/session/matrix_task.h"

namespace tovren {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Between two upkeep passes of a connected call; the membership is renewed every 30 seconds.
constexpr auto upkeep_period = 2s;
constexpr auto renewal_period = 30s;

// Takes the connected call out of the state (none left) and forgets the devices served.
std::optional<ActiveCall> take_active_call(CallController& controller) {
  return controller.with_state([](CallState& s) {
    s.call_members.clear();
    return std::exchange(s.active_call, std::nullopt);
  });
}

bool is_current(CallController& controller, std::uint64_t call_id) { return controller.current_call_id() == call_id; }

// The outcome of an upkeep pass over call `call_id` (connection `active_id`), when that is still
// the connected call: a message is kept for the user; a call that cannot go on ends at once in the
// state, like a leave, and its connection is handed back to be wound down. Otherwise nothing.
std::optional<ActiveCall> apply_upkeep(CallController& controller, std::uint64_t call_id, std::uint64_t active_id,
                                       const CallUpkeep& upkeep) {
  return controller.with_state([&](CallState& s) -> std::optional<ActiveCall> {
    if (s.current_call_id != call_id || !s.active_call || s.active_call->call_id != active_id) return std::nullopt;
    if (upkeep.outcome == CallUpkeep::Outcome::Message) s.call_message = upkeep.text;
    if (upkeep.outcome != CallUpkeep::Outcome::CallOver) return std::nullopt;
    s.phase = CallPhase::Idle;
    s.call_room.reset();
    s.joining_room.reset();
    s.connected_at.reset();
    s.local_audio.push_to_talk_held = false;
    s.call_message = upkeep.text;
    s.camera_on = false;
    s.screen_sharing = false;
    // A share still starting gives up; its result finds no call.
    s.screen_share_cancel->store(true);
    s.screen_share_starting = false;
    s.call_members.clear();
    ++s.calls_lost;
    return std::exchange(s.active_call, std::nullopt);
  });
}

// Winds down a call that could not go on (membership withdrawn when the homeserver answers, its
// media released) and closes the transmit gate; the caller holds the operation lock.
QCoro::Task<void> end_lost_call(std::shared_ptr<CallController> controller, std::shared_ptr<CallAdapter> adapter, ActiveCall lost) {
  auto leaving = adapter->leave_call_media(std::move(lost));
  co_await std::move(leaving);
  adapter->apply_local_audio_state(controller->local_audio_state());
}

// The upkeep of call `call_id` while it stays the connected one: media keys, membership renewal,
// and the end of a call whose connection was lost.
QCoro::Task<void> maintain_connected_call(std::shared_ptr<CallController> controller, std::uint64_t call_id) {
  for (;;) {
    co_await QCoro::sleepFor(upkeep_period);
    if (!is_current(*controller, call_id)) co_return;
    auto adapter = controller->adapter();
    if (!adapter) co_return;
    auto guard = co_await controller->call_operation_lock().lock();
    auto pass = controller->with_state([&](CallState& s) -> std::optional<std::pair<ActiveCall, bool>> {
      if (s.current_call_id != call_id || !s.active_call) return std::nullopt;
      const bool renew = Clock::now() - s.maintained_at >= renewal_period;
      return std::pair{*s.active_call, renew};
    });
    if (!pass) co_return;
    auto maintaining = (*adapter)->maintain_call(pass->first, pass->second);
    const CallUpkeep upkeep = co_await std::move(maintaining);
    if (pass->second)
      controller->with_state([&](CallState& s) {
        if (s.current_call_id == call_id) s.maintained_at = Clock::now();
        return 0;
      });
    if (auto lost = apply_upkeep(*controller, call_id, pass->first.call_id, upkeep)) {
      auto ending = end_lost_call(controller, *adapter, std::move(*lost));
      co_await std::move(ending);
      co_return;
    }
    if (upkeep.outcome == CallUpkeep::Outcome::CallOver) co_return;
  }
}

}  // namespace

QCoro::Task<void> join_voice_channel(std::shared_ptr<CallController> controller, CallRoom room) {
  // 1 and 2: the state shows the new attempt at once.
  const std::optional<std::uint64_t> started = controller->with_state([&](CallState& s) -> std::optional<std::uint64_t> {
    if (s.pending_connection) {
      s.call_message = still_connecting_text;
      return std::nullopt;
    }
    end_call_attempt(s);
    s.phase = CallPhase::Connecting;
    s.connected_at.reset();
    s.local_audio.push_to_talk_held = false;
    s.call_room = std::pair{room.room_id, room.room_name};
    s.joining_room = room;
    s.camera_on = false;
    s.screen_sharing = false;
    s.incoming_call.reset();
    s.next_ring_at.reset();
    s.call_message.reset();
    s.call_error.reset();
    return s.current_call_id;
  });
  if (!started) co_return;
  const std::uint64_t call_id = *started;
  auto adapter = controller->adapter();
  if (!adapter) {
    controller->record_call_error(call_id, room, Error(not_connected_text));
    co_return;
  }
  controller->close_call_transmission();
  std::optional<matrix::AsyncMutex::Guard> guard;
  guard.emplace(co_await controller->call_operation_lock().lock());
  if (!is_current(*controller, call_id)) co_return;
  // A previous call is left first, without its leave sound.
  if (auto previous = take_active_call(*controller)) co_await (*adapter)->leave_call_media(std::move(*previous));
  if (!is_current(*controller, call_id)) co_return;
  const LocalAudioState audio = controller->local_audio_state();
  auto cancel = controller->with_state([](CallState& s) { return s.cancel_join; });
  auto started_call = co_await (*adapter)->start_call(room, call_id, audio, cancel);
  if (!started_call) {
    controller->record_call_error(call_id, room, started_call.error());
    co_return;
  }
  const bool current = controller->with_state([&](CallState& s) {
    if (s.current_call_id != call_id) return false;
    s.active_call = *started_call;
    s.phase = CallPhase::Connected;
    s.connected_at = Clock::now();
    s.maintained_at = *s.connected_at;
    s.call_members.clear();
    return true;
  });
  if (!current) {
    // Overtaken while it connected: the fresh call is left again and the state stays as it is.
    co_await (*adapter)->leave_call_media(std::move(*started_call));
    co_return;
  }
  (*adapter)->apply_local_audio_state(controller->local_audio_state());
  controller->play_call_sound(CallSound::Join);
  // The first upkeep pass sends this device's media key to the devices already in the call.
  auto first_pass = (*adapter)->maintain_call(*started_call, false);
  const CallUpkeep upkeep = co_await std::move(first_pass);
  if (auto lost = apply_upkeep(*controller, call_id, started_call->call_id, upkeep)) {
    auto ending = end_lost_call(controller, *adapter, std::move(*lost));
    co_await std::move(ending);
    co_return;
  }
  guard.reset();
  if (upkeep.outcome != CallUpkeep::Outcome::CallOver) maintain_connected_call(controller, call_id);
}

QCoro::Task<void> leave_call(std::shared_ptr<CallController> controller) {
  const std::uint64_t call_id = controller->with_state([](CallState& s) {
    end_call_attempt(s);
    s.pending_connection.reset();
    s.phase = CallPhase::Idle;
    s.call_room.reset();
    s.joining_room.reset();
    s.connected_at.reset();
    s.camera_on = false;
    s.screen_sharing = false;
    s.call_message.reset();
    s.call_error.reset();
    return s.current_call_id;
  });
  controller->close_call_transmission();
  auto adapter = controller->adapter();
  if (!adapter) co_return;
  auto guard = co_await controller->call_operation_lock().lock();
  // The leave sound only for a call that was connected; it plays on the engine kept for sounds.
  if (auto call = take_active_call(*controller)) {
    auto leaving = (*adapter)->leave_call_media(std::move(*call));
    co_await std::move(leaving);
    controller->play_call_sound(CallSound::Leave);
  }
  if (is_current(*controller, call_id)) (*adapter)->apply_local_audio_state(controller->local_audio_state());
}

QCoro::Task<void> connect_call_session(std::shared_ptr<CallController> controller, matrix::SessionPtr session) {
  const std::uint64_t token = controller->with_state([](CallState& s) {
    end_call_attempt(s);
    s.pending_connection = s.current_call_id;
    s.phase = CallPhase::Idle;
    s.call_room.reset();
    s.joining_room.reset();
    s.camera_on = false;
    s.screen_sharing = false;
    s.incoming_call.reset();
    s.next_ring_at.reset();
    s.call_members.clear();
    return s.current_call_id;
  });
  controller->close_call_transmission();
  {
    auto guard = co_await controller->call_operation_lock().lock();
    if (is_current(*controller, token)) {
      // The old session's call is left through its own adapter before the new one takes over.
      auto old_adapter = controller->adapter();
      auto old_call = take_active_call(*controller);
      if (old_adapter && old_call) co_await (*old_adapter)->leave_call_media(std::move(*old_call));
      const auto preferences = controller->with_state([](CallState& s) { return s.call_media_preferences; });
      auto adapter = make_session_call_adapter(session, preferences, controller);
      controller->with_state([&](CallState& s) {
        if (s.current_call_id == token && s.pending_connection == token) controller->install_adapter(std::move(adapter));
        if (s.pending_connection == token) s.pending_connection.reset();
        return 0;
      });
    } else {
      controller->with_state([&](CallState& s) {
        if (s.pending_connection == token) s.pending_connection.reset();
        return 0;
      });
    }
  }
  // Memberships an earlier run left behind; their failure is dropped.
  if (!session->client.get() || !session->runtime) co_return;
  auto client = session->client.get();
  auto clear = [client]() { return matrix::clear_stale_voice_presence_task(client); };
  co_await matrix::run_matrix_task(*session->runtime, "stale Matrix voice presence task failed", std::move(clear));
}

QCoro::Task<void> disconnect_call_session(std::shared_ptr<CallController> controller) {
  // A ring of the account that goes ends with it.
  controller->take_incoming_call();
  auto leaving = leave_call(controller);
  co_await leaving;
  auto guard = co_await controller->call_operation_lock().lock();
  controller->install_adapter(nullptr);
}

std::vector<IncomingCallNotice> take_incoming_call_notices(const matrix::SessionPtr& session) {
  std::vector<IncomingCallNotice> notices;
  if (!session) return notices;
  for (matrix::RingNotice& ring : matrix::take_ring_notices(*session))
    notices.push_back({std::move(ring.room_id), std::move(ring.sender), std::move(ring.kind),
                       std::move(ring.notification_event_id), ring.expires_at_ms, ring.video});
  return notices;
}

std::optional<std::string> accept_incoming_call(CallController& controller) {
  std::optional<IncomingCall> call = controller.take_incoming_call();
  if (!call) return std::nullopt;
  return std::move(call->room_id);
}

QCoro::Task<void> decline_incoming_call(std::shared_ptr<CallController> controller) {
  std::optional<IncomingCall> call = controller->take_incoming_call();
  if (!call) co_return;
  auto adapter = controller->adapter();
  if (!adapter) co_return;
  auto declining = (*adapter)->decline_call(std::move(*call));
  co_await declining;
}

std::string call_status_text(const CallSnapshot& call, const std::string& room_name) {
  if (call.call_error) return *call.call_error;
  switch (call.phase) {
    case CallPhase::Idle: return "Left " + room_name;
    case CallPhase::Connecting: return "Connecting to Element Call for " + room_name + "…";
    case CallPhase::Connected: return connected_text;
  }
  return {};
}

}  // namespace tovren
