// The signed-in session as the UI holds it: homeserver text, store identity, sync control, the
// Matrix client (released inside its runtime), the runtime, the inboxes and the per-room timeline
// locks. The UI keeps it as a SessionPtr and compares sessions by that pointer's identity; every
// operation takes its own copy of the pointer before it starts.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "accounts/saved_sessions.h"
#include "matrix/session/channel.h"
#include "matrix/session/inboxes.h"
#include "matrix/session/matrix_client.h"
#include "matrix/session/session_runtime.h"
#include "matrix/session/sync_control.h"

namespace tovren::matrix {

// The session's client with the runtime it was built on. Release enters the runtime's I/O thread,
// drops the client there and only then lets go of the runtime.
class SessionClient {
 public:
  SessionClient(RuntimePtr runtime, ClientPtr client) : runtime_(std::move(runtime)), client_(std::move(client)) {}
  SessionClient(const SessionClient&) = delete;
  SessionClient& operator=(const SessionClient&) = delete;
  ~SessionClient() { release(); }

  // The client; a released holder is a broken invariant ("session client is alive until drop").
  [[nodiscard]] const ClientPtr& get() const;
  void release();

 private:
  RuntimePtr runtime_;
  ClientPtr client_;
};

// Room id to the lock that serialises timeline page loads of that room.
struct TimelineLocks {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<AsyncMutex>> locks;
  // The room's lock, created on first use.
  std::shared_ptr<AsyncMutex> for_room(const std::string& room_id) {
    std::lock_guard lock(mutex);
    auto& slot = locks[room_id];
    if (!slot) slot = std::make_shared<AsyncMutex>();
    return slot;
  }
};

struct SessionHandle {
  SessionHandle(std::string homeserver_text, std::string identity, RuntimePtr rt, ClientPtr c, SessionInboxes in)
      : homeserver(std::move(homeserver_text)),
        store_identity(std::move(identity)),
        client(rt, std::move(c)),
        runtime(std::move(rt)),
        inboxes(std::move(in)) {}
  SessionHandle(const SessionHandle&) = delete;
  SessionHandle& operator=(const SessionHandle&) = delete;
  // Releases in field order: the sync task handle, the client (inside the runtime), the runtime.
  ~SessionHandle();

  std::string homeserver;
  std::string store_identity;
  SyncControl sync;
  SessionClient client;
  RuntimePtr runtime;
  SessionInboxes inboxes;
  std::shared_ptr<TimelineLocks> timeline_locks = std::make_shared<TimelineLocks>();
};
using SessionPtr = std::shared_ptr<SessionHandle>;

// The signed-in user id, or "connected" when the client has none.
std::string session_user_id_string(const SessionHandle& session);
// The device id, or the empty text.
std::string session_device_id_string(const SessionHandle& session);
// The account identifier of a live session: SHA-256 hex of the homeserver text, 0x00, the user id.
std::string session_account_id(const SessionHandle& session);
// The session to save now: the handle's texts and the client's current tokens.
Result<SavedSession> saved_session_of(const SessionHandle& session);
// Whether the window has left the session (signed out, switched away or forgot it): its sync is
// stopped for good and its tokens are not saved again.
bool session_left(SessionHandle& session);

// The inbox readers on a session.
inline std::vector<PendingSessionItem> take_pending_session_items(const SessionHandle& s) {
  return take_pending_session_items(s.inboxes);
}
inline std::vector<CallSignal> take_call_signal_queue(const SessionHandle& s) { return take_call_signal_queue(s.inboxes); }
inline std::vector<RingNotice> take_ring_notices(const SessionHandle& s) { return take_ring_notices(s.inboxes); }
inline std::vector<PresenceChange> take_presence_changes(const SessionHandle& s) { return take_presence_changes(s.inboxes); }
inline bool take_own_devices_changed(const SessionHandle& s) { return take_own_devices_changed(s.inboxes); }
inline std::vector<std::string> typing_users(const SessionHandle& s, const std::string& room_id) {
  return typing_users(s.inboxes, room_id);
}

}  // namespace tovren::matrix
