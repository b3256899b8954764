// The session inboxes: what the client's event handlers take from each sync (room changes,
// verification-request notices, typing, presence, call signals, ring notices), kept in six shared,
// locked containers that the UI side and the call controller drain on their own schedule. The
// handlers only parse, filter and record; they never talk to the homeserver.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "matrix/session/session_changes.h"
#include "records/records.h"

namespace tovren::matrix {

class MatrixClient;

// One note per change. A verification-request notice has an empty room_id, the requester as
// sender and the body "verification-request:" followed by the request's id.
struct PendingSessionItem {
  std::string room_id;
  std::vector<std::string> event_ids;
  std::optional<std::string> sender;
  std::optional<std::string> body;
  std::optional<std::string> redacts;
  bool new_message = false;
  // Filling a limited sync's gap stored `event_ids` (oldest first): they go before the events the
  // sync brought after the gap. With no ids the gap closed on events the room already held.
  bool filled_gap = false;
  std::optional<std::string> thread_root;  // a message in a thread: the thread's root event
  bool operator==(const PendingSessionItem&) const = default;
};

inline constexpr std::string_view verification_request_prefix = "verification-request:";

// The requester and the request id of a verification-request notice; nothing for any other item
// (an ordinary room item whose body merely begins with the prefix included).
struct VerificationRequestNotice {
  std::string sender;
  std::string request_id;
  bool operator==(const VerificationRequestNotice&) const = default;
};
std::optional<VerificationRequestNotice> verification_request_of(const PendingSessionItem& item);

struct CallSignal {
  std::string room_id;
  std::string sender;
  std::string event_type;
  std::string call_id;
  nlohmann::json content;
  bool operator==(const CallSignal&) const = default;
};

struct RingNotice {
  std::string room_id;
  std::string sender;
  std::string kind;  // "ring" or "notification"
  std::optional<std::string> notification_event_id;
  std::uint64_t expires_at_ms = 0;
  bool video = false;
  bool operator==(const RingNotice&) const = default;
};

struct PresenceChange {
  std::string user_id;
  MemberPresence presence = MemberPresence::Offline;
  bool operator==(const PresenceChange&) const = default;
};

struct TypingEntry {
  std::vector<std::string> users;  // ascending by bytes, unique, never the signed-in user
  std::chrono::steady_clock::time_point updated_at;
};

// One lock around one first-in, first-out queue. Elements beyond `limit` are dropped, so a flood
// of events from other users cannot grow a queue without bound between two drains.
template <typename T>
class InboxQueue {
 public:
  explicit InboxQueue(std::size_t limit) : limit_(limit) {}
  bool push(T value) {
    std::lock_guard lock(mutex_);
    if (queue_.size() >= limit_) return false;
    queue_.push_back(std::move(value));
    return true;
  }
  template <typename It>
  void push_all(It first, It last) {
    std::lock_guard lock(mutex_);
    for (; first != last && queue_.size() < limit_; ++first) queue_.push_back(*first);
  }
  std::vector<T> take() {
    std::lock_guard lock(mutex_);
    std::vector<T> out(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
    queue_.clear();
    return out;
  }

 private:
  std::mutex mutex_;
  std::size_t limit_;
  std::deque<T> queue_;
};

template <typename V>
struct InboxMap {
  std::mutex mutex;
  std::unordered_map<std::string, V> map;
};

// Rung by the handlers each time they record something, so that whoever drains the inboxes need
// not poll: the listener runs on the client's thread, under the bell's lock, and must only post.
class NewsBell {
 public:
  using Listener = std::function<void()>;
  // Replaces the listener; returns its number, which `stop_listening` takes.
  std::uint64_t listen(Listener listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
    return ++number_;
  }
  // Removes the listener when it is still the one of that number; none runs after this returns.
  void stop_listening(std::uint64_t number) {
    std::lock_guard lock(mutex_);
    if (number == number_) listener_ = nullptr;
  }
  void ring() {
    std::lock_guard lock(mutex_);
    if (listener_) listener_();
  }

 private:
  std::mutex mutex_;
  Listener listener_;
  std::uint64_t number_ = 0;
};

inline constexpr std::size_t pending_items_limit = 20000;
inline constexpr std::size_t signal_queue_limit = 2000;

struct SessionInboxes {
  std::shared_ptr<InboxQueue<CallSignal>> call_signals = std::make_shared<InboxQueue<CallSignal>>(signal_queue_limit);
  std::shared_ptr<InboxQueue<PendingSessionItem>> pending_items =
      std::make_shared<InboxQueue<PendingSessionItem>>(pending_items_limit);
  std::shared_ptr<InboxMap<MemberPresence>> presence = std::make_shared<InboxMap<MemberPresence>>();
  std::shared_ptr<InboxQueue<PresenceChange>> presence_changes =
      std::make_shared<InboxQueue<PresenceChange>>(pending_items_limit);
  std::shared_ptr<InboxQueue<RingNotice>> ring_notices = std::make_shared<InboxQueue<RingNotice>>(signal_queue_limit);
  std::shared_ptr<InboxMap<TypingEntry>> typing = std::make_shared<InboxMap<TypingEntry>>();
  // The client's token changes (none for inboxes not attached to a client).
  TokenChanges token_changes;
  std::shared_ptr<NewsBell> news = std::make_shared<NewsBell>();
  // Set when a sync says the account's own device list changed (a device signed in or out elsewhere).
  std::shared_ptr<std::atomic<bool>> own_devices_changed = std::make_shared<std::atomic<bool>>(false);
};

// What the handlers need to know about the session at the moment an event arrives.
struct HandlerContext {
  std::string own_user_id;    // empty when the client has none
  std::string own_device_id;  // empty when the client has none
  // Whether the user is a joined member of the room, from the client's stored room state.
  std::function<bool(const std::string& room_id, const std::string& user_id)> is_joined_member;
  std::function<std::uint64_t()> now_ms;                            // wall clock, 0 before the epoch
  std::function<std::chrono::steady_clock::time_point()> now_steady;  // for typing expiry
};
HandlerContext default_handler_context();

// A to-device event with what its transport tells about its sender.
struct ReceivedToDevice {
  nlohmann::json event;
  bool encrypted = false;                    // it arrived Olm-encrypted
  std::optional<std::string> sender_device;  // the device whose Olm session it came through
};

void on_typing_event(const SessionInboxes& in, const HandlerContext& ctx, const std::string& room_id,
                     const std::vector<std::string>& user_ids);
void on_presence_event(const SessionInboxes& in, const nlohmann::json& event);
void on_timeline_event(const SessionInboxes& in, const HandlerContext& ctx, const std::string& room_id,
                       const nlohmann::json& event);
void on_invited_member_event(const SessionInboxes& in, const std::string& room_id, const nlohmann::json& event);
void on_to_device_event(const SessionInboxes& in, const HandlerContext& ctx, const ReceivedToDevice& event);

// Attaches the handlers to the client (before it logs in or resumes, so nothing is missed) and
// returns the inboxes they fill. Runs on the session runtime's I/O thread, where the client lives.
SessionInboxes register_event_handlers(MatrixClient& client);

// The readers: each moves its whole queue out in arrival order.
std::vector<PendingSessionItem> take_pending_session_items(const SessionInboxes& in);
std::vector<CallSignal> take_call_signal_queue(const SessionInboxes& in);
std::vector<RingNotice> take_ring_notices(const SessionInboxes& in);
std::vector<PresenceChange> take_presence_changes(const SessionInboxes& in);
// Whether the own device list changed since the last take.
bool take_own_devices_changed(const SessionInboxes& in);
// The room's typing users after dropping entries 30 seconds old or more.
std::vector<std::string> typing_users(const SessionInboxes& in, const std::string& room_id,
                                      std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

}  // namespace tovren::matrix
