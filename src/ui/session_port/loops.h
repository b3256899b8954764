// The session side of the window's loops: the sync loop with its status reports, what the session's
// event handlers collected since the last pass, the room list and the open room's newest messages.
// Each request carries the session it ran for; the window applies it in one update step.
#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "records/records.h"
#include "records/shared_rooms.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui {

// The sync loop's status as the window sees it: absent is healthy (no banner).
struct ConnectionStatus {
  enum class Kind { Syncing, Offline, SignInRequired };
  Kind kind = Kind::Syncing;
  std::string detail;  // the failure's text for Offline
  bool operator==(const ConnectionStatus&) const = default;
};

// One status report of the sync loop: healthy, or the status the banner shows.
using SyncReport = std::optional<ConnectionStatus>;

// The UI's ends of a running sync loop: the reports it sends on each change, and the wake that cuts
// its pause short. Copies share the ends; the loop ends once every copy is gone.
class SyncLoopEnds {
 public:
  struct Ends;
  SyncLoopEnds() = default;
  explicit SyncLoopEnds(std::shared_ptr<Ends> ends) : ends_(std::move(ends)) {}
  // The next report; nothing when the loop has ended.
  QCoro::Task<std::optional<SyncReport>> next_report() const;
  // Ends the loop's pause at once; nothing when no loop runs.
  void wake() const;
  [[nodiscard]] bool running() const { return ends_ != nullptr; }

 private:
  std::shared_ptr<Ends> ends_;
};

// Starts the session's sync loop (replacing an earlier one of the same session).
SyncLoopEnds start_sync_loop(const SessionHandle& session);
// Stops the session's sync loop for good.
void stop_sync_loop(const SessionHandle& session);

// One change the session's event handlers noted. A verification request has an empty room id, the
// requester as sender and its request id.
struct SessionNotice {
  std::string room_id;
  std::optional<std::string> sender;
  std::optional<std::string> body;
  bool may_notify = false;  // a message (not an edit) that may raise a notification
  std::optional<std::string> verification_request;  // the request id
  // The events the item is about (its own, the one it relates to or redacts); empty for an item
  // about the room as a whole (a room key arrived).
  std::vector<std::string> event_ids;
  std::optional<std::string> redacts;  // the event a redaction removes
  // Filling a limited sync's gap stored `event_ids`, oldest first; they belong right before the
  // events the sync brought after the gap. The room's newest cached range (what
  // load_newest_messages reads) holds them in place; with no ids the gap closed on events already
  // cached, which that range now holds too.
  bool filled_gap = false;
  std::optional<std::string> thread_root;  // a message in a thread: the thread's root event
  bool operator==(const SessionNotice&) const = default;
};

struct PresenceNotice {
  std::string user_id;
  MemberPresence presence = MemberPresence::Unknown;
  bool operator==(const PresenceNotice&) const = default;
};

// What the handlers collected since the last take, emptied from the session.
struct SessionNotices {
  std::vector<SessionNotice> items;
  std::vector<PresenceNotice> presence;
  bool own_devices_changed = false;  // a device of the account signed in or out elsewhere
};
SessionNotices take_session_notices(const SessionHandle& session);
// Discards the collected items except the verification requests, which no room-list read brings back.
void discard_room_notices(const SessionHandle& session);

// Who is typing in the room now, as the session's event handlers collected it.
std::vector<std::string> room_typing_users(const SessionHandle& session, const std::string& room_id);

// The newest page of a room's messages.
struct MessagePage {
  std::string room_id;
  std::vector<ChatMessage> messages;  // oldest first
  bool has_older = false;
  std::uint64_t undecryptable_count = 0;
  std::optional<std::string> older_token;  // where the page before it starts, while has_older
  // The room's history has a gap right before these messages that is not filled yet.
  bool gap_before = false;
};

// A reaction whose message is not among the loaded rows yet.
struct UnattachedReaction {
  std::string event_id;
  std::string target_event_id;
  std::string sender;
  std::string key;
  bool operator==(const UnattachedReaction&) const = default;
};

// The room list ("Matrix room-list task failed" when it does not complete).
QCoro::Task<Outcome<Result<std::vector<RoomSummary>>>> load_rooms(SessionHandle session, std::uint64_t generation = 0);
// The same list shared (the refresh loop's form: unchanged rooms come as the previous objects).
QCoro::Task<Outcome<Result<SharedRoomList>>> load_shared_rooms(SessionHandle session);
// The room's newest messages.
QCoro::Task<Outcome<Result<MessagePage>>> load_newest_messages(SessionHandle session, std::string room_id,
                                                              std::uint64_t generation = 0);

// The account's encryption status: this device's verification state ("Unknown", "Verified" or
// "Unverified"; empty until the first load), the key backup and what the user should do about it.
struct EncryptionStatus {
  std::string verification_state;
  std::optional<std::string> problem;
  bool cross_signing_ready = false;
  bool backup_exists = false;
  bool backup_enabled = false;
  bool operator==(const EncryptionStatus&) const = default;
};
// Read from the crypto store and the homeserver ("Matrix crypto status task failed" when it does
// not complete).
QCoro::Task<Outcome<Result<EncryptionStatus>>> load_encryption_status(SessionHandle session);

// The signed-in user id of the session, or nothing.
std::optional<std::string> session_user(const SessionHandle& session);

}  // namespace tovren::ui
