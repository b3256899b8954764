/*
 * Builds one page of mentions from two sources that meet in a map keyed by room and event id. For
 * the newest page the event caches of the joined rooms are scanned first; then the homeserver's
 * highlight notifications are requested and added. An event found by both keeps its cached entry,
 * because the first one stored stays. A failed or slow request puts a notice on the page instead
 * of failing it. At the end the map is flattened and sorted, newest first.
 */
#include "ui/session_port/mentions.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <utility>

#include "matrix/session/matrix_task.h"
#include "matrix/session/session_handle.h"
#include "matrix/session/task_texts.h"
#include "matrix/timeline/conversion.h"
#include "mx/api/request.h"
#include "mx/base/ids.h"
#include "mx/base/json_read.h"
#include "mx/events/push_rule_evaluation.h"
#include "mx/room/room.h"

namespace tovren::ui::port {

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Key = std::pair<std::string, std::string>;  // room id, event id

// Used twice for the history request: as its own timeout and as the bound around the whole call.
constexpr auto history_limit = 20s;
constexpr int page_size = 50;

// Whether the event's own mention list names the user or the whole room.
bool mentions_user(const json& event, const std::string& user_id) {
  const json* content = event.is_object() ? &event : nullptr;
  if (!content || !content->contains("content") || !(*content)["content"].is_object()) return false;
  const json& c = (*content)["content"];
  auto found = c.find("m.mentions");
  if (found == c.end() || !found->is_object()) return false;
  // Only a JSON true counts; a string "true" or the number 1 compares unequal and leaves the
  // decision to the user list.
  if (auto room = found->find("room"); room != found->end() && *room == true) return true;
  auto users = found->find("user_ids");
  if (users == found->end() || !users->is_array()) return false;
  return std::any_of(users->begin(), users->end(), [&](const json& u) { return u.is_string() && u.get<std::string>() == user_id; });
}

// Converts one room's events (newest first) and stores each message that is not stored yet.
void store_converted(matrix::ClientPtr client, const std::string& room_id, const std::vector<mx::TimelineEvent>& events,
                     const std::map<std::string, std::int64_t>& times, std::map<Key, MentionEntry>& out) {
  if (events.empty()) return;
  matrix::StoreConversionSources sources(client->stores(), room_id, matrix::sender_standings_of(*client, room_id));
  matrix::TimelinePage page = matrix::chat_message_from_event(events, sources, false);
  for (ChatMessage& message : page.messages) {
    // Deleted messages are not listed, and one without an event id has no key to be stored under.
    if (message.redacted || message.event_id.empty()) continue;
    Key key{room_id, message.event_id};
    // The entry already there wins, which keeps the cached version when the history brings the
    // same event again.
    if (out.contains(key)) continue;
    // Looked up before the message is moved into the entry. An event without a known time gets 0
    // and so sorts to the end of the page.
    auto time = times.find(message.event_id);
    out.emplace(std::move(key), MentionEntry{std::move(message), room_id, time == times.end() ? 0 : time->second});
  }
}

// The account's push rules ("m.push_rules" content), as the store holds them; none: an empty set.
json stored_push_rules(const matrix::ClientPtr& client) {
  const auto& stores = client->stores();
  // A missing store, a failed read and absent rules all come out as the same empty object, so the
  // caller needs no error path.
  if (!stores || !stores->state) return json::object();
  auto rules = stores->state->account_data("", "m.push_rules");
  if (!rules || !*rules) return json::object();
  const json* content = mx::json_object(**rules, "content");
  return content ? *content : json::object();
}

// What the push rules evaluate an event of this room against: the user's name in it, its joined
// members and its power levels.
struct RoomPushFacts {
  mx::PushContext context;
  // Owns the levels that context.levels points to; local_mentions sets that pointer.
  std::optional<mx::PowerLevels> levels;
};

RoomPushFacts room_push_facts(const mx::Room& room, const std::string& own) {
  RoomPushFacts facts;
  facts.context.room_id = room.id();
  facts.context.own_user_id = own;
  if (auto members = room.members()) {
    for (const mx::Member& m : *members) {
      if (m.membership == "join") ++facts.context.member_count;
      if (m.user_id == own) facts.context.own_display_name = m.display_name;
    }
  }
  // The summary's joined count, when it is an integer, replaces the count made above: three stored
  // joined members and a summary of 250 give 250. Without it the counted number stands.
  if (const json* summary = &room.record().summary; summary->is_object()) {
    if (auto joined = summary->find("m.joined_member_count"); joined != summary->end() && joined->is_number_integer())
      facts.context.member_count = joined->get<std::int64_t>();
  }
  if (auto levels = room.power_levels()) facts.levels = std::move(*levels);
  return facts;
}

// The mentions the joined rooms' event caches hold (no network): an event names the user or the
// room in its mention list, or the push rules highlight it (a display name or keyword mention).
QCoro::Task<void> local_mentions(matrix::ClientPtr client, std::map<Key, MentionEntry>& out) {
  const std::string own = client->user_id();
  auto rooms = co_await client->rooms();
  // Local mentions are an extra: if the rooms cannot be read, the map stays empty and the history
  // is still requested.
  if (!rooms) co_return;
  const json rules = stored_push_rules(client);
  for (const mx::Room& room : *rooms) {
    if (room.membership() != mx::store::Membership::join) continue;
    auto cached = co_await client->cached_events(room.id());
    if (!cached) continue;
    std::optional<RoomPushFacts> facts;  // read once a room has an event to evaluate
    auto highlighted = [&](const json& event) {
      // Facts are read at most once per room and reused for its later events, since they involve
      // going through the whole member list.
      if (!facts) {
        facts = room_push_facts(room, own);
        // The pointer is set only now that the facts are in their final place. Set inside
        // room_push_facts, it could point into an object that was moved from on the way out.
        facts->context.levels = facts->levels ? &*facts->levels : nullptr;
      }
      return mx::evaluate_push_rules(rules, event, facts->context).highlight;
    };
    std::vector<mx::TimelineEvent> found;  // newest first
    std::map<std::string, std::int64_t> times;
    // Walks the cache backwards because store_converted expects the newest event first.
    for (auto it = cached->rbegin(); it != cached->rend(); ++it) {
      const json& event = it->event();
      // The order of the tests saves work: own events drop out first, and the push rules are
      // evaluated only when the mention list does not already name the user or the room.
      if (it->sender() == own || !(mentions_user(event, own) || highlighted(event))) continue;
      // Negative server times are raised to 0.
      if (std::string id = it->event_id(); !id.empty()) times[id] = std::max<std::int64_t>(0, it->origin_server_ts());
      found.push_back(*it);
    }
    store_converted(client, room.id(), found, times, out);
  }
}

QCoro::Task<Result<MentionsPage>> load_mentions_task(matrix::ClientPtr client, std::optional<std::string> from) {
  std::map<Key, MentionEntry> stored;
  // Only the newest page takes in the caches; on older pages the same local mentions would appear
  // again. The map lives in this frame, so the reference stays valid while the scan is awaited.
  if (!from) co_await local_mentions(client, stored);

  MentionsPage page;
  mx::http::Request request = mx::api::make("GET", mx::api::client_path({"notifications"}));
  if (from) request.query.emplace_back("from", *from);
  request.query.emplace_back("limit", std::to_string(page_size));
  request.query.emplace_back("only", "highlight");
  request.timeout = history_limit;
  auto send = [client, request]() { return client->call(request); };
  auto bounded = co_await matrix::within(history_limit, std::move(send));
  // Two layers can fail. Here the bounded call gave no answer, because the task broke down or the
  // limit passed; the next branch handles a request that ended with an error of its own. In both
  // cases the page goes on with what is already stored.
  if (!bounded) {
    page.notice = bounded.failure ? "Could not load notification history: " + *bounded.failure + ". Showing locally available mentions."
                                  : std::string(mentions_timed_out_notice);
  } else if (!*bounded) {
    const mx::Error& e = bounded->error();
    page.notice = e.kind == mx::ErrorKind::timeout
                      ? std::string(mentions_timed_out_notice)
                      : "Could not load notification history: " + e.text() + ". Showing locally available mentions.";
  } else {
    json& body = (*bounded)->body;
    const std::string own = client->user_id();
    if (auto token = mx::api::optional_string(body, "next_token")) page.next_token = std::move(*token);
    for (json& notification : mx::api::take_objects(body, "notifications")) {
      auto room_id = mx::api::optional_string(notification, "room_id");
      auto event = notification.find("event");
      // A malformed entry is skipped by itself and the rest of the page is kept.
      if (!room_id || !mx::is_room_id(*room_id) || event == notification.end() || !event->is_object()) continue;
      auto room = co_await client->room(*room_id);
      // Rooms the user has left or was only invited to are passed over, as in the local scan.
      if (!room || !*room || (*room)->membership() != mx::store::Membership::join) continue;
      mx::TimelineEvent timeline_event{std::move(*event), std::nullopt, {}};
      // Held as a copy, because timeline_event may be replaced below while the id is still needed
      // for the lookup and the time.
      const std::string event_id = timeline_event.event_id();
      if (event_id.empty() || timeline_event.sender() == own) continue;
      // An encrypted event is read as the event cache decrypted it; one that cannot be is shown as
      // the conversion shows undecryptable messages.
      if (timeline_event.is_undecryptable())
        if (auto cached = co_await client->fetch_event(*room_id, event_id)) timeline_event = std::move(*cached);
      const auto ts = notification.find("ts");
      std::map<std::string, std::int64_t> times;
      // The time comes from the notification, not the event: a missing or non-integer "ts" gives
      // 0, and so does a negative one.
      times[event_id] = ts != notification.end() && ts->is_number_integer() ? std::max<std::int64_t>(0, ts->get<std::int64_t>()) : 0;
      store_converted(client, *room_id, {timeline_event}, times, stored);
    }
  }

  for (auto& [key, entry] : stored) page.mentions.push_back(std::move(entry));
  // The map is ordered by room and event id, so the page needs its own order. Equal times fall
  // back to the event id: $b at 2000, then $a and $c at 1000.
  std::sort(page.mentions.begin(), page.mentions.end(), [](const MentionEntry& a, const MentionEntry& b) {
    if (a.timestamp_ms != b.timestamp_ms) return a.timestamp_ms > b.timestamp_ms;
    return a.message.event_id < b.message.event_id;
  });
  co_return page;
}

}  // namespace

QCoro::Task<Outcome<Result<MentionsPage>>> load_mentions(SessionHandle session, std::optional<std::string> from) {
  if (!session) co_return Outcome<Result<MentionsPage>>{std::move(session), 0, std::unexpected(Error{"not signed in"})};
  matrix::ClientPtr client = session->client.get();
  auto body = [client, from]() { return load_mentions_task(client, from); };
  // A failed history request does not end up here as an error, since load_mentions_task turns it
  // into a notice; an error means that the task itself did not finish.
  auto page = co_await matrix::run_matrix_task(*session->runtime, "Loading mentions failed", std::move(body));
  co_return Outcome<Result<MentionsPage>>{std::move(session), 0, std::move(page)};
}

}  // namespace tovren::ui::port
