/*
 * Builds the summary of one room from what the store holds and asks the homeserver only for create
 * content, name and addresses that the store cannot supply. Control runs from an account snapshot
 * through a sealed read of the room's rows to opening them into a `StoredRoom`, and then to
 * assembly. Assembly from the store alone is tried first. Otherwise a coroutine fetches the gaps
 * within a deadline and writes the answers back as custom values for the next read. Local unread
 * counts share a cache hanging from the account snapshot, keyed by the state they were computed
 * from.
 */
#include "matrix/rooms/room_summary.h"

#include "records/display_names.h"

#include <algorithm>
#include <array>
#include <set>

#include "mx/api/rooms.h"
#include "mx/base/ids.h"
#include "mx/base/json_read.h"
#include "mx/events/encryption.h"
#include "mx/events/unread_counts.h"
#include "matrix/permissions/message_permissions.h"
#include "matrix/session/content.h"

namespace tovren::matrix {

using json = nlohmann::json;

namespace {

// Every state type a summary reads: the single ones (empty state key), then those read at any
// state key.
constexpr std::string_view summary_read_types[] = {
    "m.room.create",     "m.room.name",          "m.room.topic",      "m.room.avatar",         "m.room.canonical_alias",
    "m.room.join_rules", "m.room.history_visibility", "m.room.encryption", "m.room.tombstone", "m.room.pinned_events",
    "m.room.power_levels", "m.room.member", "m.space.child", "m.space.parent", "org.matrix.msc3401.call.member",
    "com.tovren.voice",
};

// Wall-clock time, because the value is stored as `checked_at` and compared after a restart, when
// a steady clock's reading would mean nothing.
std::int64_t unix_seconds_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::optional<std::int64_t> integer_member(const json& j, const char* key) { return mx::json_int(j, key); }

// A request bounded by the deadline: no rate-limit waits, the remaining time as its time-out.
std::optional<mx::http::Request> bounded(mx::http::Request r, Deadline deadline) {
  // The cast truncates, so a remainder below one millisecond counts as no time left: 0.6 ms
  // becomes 0 and no request is made, rather than one with a zero time-out.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return std::nullopt;
  r.timeout = left;
  r.rate_limit_retries = 0;
  return r;
}

// The work captures copies of the stores, key and value, so it depends on nothing of the caller's
// while the runtime runs it. Without a runtime it runs on the calling thread before the task
// finishes.
QCoro::Task<void> write_custom(SummaryLookups lookups, std::string key, std::string value) {
  auto stores = lookups.client->stores();
  auto work = [stores, key, value]() -> mx::Status { return stores->state->set_custom(key, value); };
  // Only a cache of what the homeserver answered: one not written is asked for again.
  if (lookups.runtime) {
    (void)co_await lookups.runtime->blocking(work);
  } else {
    (void)work();
  }
}

}  // namespace

// The pointer leads into `state`, so it lasts only while the room lives and the entry is not
// replaced. Null means no such event was stored.
const json* StoredRoom::event(const std::string& type) const {
  auto it = state.find(type);
  return it == state.end() ? nullptr : &it->second;
}

// Null covers both a missing event and one without a content object. Where the mere presence of
// the event matters, as for encryption, callers use `event` instead.
const json* StoredRoom::content(const std::string& type) const {
  const json* e = event(type);
  return e ? mx::json_object(*e, "content") : nullptr;
}

// Only an unreadable "m.direct" fails the snapshot, since the kind and name of direct chats rest
// on it. An account without that event succeeds and leaves `direct` as it was constructed.
mx::Result<AccountSnapshot> read_account_snapshot(mx::store::Stores& stores, std::string own_user_id, PresenceMap presence) {
  AccountSnapshot a;
  a.own_user_id = std::move(own_user_id);
  a.presence = std::move(presence);
  // Presence that cannot be read leaves everyone the session's map lacks unknown.
  if (auto stored = stores.state->presence_events()) a.stored_presence = presence_of_events(*stored);
  auto direct = stores.state->account_data("", "m.direct");
  if (!direct) return std::unexpected(direct.error());
  if (*direct) {
    if (auto c = mx::json_object(**direct, "content")) a.direct = *c;
  }
  // Push rules that cannot be read leave an empty rule set.
  if (auto rules = stores.state->account_data("", "m.push_rules"); rules && *rules) {
    if (auto c = mx::json_object(**rules, "content")) {
      a.notifications = NotificationSettings(*c);
      a.push_rules = *c;
    }
  }
  // The fingerprint becomes part of the unread-count key, so counts made under other push rules
  // are not found again. It is taken after the rules are filled in; taken earlier it would be the
  // same for every account.
  a.push_rules_fingerprint = std::hash<std::string>{}(a.push_rules.dump());
  return a;
}

namespace {

// The events the local unread counts read: those after the user's own read receipts (any thread,
// as the homeserver's counts are measured), the newest first few, more only while the receipt's
// event is not among them. Most rooms are read up to their newest event, which ends it at once.
// A fingerprint of the sealed rows the local counts depend on: the user's own membership (the
// display name mentions look for), the power levels and creation (who may mention the room), and
// the member count, from the sync's summary or else from every member row. A row rewritten is
// sealed afresh, so equal fingerprints mean equal contents.
std::uint64_t counted_state_fingerprint(const std::vector<mx::store::SealedStateRow>& rows, const StoredRoom& r,
                                        const std::string& own_user_id) {
  // A missing joined count is seeded as -1, which no real count equals. Xor followed by
  // multiplication makes the result depend on row order as well as content, so the same rows in
  // another order merely cost a recount. The sealed text is hashed as it stands, so no row has to
  // be opened here.
  std::uint64_t h = std::hash<std::int64_t>{}(r.joined.value_or(-1));
  auto mix = [&h](std::string_view part) { h = (h ^ std::hash<std::string_view>{}(part)) * 0x100000001b3ULL; };
  for (const auto& row : rows) {
    const bool member = row.type == "m.room.member";
    if ((member && (!r.joined || row.state_key == own_user_id)) || row.type == "m.room.power_levels" || row.type == "m.room.create") {
      mix(row.type);
      mix(row.state_key);
      mix(row.sealed);
    }
  }
  return h;
}

// Leaves the room in one of two useful states: `remembered_unread` when the cache has counts for
// the same key, or `unread_events` to be counted, with `unread_key` to file the result under. The
// returns before the key is built set neither, so `local_unread_counts` yields zeros without
// remembering them. It relies on `latest_event` and `joined` being filled already.
void read_unread_events(mx::store::Stores& stores, const std::string& room_id, const AccountSnapshot& account,
                        const std::vector<mx::store::SealedStateRow>& rows, StoredRoom& r) {
  const std::string& own_user_id = account.own_user_id;
  if (!r.latest_event || mx::json_string(*r.latest_event, "sender") == own_user_id) return;  // nothing unread
  auto receipts = stores.state->receipts(room_id);
  if (!receipts) return;
  std::set<std::string> markers;
  std::optional<std::int64_t> receipt_ms;
  for (const auto& receipt : *receipts) {
    // One user can hold several receipts, public, private and per thread, so all their events
    // become markers and the latest time is kept. Receipts at 100 and 250 give two markers and a
    // `receipt_ms` of 250.
    if (receipt.user_id != own_user_id || (receipt.receipt_type != "m.read" && receipt.receipt_type != "m.read.private")) continue;
    markers.insert(receipt.event_id);
    receipt_ms = std::max(receipt_ms.value_or(receipt.ts), receipt.ts);
  }
  if (markers.contains(mx::json_string(*r.latest_event, "event_id"))) return;
  auto placed = stores.event_cache->newest_chunk_events(room_id, std::vector<std::string>(markers.begin(), markers.end()));
  if (!placed) return;
  // When the marker event is not held, the list of events cannot show where reading stopped, and
  // the receipt's time has to stand in for it below.
  const bool held = !placed->empty();  // the receipt's event is in the newest chunk
  if (account.unread_counts) {
    // Everything the counts depend on goes into the key: the newest event, the receipts, the state
    // and the push rules. An input added to the counting must be added here too, or old counts
    // would be returned after it changes.
    UnreadCountsKey key{mx::json_string(*r.latest_event, "event_id"), std::vector<std::string>(markers.begin(), markers.end()),
                        receipt_ms, held, counted_state_fingerprint(rows, r, own_user_id), account.push_rules_fingerprint};
    if (auto kept = account.unread_counts->find(room_id, key)) {
      r.remembered_unread = *kept;
      return;
    }
    r.unread_key = std::move(key);
  }
  // A small read first, the full window only if that one was inconclusive. With the marker 40
  // events back, the 16 newest do not contain it and the second pass looks further; with the
  // marker 3 back, the first pass ends the search.
  for (int limit : {16, local_unread_window}) {
    auto events = stores.event_cache->latest_events(room_id, limit);
    if (!events) return;
    auto read = std::find_if(events->rbegin(), events->rend(), [&](const mx::TimelineEvent& e) { return markers.contains(e.event_id()); });
    // The read reaches far enough in three cases: the cache had fewer events than asked for (9 for
    // a limit of 16), a marker was found, or, with no marker held, the oldest event read is no
    // newer than the receipt, such as one sent at 850 against a receipt at 900.
    const bool complete = static_cast<int>(events->size()) < limit || read != events->rend() ||
                          (!held && receipt_ms && !events->empty() && events->front().origin_server_ts() <= *receipt_ms);
    if (complete || limit == local_unread_window) {
      // The base of a reverse iterator points one past the element it found, so the marker goes
      // along with everything older. For e1 to e5 with the marker at e3, e1 to e3 are erased and
      // e4 and e5 stay. With no marker found, the base is the beginning and nothing is erased.
      events->erase(events->begin(), read.base());
      r.unread_events = std::move(*events);
      // Without the marker the list may still hold events already read, so the time is handed to
      // the counting as the lower bound.
      if (!held) r.unread_sent_after_ms = receipt_ms;
      return;
    }
  }
}

}  // namespace

// Does both halves in one call. They are separate so that a caller can finish with the stores
// first and open the rows elsewhere, needing only the state store for that.
mx::Result<StoredRoom> read_stored_room(mx::store::Stores& stores, const mx::store::RoomRecord& record, const AccountSnapshot& account) {
  auto sealed = read_sealed_stored_room(stores, record, account);
  if (!sealed) return std::unexpected(sealed.error());
  return open_stored_room(*stores.state, std::move(*sealed));
}

// Only the room's state, stripped or sealed, can fail this read. The caches, latest event,
// receipts, echoes and unread marker are left at their defaults when they cannot be read. An
// invitation returns early with its state already open and no sealed rows, and `open_stored_room`
// then passes it through unchanged.
mx::Result<SealedStoredRoom> read_sealed_stored_room(mx::store::Stores& stores, const mx::store::RoomRecord& record,
                                                     const AccountSnapshot& account) {
  SealedStoredRoom sealed;
  StoredRoom& r = sealed.room;
  r.room_id = record.room_id;
  r.invited = record.membership == mx::store::Membership::invite;
  // Clamped before the cast, because -1 converted to an unsigned 64-bit value would show as
  // 18446744073709551615 notifications.
  r.server_notifications = static_cast<std::uint64_t>(std::max<std::int64_t>(0, record.notification_count));
  r.server_highlights = static_cast<std::uint64_t>(std::max<std::int64_t>(0, record.highlight_count));
  auto& state = *stores.state;
  auto joined = integer_member(record.summary, "m.joined_member_count");
  auto invited = integer_member(record.summary, "m.invited_member_count");
  // One count is enough: 2 joined and no invited count gives 2. With neither, the field stays
  // empty and the assembly counts the member list instead.
  if (joined || invited) r.joined_and_invited = joined.value_or(0) + invited.value_or(0);
  r.joined = joined;
  if (r.invited) {
    // An invitation knows only its stripped state.
    auto stripped = state.stripped_state(record.room_id);
    if (!stripped) return std::unexpected(stripped.error());
    // Member events are kept for any state key, since both the invitee's and the inviter's are
    // needed later. Other types are kept only with an empty state key, and a later event of the
    // same type replaces the earlier one.
    for (auto& e : *stripped) {
      auto type = mx::json_string(e, "type");
      if (type == "m.room.member") {
        r.member_events.push_back(e);
      } else if (mx::json_string(e, "state_key").empty()) {
        r.state[type] = e;
      }
    }
    return sealed;
  }
  // All the state the summary reads in one query, opened later.
  auto rows = state.sealed_state_of_types(record.room_id, summary_read_types);
  if (!rows) return std::unexpected(rows.error());
  sealed.state = std::move(*rows);
  if (auto c = state.custom(room_create_cache_prefix + record.room_id); c) r.create_cache = *c;
  if (auto c = state.custom(room_identity_cache_prefix + record.room_id); c) r.identity_cache = *c;
  if (auto latest = stores.event_cache->latest_events(record.room_id, 1); latest && !latest->empty()) {
    r.latest_event = latest->back().raw;
  }
  // Has to follow the reading of `latest_event` and `joined`, and needs the rows still sealed,
  // because their sealed text is what the fingerprint covers.
  read_unread_events(stores, record.room_id, account, sealed.state, r);
  if (auto echoes = state.echoes(record.room_id); echoes) {
    for (const auto& e : *echoes) {
      // Echoes already sent are passed over; of the others the newest creation time is kept, so a
      // message still waiting or failed can move the room's latest activity.
      if (e.state != mx::store::SendState::sent) r.latest_echo_ms = std::max(r.latest_echo_ms.value_or(0), e.created_ms);
    }
  }
  // The first type that has data decides and ends the loop, even if its content is missing. The
  // second is consulted only when the first is absent or cannot be read, so an old value under it
  // cannot override the first.
  for (const char* type : {"m.marked_unread", "com.famedly.marked_unread"}) {
    auto data = state.account_data(record.room_id, type);
    if (data && *data) {
      if (auto c = mx::json_object(**data, "content")) r.marked_unread = mx::json_bool_or(*c, "unread", false);
      break;
    }
  }
  // The account data maps each user to a list of room ids; here it is turned round to give the
  // users listed for this room. A user whose list repeats the room is added once.
  if (account.direct.is_object()) {
    for (const auto& [user, rooms] : account.direct.items()) {
      if (!rooms.is_array()) continue;
      if (std::any_of(rooms.begin(), rooms.end(), [&](const json& id) { return id == record.room_id; })) r.direct_targets.push_back(user);
    }
  }
  return sealed;
}

// Splits the opened rows by type: those of the five list types are collected at any state key, the
// others are stored as single events. It consumes `sealed`, whose room is filled in place and then
// moved out.
mx::Result<StoredRoom> open_stored_room(const mx::store::StateStore& state, SealedStoredRoom sealed) {
  StoredRoom& r = sealed.room;
  // A single event that does not open fails the read, as a member event does; any other list with
  // a row that does not open counts as empty.
  auto rows = state.open_state_rows(std::move(sealed.state), sealed.room.room_id);
  struct List {
    std::string_view type;
    std::vector<json>* events;
    bool required;
    bool unreadable = false;
  };
  std::array<List, 5> lists = {{{"m.room.member", &r.member_events, true},
                                {"m.space.child", &r.space_children, false},
                                {"m.space.parent", &r.space_parents, false},
                                {"org.matrix.msc3401.call.member", &r.call_members, false},
                                {"com.tovren.voice", &r.voice_events, false}}};
  for (auto& row : rows) {
    auto list = std::find_if(lists.begin(), lists.end(), [&](const List& l) { return l.type == row.type; });
    if (list == lists.end()) {
      // Tested before the row's error, so a row of a single type at a non-empty state key is
      // ignored even when it does not open, and cannot fail the whole room.
      if (!row.state_key.empty()) continue;
      if (!row.event) return std::unexpected(row.event.error());
      r.state[row.type] = std::move(*row.event);
    } else if (!row.event) {
      if (list->required) return std::unexpected(row.event.error());
      // The mark outlasts the clearing. For rows that are good, bad, good, the list must end
      // empty; without the mark the third row would be added and a partial list would pass for a
      // complete one.
      list->unreadable = true;
      list->events->clear();
    } else if (!list->unreadable) {
      list->events->push_back(std::move(*row.event));
    }
  }
  // `r` is a reference, so returning it plainly would copy the whole room; the explicit move
  // avoids that.
  return std::move(r);
}

// --- create content and identity ---

namespace {

// The create content the store gives; the outer nothing when only the homeserver can tell.
std::optional<std::optional<json>> create_content_from_store(const StoredRoom& room) {
  using Known = std::optional<std::optional<json>>;
  // The two levels of optional keep apart "known to be absent" and "not known".
  // `Known(std::in_place)` sets the outer one around an empty inner one, which ends the search,
  // whereas the plain `std::nullopt` at the end sends the caller to the homeserver. An invitation
  // takes the first way, as its stripped state is all it has.
  if (const json* stored = room.event("m.room.create")) return Known(std::in_place, normalize_create_content(*stored));
  if (room.invited) return Known(std::in_place);
  if (room.create_cache) {
    auto parsed = json::parse(*room.create_cache, nullptr, false);
    if (parsed.is_discarded()) return Known(std::in_place);
    return Known(std::in_place, normalize_create_content(parsed));
  }
  return std::nullopt;
}

}  // namespace

// Gives nothing when there is no client, no time left, a failed request or an answer that is not
// an object. `room` is held by reference across the waits, so the caller must keep it alive until
// the task ends.
QCoro::Task<std::optional<json>> load_create_content(SummaryLookups lookups, const StoredRoom& room) {
  if (auto known = create_content_from_store(room)) co_return std::move(*known);
  if (!lookups.client) co_return std::nullopt;
  auto request = bounded(mx::api::get_state_request(room.room_id, "m.room.create", ""), lookups.deadline);
  if (!request) co_return std::nullopt;
  auto sending = lookups.client->send(*request);
  auto answer = co_await std::move(sending);
  if (!answer) co_return std::nullopt;
  std::string raw = answer->body.toStdString();
  auto parsed = json::parse(raw, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) co_return std::nullopt;
  // The answer is stored as received and normalized on each read, so a cached answer and a fresh
  // one go through the same `normalize_create_content`.
  co_await write_custom(lookups, room_create_cache_prefix + room.room_id, raw);
  co_return normalize_create_content(parsed);
}

// Three outcomes matter to `load_room_identity`: a content, an empty object for state the room
// does not have, and nothing when the answer is unknown. A stored event settles the matter without
// a request, even when it has no content, in which case the result is nothing.
QCoro::Task<std::optional<json>> fetch_state_content(SummaryLookups lookups, std::string room_id, std::string type,
                                                     std::optional<json> stored) {
  if (stored) {
    auto it = stored->find("content");
    if (it == stored->end()) co_return std::nullopt;
    co_return *it;
  }
  if (!lookups.client) co_return std::nullopt;
  auto request = bounded(mx::api::get_state_request(room_id, type, ""), lookups.deadline);
  if (!request) co_return std::nullopt;
  auto sending = lookups.client->send(*request);
  auto answer = co_await std::move(sending);
  if (!answer) {
    // A definite answer rather than a failure: the room has no such state. As an empty object it
    // lets the identity record be written with nulls, so the question is not repeated until the
    // record goes stale.
    if (answer.error().is("M_NOT_FOUND")) co_return json::object();
    co_return std::nullopt;
  }
  auto parsed = json::parse(answer->body.toStdString(), nullptr, false);
  if (parsed.is_discarded()) co_return std::nullopt;
  co_return parsed;
}

// The range checks leave `checked_at` between 0 and now, so the subtraction below cannot overflow.
// The comparison is strict: a record exactly `identity_fresh_seconds` old is already stale.
bool identity_record_fresh(const json& record, std::int64_t now_seconds) {
  auto checked = integer_member(record, "checked_at");
  // A record dated in the future cannot be trusted to be recent: it is stale.
  if (!checked || *checked < 0 || *checked > now_seconds) return false;
  return now_seconds - *checked < identity_fresh_seconds;
}

namespace {
// A missing key and a missing content both become JSON null, so every record has the same keys
// whatever the events contained.
json member_or_null(const json* content, const char* key) {
  if (!content || !content->is_object()) return nullptr;
  auto it = content->find(key);
  return it == content->end() ? json(nullptr) : *it;
}

// Built outside the coroutine: g++ 12 miscompiles braced JSON initialisers inside coroutines.
json identity_record(const json& name_content, const json& alias_content, std::int64_t checked_at) {
  json r = json::object();
  r["name"] = member_or_null(&name_content, "name");
  r["alias"] = member_or_null(&alias_content, "alias");
  r["alt_aliases"] = member_or_null(&alias_content, "alt_aliases");
  r["checked_at"] = checked_at;
  return r;
}

// A plain `nlohmann::json` object sorts its keys, which would put `alias` first and `name` last.
// The ordered object keeps insertion order, giving the same text layout each time. Values pass
// through text because the two JSON types are distinct.
std::string ordered_identity_text(const json& record) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  for (const char* key : {"name", "alias", "alt_aliases", "checked_at"}) {
    const json* value = mx::json_member(record, key);
    o[key] = value ? nlohmann::ordered_json::parse(value->dump()) : nlohmann::ordered_json(nullptr);
  }
  return o.dump();
}
}  // namespace

// Works in three steps: lay stored events over the cached record, return it if fresh, else ask for
// both contents and write a new record. Whatever the cache held remains the answer when asking
// fails. `room` must outlive the task.
QCoro::Task<std::optional<json>> load_room_identity(SummaryLookups lookups, const StoredRoom& room) {
  std::optional<json> name_event, alias_event;
  if (const json* e = room.event("m.room.name")) name_event = *e;
  if (const json* e = room.event("m.room.canonical_alias")) alias_event = *e;
  const std::int64_t now = unix_seconds_now();
  if (now < 0) co_return std::nullopt;
  std::optional<json> cached;
  if (room.identity_cache) {
    auto parsed = json::parse(*room.identity_cache, nullptr, false);
    if (!parsed.is_discarded() && parsed.is_object()) cached = std::move(parsed);
  }
  if (cached) {
    // Stored state is newer than the cached answer and wins over it, including a name that was
    // removed, which becomes null. `checked_at` is left alone, so the overlay does not make an old
    // record look recent.
    if (const json* c = name_event ? mx::json_member(*name_event, "content") : nullptr) (*cached)["name"] = member_or_null(c, "name");
    if (const json* c = alias_event ? mx::json_member(*alias_event, "content") : nullptr) {
      (*cached)["alias"] = member_or_null(c, "alias");
      (*cached)["alt_aliases"] = member_or_null(c, "alt_aliases");
    }
    if (identity_record_fresh(*cached, now)) co_return cached;
  }
  // Both contents at once: each task starts at once and runs while the other waits.
  auto name_task = fetch_state_content(lookups, room.room_id, "m.room.name", name_event);
  auto alias_task = fetch_state_content(lookups, room.room_id, "m.room.canonical_alias", alias_event);
  auto name_content = co_await std::move(name_task);
  auto alias_content = co_await std::move(alias_task);
  // Both contents are needed for a record. If only one arrived, a record with today's `checked_at`
  // would present the other as checked too, so the stale cached one is returned instead, or
  // nothing when there was none.
  if (!name_content || !alias_content) co_return cached;
  // `now` was read before the requests, so the record's age counts from when the question was
  // asked, not from when a slow answer came.
  json record = identity_record(*name_content, *alias_content, now);
  // Without a client both contents came from stored events, so there is no homeserver answer to
  // cache.
  if (lookups.client) co_await write_custom(lookups, room_identity_cache_prefix + room.room_id, ordered_identity_text(record));
  co_return record;
}

// --- power levels, members, participants ---

std::optional<mx::PowerLevels> evaluate_power_levels(const StoredRoom& room, const std::optional<json>& create_content,
                                                     const std::string& own_user_id) {
  // With both events stored they are evaluated directly. Otherwise the room version and creators
  // are pieced together from the create content, which may have come from the cache or the
  // homeserver. Nothing is returned when these do not settle the levels, and callers then treat
  // permissions as unknown.
  const json* pl_event = room.event("m.room.power_levels");
  const json* pl_content = pl_event ? mx::json_object(*pl_event, "content") : nullptr;
  const json* create_event = room.event("m.room.create");
  if (pl_content && create_event) return mx::PowerLevels::from(pl_content, create_event);

  std::string version = "1";
  if (create_content) {
    if (auto it = create_content->find("room_version"); it != create_content->end() && it->is_string()) version = it->get<std::string>();
  }
  // Whether creators hold special power depends on the room version, so for a version not listed
  // here no levels are derived at all. A new version has to be added to this list before its rooms
  // get levels by this path.
  static const std::set<std::string> known = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};
  if (!known.contains(version)) return std::nullopt;
  const bool privileged = mx::room_version_privileges_creators(version);
  std::set<std::string> creators;
  if (create_content) {
    if (auto c = create_content->find("creator"); c != create_content->end() && c->is_string() && mx::is_user_id(c->get<std::string>())) {
      creators.insert(c->get<std::string>());
    }
    if (privileged) {
      if (auto extra = create_content->find("additional_creators"); extra != create_content->end() && extra->is_array()) {
        for (const auto& u : *extra) {
          if (u.is_string() && mx::is_user_id(u.get<std::string>())) creators.insert(u.get<std::string>());
        }
      }
    }
  }
  auto with_creators = [&](const json* content) {
    mx::PowerLevels p = mx::PowerLevels::from(content, nullptr);
    if (privileged) p.creators = creators;
    return p;
  };
  if (pl_content) return with_creators(pl_content);
  // With no power-level event, levels are derived only where creators are privileged and the user
  // is one of them. The test is on `pl_event`, not its content: an event that exists but has no
  // content object falls through to nothing.
  if (!pl_event && privileged && creators.contains(own_user_id)) return with_creators(nullptr);
  return std::nullopt;
}

// A later event of the same sender replaces the earlier one. Any value other than "online" or
// "unavailable", a missing one included, reads as offline; a user with no event has no entry,
// which is how unknown is told from offline.
PresenceMap presence_of_events(const std::vector<json>& events) {
  PresenceMap out;
  for (const auto& e : events) {
    auto sender = mx::json_string(e, "sender");
    if (sender.empty()) continue;
    const json* c = mx::json_object(e, "content");
    const std::string value = c ? mx::json_string(*c, "presence") : std::string();
    out[sender] = value == "online"        ? MemberPresence::Online
                  : value == "unavailable" ? MemberPresence::Unavailable
                                           : MemberPresence::Offline;
  }
  return out;
}

// Keeps those joined or invited and drops members who left or were banned, as well as events
// without a user or content. The order is that of the member events, which matters later where the
// first other member is picked.
std::vector<MemberSummary> load_member_summaries(const StoredRoom& room, const std::optional<mx::PowerLevels>& levels,
                                                 const PresenceMap& presence, const PresenceMap& stored_presence) {
  std::vector<MemberSummary> out;
  for (const auto& e : room.member_events) {
    const json* c = mx::json_object(e, "content");
    auto user = mx::json_string(e, "state_key");
    if (!c || user.empty()) continue;
    auto membership = mx::json_string(*c, "membership");
    if (membership != "join" && membership != "invite") continue;
    auto m = member_summary_of(user, mx::json_string(*c, "displayname"), mx::json_string(*c, "avatar_url"), membership, levels, presence);
    // The session's presence takes precedence, and the stored one only fills in users the session
    // has not heard of. Asking `contains` rather than looking at the value keeps a known offline
    // from being replaced by an older online.
    if (!presence.contains(user)) {
      if (auto kept = stored_presence.find(user); kept != stored_presence.end()) m.presence = kept->second;
    }
    out.push_back(std::move(m));
  }
  return out;
}

// Shortens the list but never loses the user's own entry: if it lies beyond the limit, it
// overwrites the last one kept. With a limit of 3, the list a, b, c, d, own becomes a, b, own. The
// search begins at the limit, so an own entry already within it is not doubled.
void bound_member_list(std::vector<MemberSummary>& members, const std::string& own_user_id) {
  if (members.size() <= max_summary_members) return;
  auto own = std::find_if(members.begin() + max_summary_members, members.end(), [&](const MemberSummary& m) { return m.user_id == own_user_id; });
  if (own != members.end()) members[max_summary_members - 1] = std::move(*own);
  members.resize(max_summary_members);
  members.shrink_to_fit();
}

// Adds an event's sender at most once however many memberships it lists. An entry counts as active
// until its own expiry passes, so the result depends on `now_ms` as well as on the events.
std::vector<std::string> active_call_user_ids(const std::vector<json>& events, std::int64_t now_ms) {
  std::vector<std::string> out;
  auto expired = [&](const json& m, std::int64_t event_ts) {
    // A relative `expires` is measured from `created_ts`, or from the event's time when that is
    // missing: created at 1000 with 500 to run, it is active at 1500 and expired at 1501. Without
    // it the absolute `expires_ts` decides, and with neither the entry does not expire.
    auto expires = integer_member(m, "expires");
    if (!expires) {
      auto at = integer_member(m, "expires_ts");
      return at && *at < now_ms;
    }
    auto created = integer_member(m, "created_ts").value_or(event_ts);
    return created + *expires < now_ms;
  };
  for (const auto& e : events) {
    auto sender = mx::json_string(e, "sender");
    const json* c = mx::json_object(e, "content");
    // Empty content marks a membership that was ended, so it is passed over before the expiry
    // test, which would find no limit in it and call it active.
    if (sender.empty() || !c || c->empty()) continue;
    const std::int64_t ts = integer_member(e, "origin_server_ts").value_or(0);
    bool active = false;
    // Two shapes are read: an array under `memberships`, where one unexpired entry suffices and an
    // empty array means inactive, and otherwise the content itself as a single membership.
    if (auto list = c->find("memberships"); list != c->end() && list->is_array()) {
      for (const auto& m : *list) {
        if (m.is_object() && !expired(m, ts)) active = true;
      }
    } else {
      active = !expired(*c, ts);
    }
    if (active) out.push_back(sender);
  }
  return out;
}

// True when neither the stored name nor the main address can name the room, so cache or homeserver
// must be asked. A name of blanks only does not count. Invitations have just their stripped state
// and direct chats are named by their people, so neither needs it.
bool needs_identity_lookup(const StoredRoom& room, const AccountSnapshot&, const std::optional<json>& create_content) {
  if (room.invited) return false;
  const bool direct = !room.direct_targets.empty();
  auto type = create_type_of(create_content);
  if (decide_room_kind(false, type, direct, false) == RoomKind::Direct) return false;
  const json* name = room.content("m.room.name");
  const json* alias = room.content("m.room.canonical_alias");
  if (name && !is_blank(mx::json_string(*name, "name"))) return false;
  if (alias && !mx::json_string(*alias, "alias").empty()) return false;
  return true;
}

namespace {

std::string content_text(const StoredRoom& room, const char* type, const char* key) {
  const json* c = room.content(type);
  return c ? mx::json_string(*c, key) : std::string();
}

std::optional<std::string> optional_text(std::string s) {
  if (s.empty()) return std::nullopt;
  return s;
}

// A joined room is direct when "m.direct" lists it. An invitation is judged by `is_direct` in the
// user's own member event instead, and the first such event decides.
bool direct_flag(const StoredRoom& room, const std::string& own_user_id) {
  if (!room.invited) return !room.direct_targets.empty();
  for (const auto& e : room.member_events) {
    if (mx::json_string(e, "state_key") != own_user_id) continue;
    const json* c = mx::json_object(e, "content");
    return c && mx::json_string(*c, "membership") == "invite" && mx::json_bool_or(*c, "is_direct", false);
  }
  return false;
}

// Returns remembered counts if the read found some, and otherwise counts and files the result
// under the key prepared by `read_unread_events`. Without a key or a cache the counts are still
// returned, just not kept. `members` must be the full list, before `bound_member_list`.
mx::LocalUnreadCounts local_unread_counts(const StoredRoom& room, const AccountSnapshot& account,
                                          const std::vector<MemberSummary>& members, const std::optional<mx::PowerLevels>& levels) {
  if (room.invited) return {};
  if (room.remembered_unread) return *room.remembered_unread;
  auto remember = [&](mx::LocalUnreadCounts counts) {
    if (room.unread_key && account.unread_counts) account.unread_counts->remember(room.room_id, *room.unread_key, counts);
    return counts;
  };
  if (room.unread_events.empty()) return remember({});
  mx::PushContext context;
  context.room_id = room.room_id;
  context.own_user_id = account.own_user_id;
  for (const auto& e : room.member_events) {
    if (mx::json_string(e, "state_key") != account.own_user_id) continue;
    if (const json* c = mx::json_object(e, "content")) context.own_display_name = mx::json_string(*c, "displayname");
  }
  // Only joined members count here, unlike the total used for the notification default, which
  // includes invited ones. When the list is counted, the fingerprint has covered every member row,
  // so a join or leave also changes the key.
  context.member_count = room.joined.value_or(static_cast<std::int64_t>(
      std::count_if(members.begin(), members.end(), [](const MemberSummary& m) { return m.membership == MemberMembership::Joined; })));
  // Points into the caller's optional, so `levels` must live until the counting is done; null
  // tells the counting that the levels are unknown.
  context.levels = levels ? &*levels : nullptr;
  return remember(mx::count_local_unread(room.unread_events, room.unread_sent_after_ms, account.push_rules, context));
}

}  // namespace

// Turns gathered data into the summary without waiting on anything. The order matters: active
// calls and the direct flag decide the kind, the levels feed the members, and the members feed the
// avatar, name, counts and participants. Missing `create_content` or `identity` does not fail it;
// the fields concerned fall back to defaults or to names made from the members.
RoomSummary assemble_room_summary(const StoredRoom& room, const AccountSnapshot& account, const std::optional<json>& create_content,
                                  const std::optional<json>& identity, std::int64_t now_ms) {
  const std::string& own = account.own_user_id;
  RoomSummary s;
  s.id = room.room_id;
  auto create_type = create_type_of(create_content);
  const bool direct = direct_flag(room, own);
  auto call_users = active_call_user_ids(room.call_members, now_ms);
  s.kind = decide_room_kind(room.invited, create_type, direct, !call_users.empty());

  auto levels = evaluate_power_levels(room, create_content, own);
  s.members = load_member_summaries(room, levels, account.presence, account.stored_presence);

  s.topic = content_text(room, "m.room.topic", "topic");
  if (direct) s.direct_user_id = choose_direct_user_id(room.direct_targets, own);
  if (room.invited) {
    for (const auto& e : room.member_events) {
      if (mx::json_string(e, "state_key") != own) continue;
      s.invite_sender = optional_text(mx::json_string(e, "sender"));
    }
    // A second pass, because the inviter's own member event may come before the invitee's in the
    // list, when the sender is not known yet.
    if (s.invite_sender) {
      for (const auto& e : room.member_events) {
        if (mx::json_string(e, "state_key") != *s.invite_sender) continue;
        if (auto c = mx::json_object(e, "content")) s.invite_sender_name = optional_text(mx::json_string(*c, "displayname"));
      }
    }
  }

  s.avatar_url = optional_text(content_text(room, "m.room.avatar", "url"));
  // A direct chat without an avatar of its own borrows that of the first member other than the
  // user; this stays empty if that member has none.
  if (!s.avatar_url && s.kind == RoomKind::Direct) {
    auto other = std::find_if(s.members.begin(), s.members.end(), [&](const MemberSummary& m) { return m.user_id != own; });
    if (other != s.members.end()) s.avatar_url = other->avatar_url;
  }

  // Addresses and name.
  const std::string stored_name = content_text(room, "m.room.name", "name");
  s.canonical_alias = optional_text(content_text(room, "m.room.canonical_alias", "alias"));
  if (!s.canonical_alias && identity) {
    if (auto a = identity->find("alias"); a != identity->end() && a->is_string()) s.canonical_alias = a->get<std::string>();
  }
  FallbackNameInputs fallback{stored_name, content_text(room, "m.room.canonical_alias", "alias"), {}};
  if (s.kind == RoomKind::Direct) {
    // The user's own id is skipped, since a chat listed under oneself would otherwise be named
    // after oneself.
    for (const auto& t : room.direct_targets) {
      if (t == own) continue;
      auto m = std::find_if(s.members.begin(), s.members.end(), [&](const MemberSummary& x) { return x.user_id == t; });
      // A partner no longer among the members is named by the localpart of their id.
      fallback.direct_target_names.push_back(m != s.members.end() ? m->name : user_id_localpart(t));
    }
  }
  // A direct chat one is invited to is named by its inviter, as the chat will be once joined, not as
  // an unnamed room of whoever the invitation's state happens to list.
  RoomKind naming_kind = s.kind;
  if (room.invited && direct && s.invite_sender) {
    naming_kind = RoomKind::Direct;
    auto m = std::find_if(s.members.begin(), s.members.end(), [&](const MemberSummary& x) { return x.user_id == *s.invite_sender; });
    fallback.direct_target_names.push_back(s.invite_sender_name  ? *s.invite_sender_name
                                           : m != s.members.end() ? m->name
                                                                  : user_id_localpart(*s.invite_sender));
  }
  // With an identity record its name comes first unless blank, then the local part of the main
  // address, then the fallback. A record with the name null and a main address whose local part is
  // garden gives "garden". Without a record the stored name and address reach the fallback through
  // its inputs.
  if (!identity) {
    s.name = fallback_room_name(fallback, naming_kind, s.members, own);
  } else if (auto n = identity->find("name"); n != identity->end() && n->is_string() && !is_blank(n->get<std::string>())) {
    s.name = n->get<std::string>();
  } else if (s.canonical_alias && alias_local_part(*s.canonical_alias)) {
    s.name = *alias_local_part(*s.canonical_alias);
  } else {
    s.name = fallback_room_name(fallback, naming_kind, s.members, own);
  }
  s.name = shown_room_name(s.name);

  // Notifications.
  // Any encryption event keeps the room encrypted: a later one that names no, an empty or another
  // algorithm (or a redacted one) cannot turn it off, and is only shown as a warning.
  s.encrypted = room.event("m.room.encryption") != nullptr ||
                (account.rooms_seen_encrypted && account.rooms_seen_encrypted->contains(room.room_id));
  // Also true for a room that counts as encrypted only through `rooms_seen_encrypted`: with no
  // event there is no algorithm to match.
  s.encryption_settings_rejected = s.encrypted && content_text(room, "m.room.encryption", "algorithm") != mx::megolm_algorithm;
  // Invited members count as well, so a chat with 1 joined and 1 invited gives 2 and already gets
  // the default of a two-person room.
  const std::int64_t member_count = room.joined_and_invited.value_or(static_cast<std::int64_t>(s.members.size()));
  s.notification_default = account.notifications.default_mode(s.encrypted, member_count == 2);
  auto user_mode = account.notifications.user_defined_mode(room.room_id);
  s.notification_mode = user_mode.value_or(s.notification_default);
  s.notification_inherited = !user_mode;

  // Counts: the server's, and those this device computes from the events it decrypted.
  const mx::LocalUnreadCounts local = local_unread_counts(room, account, s.members, levels);
  auto counts = unread_counts(
      CountSources{room.server_highlights, room.server_notifications, local.messages, local.notifications, local.mentions});
  s.unread = counts.unread;
  s.notifications = counts.notifications;
  s.highlights = counts.highlights;
  s.marked_unread = room.marked_unread;

  // Latest activity: the newest of the latest cached event and a pending local echo.
  std::int64_t latest_ts = 0;
  if (room.latest_event) latest_ts = integer_member(*room.latest_event, "origin_server_ts").value_or(0);
  // Only the time follows a pending echo: with the newest event at 5000 and an echo at 7000, the
  // activity is 7000 while `latest_event_id` still names the cached event.
  if (room.latest_echo_ms && *room.latest_echo_ms > latest_ts) latest_ts = *room.latest_echo_ms;
  s.latest_activity = static_cast<std::uint64_t>(std::max<std::int64_t>(0, latest_ts));
  if (room.latest_event) s.latest_event_id = optional_text(mx::json_string(*room.latest_event, "event_id"));

  const json* join_rules = room.content("m.room.join_rules");
  s.join_rule = join_rule_text(join_rules);
  s.restricted_allow = restricted_allow_of(join_rules);
  s.history_visibility = history_visibility_text(room.content("m.room.history_visibility"));

  // The main address leads the list. The alternatives in the identity record cover rooms for which
  // no address event is stored.
  if (s.canonical_alias) s.addresses.push_back(*s.canonical_alias);
  if (identity) {
    if (auto alt = identity->find("alt_aliases"); alt != identity->end() && alt->is_array()) {
      for (const auto& a : *alt) {
        if (a.is_string()) s.addresses.push_back(a.get<std::string>());
      }
    }
  }
  if (const json* alias = room.content("m.room.canonical_alias")) {
    if (auto alt = alias->find("alt_aliases"); alt != alias->end() && alt->is_array()) {
      for (const auto& a : *alt) {
        if (a.is_string()) s.addresses.push_back(a.get<std::string>());
      }
    }
  }

  // Unknown levels show as 0, so this number alone does not tell an ordinary member from a room
  // whose levels could not be determined.
  s.own_power_level = levels ? levels->user_level(own) : 0;
  s.power_levels = power_levels_info(levels);
  s.message_permissions = message_permissions_for(levels, own);

  // By the Matrix rules a create event without `room_version` means version 1. The same value
  // stands in when the create content could not be loaded.
  s.room_version = "1";
  if (create_content) {
    if (auto v = create_content->find("room_version"); v != create_content->end() && v->is_string()) s.room_version = v->get<std::string>();
  }
  s.membership = room.invited ? "invite" : "join";
  if (const json* pinned = room.content("m.room.pinned_events")) {
    if (auto list = pinned->find("pinned"); list != pinned->end() && list->is_array()) {
      for (const auto& p : *list) {
        if (p.is_string()) s.pinned_events.push_back(p.get<std::string>());
      }
    }
  }
  if (const json* create = room.content("m.room.create")) {
    if (const json* pred = mx::json_object(*create, "predecessor")) s.predecessor_room_id = optional_text(mx::json_string(*pred, "room_id"));
  }
  s.tombstone_replacement_room_id = optional_text(content_text(room, "m.room.tombstone", "replacement_room"));

  s.children = live_state_keys(room.space_children);
  s.parents = live_state_keys(room.space_parents);
  s.can_manage_space_children = s.kind == RoomKind::Space && levels && levels->can_send(own, "m.space.child", true);
  auto call = call_details_of(room.call_members);
  s.call_id = call.call_id;
  s.call_focus = call.call_focus;

  auto [ids, names] = collect_participants(call_users, room.voice_events, own, s.members);
  s.participant_ids = std::move(ids);
  s.participant_names = std::move(names);
  s.participants = s.participant_names.size();

  s.invite_is_space = room.invited && create_type == "m.space";
  s.invite_is_direct = room.invited && direct;
  // Everything above counted and named from the whole list.
  bound_member_list(s.members, own);
  return s;
}

// Stable means the summary would come out the same until the store changes. It is not so while the
// create content is not held locally, while the name depends on an identity record that ages, or
// while a call membership has content, since that can expire with no new event.
bool summary_is_stable(const StoredRoom& room, const AccountSnapshot& account, const std::optional<json>& create_content) {
  if (!room.event("m.room.create") && !room.invited && !room.create_cache) return false;
  if (needs_identity_lookup(room, account, create_content)) return false;
  return std::none_of(room.call_members.begin(), room.call_members.end(), [](const json& e) {
    const json* c = mx::json_object(e, "content");
    return c && !c->empty();
  });
}

// Nothing returned means the homeserver or identity cache is needed, not that anything failed.
// Create content known to be absent is good enough to go on, so only the outer optional is tested.
std::optional<BuiltRoomSummary> build_room_summary_from_store(const AccountSnapshot& account, const StoredRoom& room) {
  auto create_content = create_content_from_store(room);
  if (!create_content || needs_identity_lookup(room, account, *create_content)) return std::nullopt;
  BuiltRoomSummary out;
  out.stable = summary_is_stable(room, account, *create_content);
  // No identity is passed, because the check above established that stored state, the members or
  // the invitation can name the room.
  out.summary = assemble_room_summary(
      room, account, *create_content, std::nullopt,
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  return out;
}

// The shared pointers are taken by value so that the snapshot and the room stay alive across the
// waits, as the loading tasks hold only a reference to the room. A refused or late request gives a
// summary with less in it rather than an error.
QCoro::Task<BuiltRoomSummary> build_room_summary(SummaryLookups lookups, std::shared_ptr<const AccountSnapshot> account,
                                                 std::shared_ptr<const StoredRoom> room) {
  if (auto built = build_room_summary_from_store(*account, *room)) co_return std::move(*built);
  auto create_content = co_await load_create_content(lookups, *room);
  std::optional<json> identity;
  // Asked after the create content because the room type in it takes part in the decision; `room`
  // and `lookups.deadline` are the same for both steps, so the second gets only the time the first
  // left.
  if (needs_identity_lookup(*room, *account, create_content)) identity = co_await load_room_identity(lookups, *room);
  BuiltRoomSummary out;
  // Create content fetched just now is not in `room`, which was read before, so this summary
  // counts as unstable; a later read finds the cached answer and can be stable.
  out.stable = summary_is_stable(*room, *account, create_content);
  out.summary = assemble_room_summary(*room, *account, create_content, identity,
                                      std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
  co_return out;
}

}  // namespace tovren::matrix
