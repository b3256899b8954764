// The root side of the incoming call (ui/root/incoming_call_tasks.h) and the session's call maintenance
// loop (ui/root/call_maintenance.h).
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "call/call_operations.h"
#include "ui/app/room_rules.h"
#include "ui/root/incoming_call_tasks.h"
#include "ui/root/voice_channel_tasks.h"
#include "ui/navigation/conversation_navigation.h"
#include "ui/root/call_maintenance.h"
#include "ui/root/tovren.h"

namespace tovren::ui {

namespace {

using namespace std::chrono_literals;

constexpr auto pass_interval = 1s;
// A ring ends this long after it came once nobody is left in its room's call.
constexpr auto ring_grace = 8s;

// The space that lists `room` among its children, when one of its parents does.
std::optional<std::string> parent_space_of(const RootState& state, const RoomSummary& room) {
  for (const std::string& parent : room.parents) {
    const RoomSummary* space = state.room_by_id(parent);
    if (space && space->kind == RoomKind::Space &&
        std::find(space->children.begin(), space->children.end(), room.id) != space->children.end())
      return parent;
  }
  return std::nullopt;
}

// Records each call notification of a listed room as the incoming call; true when one was.
bool take_call_notices(Tovren& root) {
  bool stored = false;
  for (const IncomingCallNotice& notice : take_incoming_call_notices(root.state().session)) {
    const RoomSummary* room = root.state().room_by_id(notice.room_id);
    if (!room) continue;  // a room the window does not list does not ring
    stored |= root.call_controller().set_incoming_call(notice, *room, room_display_name(root.state(), *room));
  }
  return stored;
}

// Ends a ring that is over; true when it ended.
bool check_incoming_call_expiry(Tovren& root) {
  const CallSnapshot call = root.call_controller().snapshot_call_state();
  if (!call.incoming_call) return false;
  const RoomSummary* room = root.state().room_by_id(call.incoming_call->room_id);
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto now_ms = static_cast<std::uint64_t>(std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count()));
  return root.call_controller().expire_incoming_call(now_ms, room ? room->participants : 0, ring_grace);
}

// A call that ended because it could not go on since the last look (`seen` lost calls) puts its
// reason on the status line; true when one did.
bool show_lost_call(Tovren& root, std::uint64_t& seen) {
  const std::uint64_t lost = root.call_controller().calls_lost();
  if (lost == seen) return false;
  seen = lost;
  const CallSnapshot call = root.call_controller().snapshot_call_state();
  if (call.phase == CallPhase::Idle && call.call_message) root.state().status_text = *call.call_message;
  return true;
}

}  // namespace

QCoro::Task<void> run_call_maintenance_loop(QPointer<Tovren> root, SessionHandle session) {
  std::uint64_t lost_calls = root ? root->call_controller().calls_lost() : 0;
  bool reconnecting = false;
  for (;;) {
    co_await QCoro::sleepFor(pass_interval);
    if (!root || root->state().session != session) co_return;
    const bool rang = take_call_notices(*root);
    root->call_controller().ring_if_due(std::chrono::steady_clock::now());
    const bool ended = check_incoming_call_expiry(*root);
    const bool lost = show_lost_call(*root, lost_calls);
    // The call's media connection lost or back: the call panel and the stage say so.
    const bool was_reconnecting = std::exchange(reconnecting, root->call_controller().snapshot_call_state().reconnecting);
    if (rang || ended || lost || reconnecting != was_reconnecting) root->push_region_snapshots();
  }
}

namespace call {

void answer_incoming_call(Tovren& root) {
  const std::optional<std::string> room_id = accept_incoming_call(root.call_controller());
  if (!room_id) {
    root.push_region_snapshots();
    return;
  }
  if (const RoomSummary* room = root.state().room_by_id(*room_id))
    if (std::optional<std::string> space = parent_space_of(root.state(), *room))
      root.update([&](RootUpdate& u) {
        navigation::navigate_to_room(u, NavigationScope{NavigationScope::Kind::Space, *space}, *room_id);
      });
  join_voice_channel_from_ui(root, *room_id);
}

void decline_incoming_call(Tovren& root) {
  auto run = [](QPointer<Tovren> root, std::shared_ptr<CallController> controller) -> QCoro::Task<void> {
    auto declining = tovren::decline_incoming_call(std::move(controller));
    co_await declining;
    if (root) root->push_region_snapshots();
  };
  // The call is taken out before the task first waits, so the layer goes at once.
  run(QPointer<Tovren>(&root), root.shared_call_controller());
  root.push_region_snapshots();
}

}  // namespace call

}  // namespace tovren::ui
