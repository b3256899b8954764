/*
 * Turns the client's sync callbacks into entries in a set of shared queues and maps, and gives the
 * reading side functions that take those entries out. register_event_handlers builds one
 * SessionInboxes and hangs lambdas on the client; each lambda holds a copy whose pointers lead to
 * the same containers. An event goes from the lambda to an on_... function, which checks its JSON
 * and records what it finds, and the news bell is rung only after the recording. Malformed or
 * unwanted events are dropped quietly, without an error. Queues lock themselves, while the two
 * maps are locked here by the functions that touch them.
 */
#include "matrix/session/inboxes.h"

#include "matrix/session/row_changes.h"

#include <algorithm>
#include <limits>

#include "mx/base/json_read.h"
#include "matrix/session/matrix_client.h"
#include "matrix/session/session_crypto.h"
#include "matrix/session/verification_notices.h"
#include "base/short_texts.h"

namespace tovren::matrix {

using nlohmann::json;

namespace {

// The member at a fixed path of object keys written as "/a/b"; a missing path, or one that meets
// something other than an object on the way, is nothing.
const json* at(const json& value, std::string_view pointer) {
  // For "/content/body" the first round drops the "/", looks up "content" and leaves "/body"; the
  // second finds no further "/", looks up "body" and leaves nothing, which ends the loop. An empty
  // pointer gives the value itself. Dots belong to a key, so "/content/m.relates_to/event_id" is
  // three keys, and a key that contains "/" cannot be reached.
  const json* cur = &value;
  while (!pointer.empty() && cur) {
    pointer.remove_prefix(1);  // the "/" before each key
    const std::size_t end = pointer.find('/');
    cur = mx::json_member(*cur, pointer.substr(0, end));
    pointer = end == std::string_view::npos ? std::string_view() : pointer.substr(end);
  }
  return cur;
}

// A missing member and one of another type both come back as nothing. Callers that must tell the
// two apart ask at() as well.
std::optional<std::string> string_at(const json& value, const char* pointer) {
  const json* v = at(value, pointer);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<std::uint64_t> unsigned_at(const json& value, const char* pointer) {
  const json* v = at(value, pointer);
  if (!v) return std::nullopt;
  // The unsigned test comes first because is_number_integer also holds for unsigned numbers, and
  // one above the signed range would be misread by the signed branch. So 5 is accepted however it
  // is stored, while -5 and 5.0 give nothing.
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  if (v->is_number_integer() && v->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v->get<std::int64_t>());
  return std::nullopt;
}

bool is_ring_type(const std::string& type) {
  return type == "m.call.notify" || type == "org.matrix.msc4075.call.notify" || type == "m.rtc.notification" ||
         type == "org.matrix.msc4075.rtc.notification";
}
// These types have to carry a relation to another event, and their own event id goes into the
// notice; see ring_path.
bool is_current_ring_type(const std::string& type) {
  return type == "m.rtc.notification" || type == "org.matrix.msc4075.rtc.notification";
}

// A chain of filters that ends at the first one that fails, so a RingNotice is pushed only for an
// event from another joined member that mentions this user and has not yet expired.
void ring_path(const SessionInboxes& in, const HandlerContext& ctx, const std::string& room_id, const json& event,
               const std::string& type) {
  if (ctx.own_user_id.empty()) return;
  // Without a clock the time counts as 0, and the expiry test below then passes for any expiry
  // above 0.
  const std::uint64_t now = ctx.now_ms ? ctx.now_ms() : 0;
  auto sender = string_at(event, "/sender");
  if (!sender || *sender == ctx.own_user_id) return;
  // Only a member of the room may make this client ring.
  if (!ctx.is_joined_member || !ctx.is_joined_member(room_id, *sender)) return;
  const json* content_member = mx::json_member(event, "content");
  if (!content_member) return;
  const json& content = *content_member;
  std::optional<std::string> notification_event_id;
  if (is_current_ring_type(type)) {
    // The related event's id must be present but is not kept: the id stored in the notice is that
    // of the notification event itself.
    if (!string_at(content, "/m.relates_to/event_id")) return;
    notification_event_id = string_at(event, "/event_id");
  }
  // Either a room-wide mention or the own user id in the list is enough. Mentions of the wrong
  // JSON type count as no mention.
  bool addressed = false;
  if (const json* room = at(content, "/m.mentions/room"); room && room->is_boolean() && room->get<bool>()) addressed = true;
  if (const json* users = at(content, "/m.mentions/user_ids"); users && users->is_array()) {
    for (const auto& u : *users) {
      if (u.is_string() && u.get<std::string>() == ctx.own_user_id) addressed = true;
    }
  }
  if (!addressed) return;
  std::uint64_t start = unsigned_at(event, "/origin_server_ts").value_or(0);
  if (auto sender_ts = unsigned_at(content, "/sender_ts")) {
    // The larger value is put first because an unsigned difference would wrap. The sender's time
    // replaces the server's only when they are at most 20 seconds apart: with a server time of
    // 1000000, a sender_ts of 1015000 is used, while 1030000 is ignored and the start stays
    // 1000000.
    const std::uint64_t diff = *sender_ts > start ? *sender_ts - start : start - *sender_ts;
    if (diff <= 20000) start = *sender_ts;
  }
  std::uint64_t lifetime = 30000;
  // The sender may shorten the default of 30 seconds or lengthen it to two minutes at most; a
  // lifetime of 600000 becomes 120000.
  if (auto l = unsigned_at(content, "/lifetime")) lifetime = std::min<std::uint64_t>(*l, 120000);
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // The sum stops at the largest value. If it wrapped, a start time close to the limit would give
  // a tiny expiry and the notice would look long past.
  const std::uint64_t expires = start > max - lifetime ? max : start + lifetime;
  if (now >= expires) return;
  std::string kind = "notification";
  const json* kind_value = mx::json_member(content, "notification_type");
  // The second key is read only when the first is absent. Any value other than "ring" leaves the
  // kind at "notification".
  if (!kind_value) kind_value = mx::json_member(content, "notify_type");
  if (kind_value && mx::json_as_string(*kind_value) == "ring") kind = "ring";
  auto intent = string_at(content, "/m.call.intent");
  const bool video = intent && intent->find("video") != std::string::npos;
  in.ring_notices->push(RingNotice{room_id, *sender, kind, notification_event_id, expires, video});
}

}  // namespace

std::optional<VerificationRequestNotice> verification_request_of(const PendingSessionItem& item) {
  // Notices are told apart by their empty room id as well as their prefix: an ordinary room item
  // carries the message body of whoever sent it.
  if (!item.room_id.empty() || !item.sender || !item.body) return std::nullopt;
  // The size test also turns away a bare prefix, so a notice never has an empty request id:
  // "verification-request:abc" gives "abc", "verification-request:" gives nothing.
  if (item.body->size() <= verification_request_prefix.size() || !item.body->starts_with(verification_request_prefix)) {
    return std::nullopt;
  }
  return VerificationRequestNotice{*item.sender, item.body->substr(verification_request_prefix.size())};
}

// Fills in the two clocks only. The ids stay empty and the membership test unset, and with an
// empty own user id ring_path records nothing.
HandlerContext default_handler_context() {
  HandlerContext ctx;
  ctx.now_ms = [] {
    const auto t = current_time_millis();
    return t < 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(t);
  };
  ctx.now_steady = [] { return std::chrono::steady_clock::now(); };
  return ctx;
}

// The list replaces what was known of the room rather than adding to it, so a list that is empty,
// or holds only the own user, removes the room's entry.
void on_typing_event(const SessionInboxes& in, const HandlerContext& ctx, const std::string& room_id,
                     const std::vector<std::string>& user_ids) {
  std::vector<std::string> users;
  for (const auto& u : user_ids) {
    if (u != ctx.own_user_id) users.push_back(u);
  }
  // std::unique removes only neighbouring duplicates, hence the sort first: "@b", "@a", "@b"
  // becomes "@a", "@b".
  std::sort(users.begin(), users.end());
  users.erase(std::unique(users.begin(), users.end()), users.end());
  const auto now = ctx.now_steady ? ctx.now_steady() : std::chrono::steady_clock::now();
  std::lock_guard lock(in.typing->mutex);
  // Clears old entries of every room, not just this one, so that rooms which send no further
  // typing event do not pile up in the map.
  std::erase_if(in.typing->map, [&](const auto& entry) { return now - entry.second.updated_at >= std::chrono::seconds(30); });
  if (users.empty()) {
    in.typing->map.erase(room_id);
  } else {
    in.typing->map[room_id] = TypingEntry{std::move(users), now};
  }
}

void on_presence_event(const SessionInboxes& in, const json& event) {
  auto sender = string_at(event, "/sender");
  if (!sender) return;
  // A missing or unknown presence value ends up as Offline.
  auto value = string_at(event, "/content/presence").value_or("");
  const MemberPresence presence = value == "online"        ? MemberPresence::Online
                                  : value == "unavailable" ? MemberPresence::Unavailable
                                                           : MemberPresence::Offline;
  {
    std::lock_guard lock(in.presence->mutex);
    auto it = in.presence->map.find(*sender);
    // A repeated value is not reported again. The first value seen for a user is, even when it is
    // Offline.
    if (it != in.presence->map.end() && it->second == presence) return;
    in.presence->map[*sender] = presence;
  }
  // Pushed after the map's lock is released, so the two locks are never held together here.
  in.presence_changes->push(PresenceChange{*sender, presence});
}

// Any event with a type leaves one pending item, whatever its kind; ring notices and call signals
// come on top of that item.
void on_timeline_event(const SessionInboxes& in, const HandlerContext& ctx, const std::string& room_id, const json& event) {
  auto type = string_at(event, "/type");
  if (!type) return;
  auto sender = string_at(event, "/sender");
  auto body = string_at(event, "/content/body");

  PendingSessionItem item;
  item.room_id = room_id;
  item.sender = sender;
  item.body = body;
  const bool message_type = *type == "m.room.message" || *type == "m.sticker" || *type == "m.room.encrypted";
  const std::optional<std::string> relation = string_at(event, "/content/m.relates_to/rel_type");
  // An edit (m.replace) is not a new message, though its item is still pushed. An event without a
  // relation compares unequal to "m.replace" and so counts as new.
  item.new_message = message_type && relation != "m.replace";
  if (message_type && relation == "m.thread") item.thread_root = string_at(event, "/content/m.relates_to/event_id");
  // Collects the event's own id and those it points at, so that a reaction or redaction also names
  // the row it changes. An id found at two paths is listed twice.
  for (const char* p : {"/event_id", "/content/m.relates_to/event_id", "/content/redacts", "/redacts"}) {
    if (auto id = string_at(event, p)) item.event_ids.push_back(*id);
  }
  if (*type == "m.room.redaction") {
    // The place inside the content wins as soon as it is present: if it holds something other than
    // a string, the top-level one is not tried.
    item.redacts = at(event, "/content/redacts") ? string_at(event, "/content/redacts") : string_at(event, "/redacts");
  }
  // The item is moved away here, which is why the code below uses the local sender.
  in.pending_items->push(std::move(item));

  // This test has to come first: "m.call.notify" also starts with "m.call." and would otherwise be
  // taken for a call signal.
  if (is_ring_type(*type)) {
    ring_path(in, ctx, room_id, event, *type);
  } else if (type->starts_with("m.call.")) {
    auto call_id = string_at(event, "/content/call_id");
    const json* content = mx::json_member(event, "content");
    if (content && call_id && sender) in.call_signals->push(CallSignal{room_id, *sender, *type, *call_id, *content});
  }
}

// The item carries nothing but the room id; the event's content is not looked at.
void on_invited_member_event(const SessionInboxes& in, const std::string& room_id, const json&) {
  PendingSessionItem item;
  item.room_id = room_id;
  in.pending_items->push(std::move(item));
}

void on_to_device_event(const SessionInboxes& in, const HandlerContext& ctx, const ReceivedToDevice& received) {
  const json& event = received.event;
  auto type = string_at(event, "/type");
  if (!type) return;
  auto sender = string_at(event, "/sender");
  if (*type == "m.key.verification.request") return;  // a notice of its own (verification_notices.h)
  if (type->starts_with("m.call.") || type->starts_with("io.element.call.")) {
    const json* content_member = mx::json_member(event, "content");
    if (!content_member || !sender) return;
    // Call signals and media keys count only when they came Olm-encrypted from a device of their
    // sender, and a device they name is that device.
    if (!received.encrypted || !received.sender_device) return;
    const json& content = *content_member;
    auto named = at(content, "/device_id") ? string_at(content, "/device_id") : string_at(content, "/member/claimed_device_id");
    // Content that names no device passes. One that names a device passes only if it equals the
    // sending device; a name that is not a string reads as nothing and is refused.
    if ((at(content, "/device_id") || at(content, "/member/claimed_device_id")) && named != received.sender_device) return;
    std::string room;
    // The first of these keys that is present decides the room, in this order; with none of them
    // the room id stays empty.
    for (const char* key : {"conf_id", "room_id", "call_id"}) {
      if (mx::json_member(content, key)) {
        room = mx::json_string(content, key);
        break;
      }
    }
    in.call_signals->push(CallSignal{room, *sender, *type, string_at(content, "/call_id").value_or(""), content});
  }
}

SessionInboxes register_event_handlers(MatrixClient& client) {
  SessionInboxes in;
  in.token_changes = watch_session_changes(client);
  MatrixClient* c = &client;  // the handlers live inside the client, so it outlives them
  // Built anew for each event, because the handlers are attached before login, when the client may
  // not yet have a user or device id.
  auto context = [c] {
    HandlerContext ctx = default_handler_context();
    ctx.own_user_id = c->user_id();
    ctx.own_device_id = c->device_id();
    ctx.is_joined_member = [c](const std::string& room_id, const std::string& user_id) {
      const auto& stores = c->stores();
      // Without stored room state nobody counts as joined, so ring_path drops the event.
      if (!stores || !stores->state) return false;
      auto member = stores->state->state_event(room_id, "m.room.member", user_id);
      if (!member || !*member) return false;
      return string_at(**member, "/content/membership") == "join";
    };
    return ctx;
  };
  auto& h = client.handlers();
  h.typing.push_back([in, context](const std::string& room, const std::vector<std::string>& users) {
    on_typing_event(in, context(), room, users);
    in.news->ring();
  });
  h.presence.push_back([in](const json& event) {
    on_presence_event(in, event);
    in.news->ring();
  });
  const AwaitsVerificationAnswer awaits = awaits_verification_answer(client);
  h.timeline.push_back([in, context, awaits](const std::string& room, const mx::TimelineEvent& event) {
    note_room_verification_request(in, awaits, event.event());
    on_timeline_event(in, context(), room, event.event());
    in.news->ring();
  });
  h.invite_state.push_back([in](const std::string& room, const json& event) {
    // Other invite state events leave no item, yet the bell rings for them too.
    if (string_at(event, "/type") == "m.room.member") on_invited_member_event(in, room, event);
    in.news->ring();
  });
  // How a to-device event arrived is known to the session's encryption, once it runs; without it no
  // event counts as Olm-encrypted.
  h.to_device.push_back([in, context, c, awaits](const json& event) {
    note_to_device_verification_request(in, awaits, event);
    auto crypto = c->crypto();
    // Without encryption running, the event is wrapped with `encrypted` false and no sender
    // device, so on_to_device_event drops any call event in it.
    on_to_device_event(in, context(), crypto ? crypto->received_to_device(event) : ReceivedToDevice{event});
    in.news->ring();
  });
  h.redecrypted.push_back([in](const std::string& room, const std::vector<mx::TimelineEvent>& events) {
    std::vector<std::string> ids;
    for (const auto& e : events) {
      if (auto id = string_at(e.event(), "/event_id")) ids.push_back(*id);
    }
    watch_decryption_reports(in, room, std::move(ids));
  });
  h.gap_filled.push_back([in](const std::string& room, const std::vector<mx::TimelineEvent>& events, bool) {
    // The last two values are new_message false and filled_gap true. The item is pushed even when
    // no ids were collected, since a gap that closed without new events is news as well.
    PendingSessionItem item{room, {}, {}, {}, {}, false, true};
    item.event_ids.reserve(events.size());
    for (const auto& e : events) {
      if (auto id = e.event_id(); !id.empty()) item.event_ids.emplace_back(id);
    }
    in.pending_items->push(std::move(item));
    in.news->ring();
  });
  // Cached thread roots took the summaries the homeserver counts now: the window reads the room again.
  h.thread_summaries_stored.push_back([in](const std::string& room) {
    in.pending_items->push(PendingSessionItem{room, {}, {}, {}, {}, false});
    in.news->ring();
  });
  // The room's members changed as a whole: an item about the room, which the window reads again.
  h.member_list_stored.push_back([in](const std::string& room) {
    in.pending_items->push(PendingSessionItem{room, {}, {}, {}, {}, false});
    in.news->ring();
  });
  // Receipts move a room's unread counts, and its own account data its tags and read marker, with no
  // timeline event: an item about the room. Account data of the whole account (direct chats, push
  // rules) may change any room's row: an item with no room, which has the whole list read again.
  h.receipts.push_back([in](const std::string& room, const json&) {
    in.pending_items->push(PendingSessionItem{room, row_change_event_ids()});
    in.news->ring();
  });
  h.account_data.push_back([in](const std::string& room, const json&) {
    in.pending_items->push(PendingSessionItem{room, row_change_event_ids()});
    in.news->ring();
  });
  return in;
}

std::vector<PendingSessionItem> take_pending_session_items(const SessionInboxes& in) { return in.pending_items->take(); }
std::vector<CallSignal> take_call_signal_queue(const SessionInboxes& in) { return in.call_signals->take(); }
std::vector<RingNotice> take_ring_notices(const SessionInboxes& in) { return in.ring_notices->take(); }
std::vector<PresenceChange> take_presence_changes(const SessionInboxes& in) { return in.presence_changes->take(); }

// Reading and clearing are one atomic step, so a change flagged at the same moment is either
// returned now or kept for the next call.
bool take_own_devices_changed(const SessionInboxes& in) { return in.own_devices_changed->exchange(false); }

std::vector<std::string> typing_users(const SessionInboxes& in, const std::string& room_id,
                                      std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(in.typing->mutex);
  // Expiry is repeated here because on_typing_event cleans up only when another typing event
  // arrives. An entry exactly 30 seconds old is already dropped.
  std::erase_if(in.typing->map, [&](const auto& entry) { return now - entry.second.updated_at >= std::chrono::seconds(30); });
  auto it = in.typing->map.find(room_id);
  // The list is copied out while the lock is still held, so the caller's copy is unaffected by
  // later typing events.
  return it == in.typing->map.end() ? std::vector<std::string>{} : it->second.users;
}

}  // namespace tovren::matrix
