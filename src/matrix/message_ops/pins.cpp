/*
 * Changes a room's list of pinned events and loads pinned events as display cards. set_pinned
 * leads through set_pinned_task to set_pinned_request, which reads the list, applies changed_pins
 * and writes the whole list back while holding the room's turn for that state event.
 * load_pinned_messages leads to fetch_pinned_events_task, which starts one fetch_pinned_events per
 * id and gathers the cards. The two paths treat failure differently: a pin change returns an
 * error, whereas an event that can't be loaded still yields a card, marked unavailable.
 */
#include "matrix/message_ops/pins.h"

#include <algorithm>
#include <deque>

#include "base/logging.h"
#include "mx/api/rooms.h"
#include "mx/base/ids.h"
#include "mx/base/json_read.h"
#include "matrix/permissions/state_changes.h"
#include "matrix/rooms/known_room.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/task_texts.h"
#include "matrix/timeline/event_rows.h"

namespace tovren::matrix {

using json = nlohmann::json;

// With pins A, B: pinning B returns nothing, pinning C returns A, B, C. Unpinning A from A, B, A
// returns B.
std::optional<std::vector<std::string>> changed_pins(const std::vector<std::string>& pins, const std::string& event_id, bool pin) {
  const bool present = std::find(pins.begin(), pins.end(), event_id) != pins.end();
  if (pin) {
    if (present) return std::nullopt;
    auto out = pins;
    out.push_back(event_id);
    return out;
  }
  if (!present) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& p : pins) {
    if (p != event_id) out.push_back(p);
  }
  return out;
}

namespace {

// One bad entry rejects the whole list instead of being skipped. The result is written back as the
// complete new list, so a skipped entry would be silently lost from the room.
Result<std::vector<std::string>> pins_of(const json& content) {
  auto it = content.is_object() ? content.find("pinned") : content.end();
  if (!content.is_object() || it == content.end() || !it->is_array()) return fail("the pinned events content holds no \"pinned\" list");
  std::vector<std::string> out;
  for (const auto& p : *it) {
    if (!p.is_string() || !mx::is_event_id(p.get<std::string>())) return fail("the pinned events list holds an entry that is not an event ID");
    out.push_back(p.get<std::string>());
  }
  return out;
}

// An empty vector still gives a "pinned" key with an empty array, which is what unpinning the last
// message writes.
json pinned_content(const std::vector<std::string>& pins) {
  json c = json::object();
  c["pinned"] = pins;
  return c;
}

}  // namespace

QCoro::Task<Result<std::vector<std::string>>> set_pinned_request(mx::Client& client, std::string room_id, std::string event_id, bool pin) {
  auto frame = co_await room_and_permissions(client, room_id);
  if (!frame) co_return std::unexpected(frame.error());
  if (!frame->permissions.pin) co_return fail("You do not have permission to change pinned messages");
  // One change of this room's pins at a time, so two changes cannot each write what they read.
  auto turn = co_await enter_state_change(room_id, "m.room.pinned_events");
  std::vector<std::string> pins;
  // The turn taken above lives until this coroutine ends, so this read and the write below both
  // fall inside it.
  auto current = co_await client.fetch_state(room_id, "m.room.pinned_events", "");
  if (current) {
    auto read = pins_of(current->body);
    if (!read) co_return std::unexpected(read.error());
    pins = std::move(*read);
  } else if (current.error().http_status != 404) {
    // A 404 means the room has no pin state yet, and the empty list stands. Any other error has to
    // stop here: going on with an empty list would replace the existing pins with just the new
    // one.
    co_return std::unexpected(to_error(current.error()));
  }
  auto changed = changed_pins(pins, event_id, pin);
  // Already in the wanted state: nothing is sent, and the list as read is returned as a success.
  if (!changed) co_return pins;
  auto sent = co_await client.send_state(room_id, "m.room.pinned_events", "", pinned_content(*changed));
  if (!sent) co_return std::unexpected(to_error(sent.error()));
  co_return std::move(*changed);
}

QCoro::Task<Result<std::vector<std::string>>> set_pinned_task(mx::Client& client, std::string room_id, std::string event_id, bool pin,
                                                              std::chrono::milliseconds timeout) {
  mx::Client* c = &client;
  auto send_pins = [c, room_id, event_id, pin]() { return set_pinned_request(*c, room_id, event_id, pin); };
  auto result = co_await within(timeout, std::move(send_pins));
  if (!result) co_return fail("Updating pins timed out. Retry when connected.");
  co_return std::move(*result);
}

QCoro::Task<Result<std::vector<std::string>>> set_pinned(SessionPtr session, std::string room_id, std::string event_id, bool pin) {
  ClientPtr client = session->client.get();
  auto room = mx::parse_room_id(room_id);
  if (!room) co_return std::unexpected(to_error(room.error()));
  auto event = mx::parse_event_id(event_id);
  if (!event) co_return std::unexpected(to_error(event.error()));
  auto set_pinned = [client, room_id, event_id, pin]() { return set_pinned_task(*client, room_id, event_id, pin); };
  co_return co_await run_matrix_task(*session->runtime, task_failed::pin,
                                     std::move(set_pinned));
}

// Runs two lookups one after the other, each with its own limit: by default up to 20 seconds for
// the event, then up to 3 for its edits. A failure of either is absorbed into the card.
QCoro::Task<PinnedMessage> fetch_pinned_events(mx::Client& client, std::string room_id, std::string event_id,
                                               std::chrono::milliseconds load_timeout) {
  mx::Client* c = &client;
  std::optional<json> event;
  auto fetch_pinned_event = [c, room_id, event_id]() { return c->fetch_event(room_id, event_id); };
  auto loaded = co_await within(load_timeout, std::move(fetch_pinned_event));
  // The event is set only if the load finished in time, the fetch succeeded, the content could be
  // decrypted and the JSON is an object. A set event therefore also proves that both layers of
  // loaded hold a value, which the next statement relies on.
  if (loaded && *loaded && !(*loaded)->is_undecryptable() && (*loaded)->event().is_object()) event = (*loaded)->event();
  // An encrypted message is replaced only by encrypted edits, as in the timeline.
  const bool sealed = event && (*loaded)->decrypted.has_value();
  // The server can bundle an edit inside the event's "unsigned" part. Removing it leaves the
  // lookup below as the source of edits, where each one is checked for encryption.
  if (sealed)
    if (json* u = mx::json_object(*event, "unsigned"))
      if (json* relations = mx::json_object(*u, "m.relations")) relations->erase("m.replace");

  std::vector<json> replacements;
  auto fetch_edits = [c, room_id, event_id]() { return c->related_events(room_id, event_id, "m.replace"); };
  auto edits = co_await within(pinned_edit_lookup_timeout, std::move(fetch_edits));
  // A late or failed lookup leaves the list of replacements empty, and the card is built from the
  // event alone.
  if (edits && *edits) {
    for (const auto& e : **edits) {
      if (sealed && !e.decrypted) {
        log_target("tovren::matrix")->warn("ignored the unencrypted edit {} of the encrypted message {}", e.event_id(), event_id);
        continue;
      }
      if (!e.is_undecryptable() && e.event().is_object()) replacements.push_back(e.event());
    }
  }

  PinnedMessage card;
  card.event_id = event_id;
  // Set from the raw event, so a card can name its sender even when it ends up unavailable.
  if (event) card.sender = mx::json_string(*event, "sender");
  std::optional<ChatMessage> message;
  if (event) {
    if (auto shown = latest_edit_content(*event, replacements)) {
      // The media and relations reading is tried first; the plain body text is the fallback when
      // it yields nothing.
      message = message_media_and_relations(shown->first, shown->second);
      if (!message) message = message_body_text(shown->first, event_id, std::nullopt);
    }
  }
  if (message && mx::is_user_id(message->sender)) {
    auto room = co_await client.room(room_id);
    if (room && *room) {
      auto member = (*room)->state_content("m.room.member", message->sender);
      if (member && !member->empty()) {
        // Empty profile values are passed over, so they don't overwrite what the message already
        // carries.
        if (auto name = mx::json_string(*member, "displayname"); !name.empty()) message->sender_display_name = name;
        if (auto avatar = mx::json_string(*member, "avatar_url"); !avatar.empty()) message->sender_avatar_url = avatar;
      }
    }
  }
  // These two lines read the message, so they must come before it is moved into the card.
  card.unavailable = !message;
  card.body = message ? message->body : pinned_unavailable_text;
  card.message = std::move(message);
  co_return card;
}

QCoro::Task<Result<std::vector<PinnedMessage>>> fetch_pinned_events_task(mx::Client& client, std::string room_id,
                                                                         std::vector<std::string> event_ids,
                                                                         std::chrono::milliseconds load_timeout) {
  auto room = co_await find_known_room(client, room_id, "room is not joined");
  if (!room) co_return std::unexpected(room.error());
  // The cut comes before the id check: of ten ids the last two are dropped, and a malformed ninth
  // id causes no error.
  if (event_ids.size() > pinned_batch_limit) event_ids.resize(pinned_batch_limit);
  for (const auto& id : event_ids) {
    if (auto parsed = mx::parse_event_id(id); !parsed) co_return std::unexpected(to_error(parsed.error()));
  }
  // Every load starts at once (the batch is at most 8); results are taken in the ids' order.
  std::deque<QCoro::Task<PinnedMessage>> loads;
  for (const auto& id : event_ids) loads.push_back(fetch_pinned_events(client, room_id, id, load_timeout));
  std::vector<PinnedMessage> out;
  // The loads are already running, so awaiting them in turn takes about as long as the slowest
  // one, not the sum of all.
  for (auto& load : loads) out.push_back(co_await std::move(load));
  co_return out;
}

QCoro::Task<Result<std::vector<PinnedMessage>>> load_pinned_messages(SessionPtr session, std::string room_id,
                                                                     std::vector<std::string> event_ids) {
  ClientPtr client = session->client.get();
  // No id is parsed on this side; the task checks them after it has found the room, so a room
  // error is reported before a malformed event id.
  auto fetch_pinned_events = [client, room_id = std::move(room_id), event_ids = std::move(event_ids)]() {
                                       return fetch_pinned_events_task(*client, room_id, event_ids);
                                     };
  co_return co_await run_matrix_task(*session->runtime, task_failed::pinned_messages,
                                     std::move(fetch_pinned_events));
}

}  // namespace tovren::matrix
