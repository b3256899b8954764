// The room summary builder: one RoomSummary from what the Matrix store keeps about a room, its
// create content and name look-ups (store first, homeserver only before a shared deadline, answers
// cached in the store's custom values), power levels, members and voice participants. It never
// fails: every look-up that fails leaves its fields at their fallbacks.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <unordered_set>
#include <vector>

#include "mx/client/client.h"
#include "mx/events/power_levels.h"
#include "matrix/rooms/notification_settings.h"
#include "matrix/rooms/summary_rules.h"
#include "matrix/rooms/unread_counts_cache.h"
#include "records/member_list_bound.h"
#include "records/records.h"

namespace tovren::matrix {

using Deadline = std::chrono::steady_clock::time_point;

inline constexpr const char* room_create_cache_prefix = "tovren.room-create:";
inline constexpr const char* room_identity_cache_prefix = "tovren.room-identity:";
inline constexpr std::int64_t identity_fresh_seconds = 600;
// The most events after the read receipt that the local unread counts look at.
inline constexpr int local_unread_window = 100;

// Everything the store holds about one room that its summary needs, read in one blocking step so
// that building the summary itself touches no disk.
struct StoredRoom {
  std::string room_id;
  bool invited = false;
  std::uint64_t server_notifications = 0;
  std::uint64_t server_highlights = 0;
  // Single state events by type (empty state key): the stored event, or for an invitation the
  // stripped one.
  std::map<std::string, nlohmann::json> state;
  std::vector<nlohmann::json> member_events;  // "m.room.member", any state key
  std::vector<nlohmann::json> space_children;
  std::vector<nlohmann::json> space_parents;
  std::vector<nlohmann::json> call_members;  // "org.matrix.msc3401.call.member"
  std::vector<nlohmann::json> voice_events;  // "com.tovren.voice"
  std::optional<std::string> create_cache;    // the "tovren.room-create:" value
  std::optional<std::string> identity_cache;  // the "tovren.room-identity:" value
  std::optional<nlohmann::json> latest_event;  // the newest event of the event cache
  std::optional<std::int64_t> latest_echo_ms;  // creation time of the newest local echo
  bool marked_unread = false;
  std::optional<std::int64_t> joined_and_invited;  // the sync summary's member counts, when given
  std::optional<std::int64_t> joined;              // its joined members alone
  // The cached events after the user's read receipt (the newest `local_unread_window` of them)
  // and, when the receipt's event is not among the cached ones, the receipt's time.
  std::vector<mx::TimelineEvent> unread_events;
  std::optional<std::int64_t> unread_sent_after_ms;
  // The counts the account's cache kept for what the store holds now (no events were read then),
  // or what the counts of the events read are to be remembered under.
  std::optional<mx::LocalUnreadCounts> remembered_unread;
  std::optional<UnreadCountsKey> unread_key;
  std::vector<std::string> direct_targets;  // users whose "m.direct" entry lists the room

  [[nodiscard]] const nlohmann::json* event(const std::string& type) const;
  [[nodiscard]] const nlohmann::json* content(const std::string& type) const;
};

// The account-wide inputs of one room-list read.
struct AccountSnapshot {
  std::string own_user_id;
  nlohmann::json direct = nlohmann::json::object();  // "m.direct" content
  NotificationSettings notifications;
  nlohmann::json push_rules = nlohmann::json::object();  // "m.push_rules" content
  std::uint64_t push_rules_fingerprint = 0;
  PresenceMap presence;  // a copy of the session's presence map
  // The presence the state store kept from earlier syncs, for the users the session's map does not
  // hold yet (after a restart, everyone until their presence changes again).
  PresenceMap stored_presence;
  // The local unread counts kept from earlier reads of the account (null: counted afresh).
  std::shared_ptr<UnreadCountsCache> unread_counts;
  // The rooms the crypto store remembers as encrypted (null: none known), which stay encrypted when
  // their stored state has lost the encryption event.
  std::shared_ptr<const std::unordered_set<std::string>> rooms_seen_encrypted;
};

// Reads the rooms' stored data (blocking SQLite work; run it on the pool).
mx::Result<StoredRoom> read_stored_room(mx::store::Stores& stores, const mx::store::RoomRecord& record,
                                        const AccountSnapshot& account);
// The same in two halves: the store's rows with the state still sealed (the SQLite work, under the
// store's lock), then the state opened into the room (decrypting and parsing, most of the work),
// which any thread may do while the store serves the next room.
struct SealedStoredRoom {
  StoredRoom room;
  std::vector<mx::store::SealedStateRow> state;
};
mx::Result<SealedStoredRoom> read_sealed_stored_room(mx::store::Stores& stores, const mx::store::RoomRecord& record,
                                                     const AccountSnapshot& account);
mx::Result<StoredRoom> open_stored_room(const mx::store::StateStore& state, SealedStoredRoom sealed);
mx::Result<AccountSnapshot> read_account_snapshot(mx::store::Stores& stores, std::string own_user_id, PresenceMap presence);

// What the homeserver look-ups of one build need: the client (its transport), the deadline, and
// the stores for the two cache entries. The runtime, when given, runs the cache writes on its pool.
struct SummaryLookups {
  mx::Client* client = nullptr;
  std::shared_ptr<mx::Runtime> runtime;
  Deadline deadline{};
};

// A room's create content: the stored create event, then (joined rooms only) the create cache,
// then, before the deadline, the homeserver, whose object answer is cached as it came.
QCoro::Task<std::optional<nlohmann::json>> load_create_content(SummaryLookups lookups, const StoredRoom& room);

// The "m.room.name" and "m.room.canonical_alias" contents of a room without name and alias,
// cached for 600 seconds (a record dated in the future is stale too).
QCoro::Task<std::optional<nlohmann::json>> load_room_identity(SummaryLookups lookups, const StoredRoom& room);

// The content of one state event: the stored event's, else the homeserver's before the deadline
// (an empty object when the homeserver has none); failure otherwise.
QCoro::Task<std::optional<nlohmann::json>> fetch_state_content(SummaryLookups lookups, std::string room_id, std::string type,
                                                               std::optional<nlohmann::json> stored);

// Whether an identity record checked at "checked_at" is still fresh at `now_seconds`.
bool identity_record_fresh(const nlohmann::json& record, std::int64_t now_seconds);

// The power levels the room's stored event and create content give, or none (see the builder's
// rules: the fallback evaluates the version and creators from the create content).
std::optional<mx::PowerLevels> evaluate_power_levels(const StoredRoom& room, const std::optional<nlohmann::json>& create_content,
                                                     const std::string& own_user_id);

// The joined and invited members in the store's order, with their levels and presence: the
// session's map's, else the stored one's, else Unknown.
std::vector<MemberSummary> load_member_summaries(const StoredRoom& room, const std::optional<mx::PowerLevels>& levels,
                                                 const PresenceMap& presence, const PresenceMap& stored_presence = {});
// The presence of each stored "m.presence" event by its sender ("online", "unavailable", any other
// value offline); a later event of a user replaces an earlier one.
PresenceMap presence_of_events(const std::vector<nlohmann::json>& events);

// `members` cut to `max_summary_members`, the user kept among them.
void bound_member_list(std::vector<MemberSummary>& members, const std::string& own_user_id);

// The users with an active MatrixRTC membership in the room's call-member events.
std::vector<std::string> active_call_user_ids(const std::vector<nlohmann::json>& call_member_events, std::int64_t now_ms);

// The summary once the look-ups are done (pure).
RoomSummary assemble_room_summary(const StoredRoom& room, const AccountSnapshot& account,
                                  const std::optional<nlohmann::json>& create_content,
                                  const std::optional<nlohmann::json>& identity, std::int64_t now_ms);
// Whether a room needs the identity look-up before assembling (no name, no alias, not direct, not invited).
bool needs_identity_lookup(const StoredRoom& room, const AccountSnapshot& account, const std::optional<nlohmann::json>& create_content);

// Whether a summary follows from the stored data and the account alone, so that it stays right
// until the room's stored data or the account changes: its create content came from the store
// (event or cache), it needed no identity look-up, and no call membership can expire meanwhile.
bool summary_is_stable(const StoredRoom& room, const AccountSnapshot& account, const std::optional<nlohmann::json>& create_content);

struct BuiltRoomSummary {
  RoomSummary summary;
  bool stable = false;
};
// The build when the store alone tells everything: the create content from the stored event or
// its cache, and no identity look-up; nothing when the homeserver may be asked. Plain work that
// any thread may do.
std::optional<BuiltRoomSummary> build_room_summary_from_store(const AccountSnapshot& account, const StoredRoom& room);
// The build with the look-ups the store cannot answer (the create content, the identity) asked of
// the homeserver until the deadline, the caches used after it.
QCoro::Task<BuiltRoomSummary> build_room_summary(SummaryLookups lookups, std::shared_ptr<const AccountSnapshot> account,
                                                 std::shared_ptr<const StoredRoom> room);

}  // namespace tovren::matrix
