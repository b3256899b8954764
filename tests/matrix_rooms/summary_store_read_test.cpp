// The room list's read of each room's stored state from a real store (sealed values, SQLite): what
// the rows give the summary when some lie under other state keys, are of types the summary never
// reads, or were damaged on disk (a value sealed under another key); and a read of many rooms, split
// over connections that only read, giving what one connection gives.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <map>
#include <optional>

#include "matrix/rooms/room_list.h"
#include "matrix/test_seams.h"
#include "platform_matrix/support.h"

using json = nlohmann::json;
using namespace tovren;
using namespace tovren::matrix;

namespace {

// The user whose account is read. The sessions are restored with this id, the receipts are put
// under it, and it is the default sender of a state event. Its "m" also sorts it after "@a", "@b"
// and "@c" in the expected member lists.
constexpr const char* own = "@me:test";

// Builds the event id from type and key alone, so it is the same on each call: a name under the
// key "other" gets "$m.room.nameother", whatever its content and whichever room it is put in. Two
// calls with equal arguments give equal events, which the last test makes use of.
json state_event(const std::string& type, const std::string& key, json content, const std::string& sender = own) {
  return json{{"type", type}, {"state_key", key}, {"sender", sender}, {"content", std::move(content)}, {"event_id", "$" + type + key}};
}

json stored_member(const std::string& user, const std::string& membership) {
  // The member is the sender too, for an invitation as well as for a join. The display name is the
  // one character after the "@", so "@bob:test" becomes "b" and the own user "m". An id must hold
  // at least its "@", since substr throws when it starts past the end.
  return state_event("m.room.member", user, {{"membership", membership}, {"displayname", user.substr(1, 1)}}, user);
}

// Names a state row within a room. The room's id comes separately, because a case is written
// before its room has one.
struct Row {
  std::string type;
  std::string state_key;
};

// One room with what is stored in it and what its summary must show. The cases are filled by
// position, so a new field belongs at the end with a default, as encrypted has, or the existing
// cases shift.
struct Case {
  const char* what;
  std::vector<json> extra;       // beyond the create event, the name "Room" and the own membership
  // Must name a row that the case does store, either one of extra or one of the three common
  // events, because damage() expects to change exactly one row.
  std::optional<Row> damaged;    // a stored row whose value no longer opens
  std::string name;
  // Compared as a whole, so order counts: ids sorted by their text, not in the order they were
  // put. In the second case "@b" is put before "@a" and still expected after it.
  std::vector<std::string> members;
  // Sorted by room id as well: "!y" is put before "!x" and expected after it. A child event with
  // empty content, such as "!gone:test", gives no child.
  std::vector<std::string> children;
  std::vector<std::string> parents;
  bool encrypted = false;
};

// Replaces a stored state row's value with one sealed under another store key.
void damage(const std::filesystem::path& store_file, const std::string& room_id, const Row& row) {
  // Opens a second connection to the file beside the store's own, so the rows must already be
  // committed. A failed ASSERT here leaves this function alone; the calling test goes on.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(store_file.c_str(), &db), SQLITE_OK);
  // The value is properly sealed, but with a fresh random key, so it is the opening with the
  // store's key that fails and not the parsing of what is inside. The JSON in it is never meant to
  // show up in a summary.
  const std::string sealed = mx::store::Cipher(mx::store::random_store_key()).seal(R"({"type":"x","sender":"@x:test"})", "state_events");
  sqlite3_stmt* st = nullptr;
  // Type and state key are matched as plain text; the event column is the one that holds the
  // sealed value. A reader can thus tell what kind of row it has without opening it, which the
  // cases with a damaged but unused row depend on.
  ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE state_events SET event = ?1 WHERE room_id = ?2 AND type = ?3 AND state_key = ?4", -1, &st, nullptr),
            SQLITE_OK);
  // Bound as a blob with its length, since sealed bytes may contain zeros that would end a C
  // string.
  sqlite3_bind_blob(st, 1, sealed.data(), static_cast<int>(sealed.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 2, room_id.data(), static_cast<int>(room_id.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 3, row.type.data(), static_cast<int>(row.type.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 4, row.state_key.data(), static_cast<int>(row.state_key.size()), SQLITE_TRANSIENT);
  EXPECT_EQ(sqlite3_step(st), SQLITE_DONE) << sqlite3_errmsg(db);
  // An UPDATE that matches no row also ends in SQLITE_DONE. Without this check a mistyped Row
  // would damage nothing and its case would test an intact room.
  EXPECT_EQ(sqlite3_changes(db), 1) << row.type << " " << row.state_key;
  sqlite3_finalize(st);
  sqlite3_close(db);
}

// All cases share one store and one read, so the test also shows that a damaged row in one room
// leaves the summaries of the other rooms as they should be.
TEST(SummaryStoreRead, StateRowsOfEachKind) {
  mx_test::ensure_app();
  const std::vector<Case> cases = {
      {"a name under another state key is not the room's name", {state_event("m.room.name", "other", {{"name", "Wrong"}})}, {}, "Room",
       {own}, {}, {}},
      {"members in the library's order (by state key), the invited among the joined, the gone left out",
       {stored_member("@b:test", "invite"), stored_member("@a:test", "join"), stored_member("@c:test", "join"), stored_member("@d:test", "leave")}, {}, "Room",
       {"@a:test", "@b:test", "@c:test", own}, {}, {}},
      {"state of read and unread types side by side",
       {state_event("m.room.encryption", "", {{"algorithm", "m.megolm.v1.aes-sha2"}}), state_event("m.room.server_acl", "", {{"allow", {"*"}}}),
        state_event("m.space.child", "!y:test", {{"via", {"test"}}}), state_event("m.space.child", "!x:test", {{"via", {"test"}}}),
        state_event("m.space.child", "!gone:test", json::object()), state_event("m.space.parent", "!p:test", {{"via", {"test"}}})},
       {}, "Room", {own}, {"!x:test", "!y:test"}, {"!p:test"}, true},
      {"a damaged row of a type the summary never reads changes nothing", {state_event("m.room.server_acl", "", {{"allow", {"*"}}})},
       Row{"m.room.server_acl", ""}, "Room", {own}, {}, {}},
      {"a damaged name under another state key changes nothing", {state_event("m.room.name", "other", {{"name", "Wrong"}})},
       Row{"m.room.name", "other"}, "Room", {own}, {}, {}},
      {"a damaged space child: no children, the rest as stored",
       {state_event("m.space.child", "!x:test", {{"via", {"test"}}}), state_event("m.space.child", "!y:test", {{"via", {"test"}}}),
        state_event("m.space.parent", "!p:test", {{"via", {"test"}}})},
       Row{"m.space.child", "!x:test"}, "Room", {own}, {}, {"!p:test"}},
      // A single state event or a member that cannot be read leaves the room known by its id alone.
      {"a damaged name", {}, Row{"m.room.name", ""}, "Unnamed", {}, {}, {}},
      {"a damaged member", {stored_member("@a:test", "join")}, Row{"m.room.member", "@a:test"}, "Unnamed", {}, {}, {}},
  };

  mx_test::TempDir dir;
  const auto store_dir = dir.path() / "store";
  std::filesystem::create_directories(store_dir);
  auto stores = mx::store::Stores::open(store_dir, mx::store::random_store_key()).value();
  // Leads from a summary's room id back to its case, so the checks don't depend on the order of
  // the list. The pointers go into cases, which is const and outlives the map.
  std::map<std::string, const Case*> by_room;
  ASSERT_TRUE(stores->state->write([&](mx::store::StateWriter& w) -> mx::Status {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const std::string id = "!case" + std::to_string(i) + ":test";
      by_room[id] = &cases[i];
      if (auto s = w.set_room(mx::store::RoomRecord{id, mx::store::Membership::join}); !s) return s;
      // The common events go in first and the case's own after them. In the first case the name
      // "Wrong" under the key "other" is therefore stored after "Room", and a read that took the
      // last name regardless of its key would show it.
      std::vector<json> events = {state_event("m.room.create", "", {{"room_version", "10"}}), state_event("m.room.name", "", {{"name", "Room"}}),
                                  stored_member(own, "join")};
      events.insert(events.end(), cases[i].extra.begin(), cases[i].extra.end());
      for (const auto& e : events) {
        if (auto s = w.put_state_event(id, e); !s) return s;
      }
    }
    return {};
  }));
  for (const auto& [id, c] : by_room) {
    // Comes after the write has returned, when the rows are there to be changed, and before the
    // first read.
    if (c->damaged) damage(store_dir / mx::store::state_file_name, id, *c->damaged);
  }

  // No homeserver answers: a room known by its id alone gets no more from the look-ups.
  mx::Client client(mx::Client::Options{QUrl("http://127.0.0.1:9"), stores, nullptr, "test", 0});
  client.restore_session(mx::Session{own, "DEVICE", "token", std::nullopt});
  // Read in the caller's thread, and on a session pool whose threads open the rooms side by side.
  auto runtime = mx::Runtime::create(mx::Runtime::Options{"tovren-matrix", 4});
  // The empty pointer means no pool, so that the read stays in the caller's thread. Both rounds
  // read the same damaged store and must meet the same expectations.
  for (const auto& pool : {std::shared_ptr<mx::Runtime>(), runtime}) {
    SCOPED_TRACE(pool ? "on the pool" : "inline");
    auto list = mx_test::run(read_store_rooms_afresh(client, pool, {}));
    // The rooms that can't be fully read count too: a damaged name or member must not drop the
    // room from the list.
    ASSERT_EQ(list.size(), cases.size());
    for (const auto& summary : list) {
      // at() throws for an id that was not stored, so a room made up by the read can't pass
      // unnoticed.
      const Case& c = *by_room.at(summary.id);
      SCOPED_TRACE(c.what);
      EXPECT_EQ(summary.name, c.name);
      std::vector<std::string> members;
      for (const auto& m : summary.members) members.push_back(m.user_id);
      EXPECT_EQ(members, c.members);
      EXPECT_EQ(summary.children, c.children);
      EXPECT_EQ(summary.parents, c.parents);
      EXPECT_EQ(summary.encrypted, c.encrypted);
    }
  }
}

// Enough rooms of every kind the store tells apart that the pool's read splits them over
// connections of their own: each room's summary is the one the caller's thread reads on the
// store's own connection, in the same order.
TEST(SummaryStoreRead, ManyRoomsReadSideBySideAsOneByOne) {
  mx_test::ensure_app();
  mx_test::TempDir dir;
  const auto store_dir = dir.path() / "store";
  std::filesystem::create_directories(store_dir);
  auto stores = mx::store::Stores::open(store_dir, mx::store::random_store_key()).value();
  // The kinds below are dealt out by remainders of the room's number, so that they overlap in many
  // combinations. Of the 300 rooms, 43 (3, 10, 17 up to 297) are invitations and the rest are
  // joined.
  constexpr int rooms = 300;
  json direct = json::object();
  // Adding 1000 keeps the numbers at four digits, so the ids sort as text in the same order as the
  // rooms are numbered; with bare numbers "!many10" would come before "!many2".
  auto id_of = [](int i) { return "!many" + std::to_string(1000 + i) + ":test"; };
  ASSERT_TRUE(stores->state->write([&](mx::store::StateWriter& w) -> mx::Status {
    for (int i = 0; i < rooms; ++i) {
      const std::string id = id_of(i);
      const std::string other = "@u" + std::to_string(i) + ":test";
      if (i % 7 == 3) {
        // An invitation, known by its stripped state alone.
        if (auto s = w.set_room(mx::store::RoomRecord{id, mx::store::Membership::invite}); !s) return s;
        if (auto s = w.put_stripped_state(id, state_event("m.room.name", "", {{"name", "Invite " + std::to_string(i)}}, other)); !s) return s;
        if (auto s = w.put_stripped_state(id, stored_member(own, "invite")); !s) return s;
        // An invitation gets no full state, account data or entry in the direct map, so the
        // remainders below apply to joined rooms alone. Room 10, for example, would be marked
        // unread by 10 % 4 == 2 but is an invitation.
        continue;
      }
      // The stored count runs from 2 to 4 while two joined members are stored for each of these
      // rooms. Room 2 says 4, so a read that took the count from the member rows would differ from
      // one that took it from here.
      json summary = {{"m.joined_member_count", 2 + i % 3}};
      if (auto s = w.set_room(mx::store::RoomRecord{id, mx::store::Membership::join, summary, i % 4, i % 2}); !s) return s;
      std::vector<json> events = {state_event("m.room.create", "", {{"room_version", "10"}}), stored_member(own, "join"), stored_member(other, "join")};
      // Rooms whose number divides by 3 get no name event, so their summaries have to be named
      // some other way, and both reads must come to the same name.
      if (i % 3 != 0) events.push_back(state_event("m.room.name", "", {{"name", "Room " + std::to_string(i)}}));
      if (i % 5 == 0) events.push_back(state_event("m.room.encryption", "", {{"algorithm", "m.megolm.v1.aes-sha2"}}));
      if (i % 11 == 0) events.push_back(state_event("m.space.child", id_of(i + 1), {{"via", {"test"}}}));
      // The remainder 1 keeps i - 1 from going below zero. Rooms 0 and 1 point at each other as
      // child and parent; room 11 names room 12 as its child without room 12 naming it back.
      if (i % 13 == 1) events.push_back(state_event("m.space.parent", id_of(i - 1), {{"via", {"test"}}}));
      for (const auto& e : events) {
        if (auto s = w.put_state_event(id, e); !s) return s;
      }
      if (i % 4 == 2) {
        if (auto s = w.put_account_data(id, json{{"type", "m.marked_unread"}, {"content", {{"unread", true}}}}); !s) return s;
      }
      // The first access by a new key creates a null, which push_back turns into an array. The
      // other user is a different one in each room, so each array ends up with one room.
      if (i % 6 == 1) direct[other].push_back(id);
    }
    // One event holds the direct rooms of the whole account, so it is put once, after the loop has
    // gathered them. The empty room id marks account data that belongs to no room.
    return w.put_account_data("", json{{"type", "m.direct"}, {"content", direct}});
  }));
  ASSERT_TRUE(stores->event_cache->write([&](mx::store::EventCacheWriter& w) -> mx::Status {
    // Even rooms get one to three messages and odd rooms none, so the comparison covers rooms with
    // and without a stored timeline. Room 2, for example, gets "$m2_0" to "$m2_2" at 2000, 2001
    // and 2002.
    for (int i = 0; i < rooms; i += 2) {
      if (i % 7 == 3) continue;
      const std::string id = id_of(i);
      std::vector<mx::TimelineEvent> events;
      for (int n = 0; n < 1 + i % 3; ++n) {
        events.push_back(mx::TimelineEvent{json{{"type", "m.room.message"}, {"sender", own}, {"event_id", "$m" + std::to_string(i) + "_" + std::to_string(n)},
                                                {"origin_server_ts", 1000 * i + n}, {"content", {{"msgtype", "m.text"}, {"body", "hello " + std::to_string(n)}}}}});
      }
      if (auto s = w.append_sync_timeline(id, events, false, std::nullopt); !s) return s;
    }
    return {};
  }));
  for (int i = 0; i < rooms; i += 9) {
    mx::store::QueuedSend echo{id_of(i), "txn" + std::to_string(i), "m.room.message", {{"msgtype", "m.text"}, {"body", "queued"}}};
    // Later than the newest cached message, which room 298 has at 298001, so a queued message is
    // the most recent thing in its room by time.
    echo.created_ms = 5'000'000 + i;
    // Invitations are left out here as well: room 45 divides by 9, but 45 % 7 is 3.
    if (i % 7 != 3) ASSERT_TRUE(stores->state->put_echo(echo));
  }

  mx::Client client(mx::Client::Options{QUrl("http://127.0.0.1:9"), stores, nullptr, "test", 0});
  client.restore_session(mx::Session{own, "DEVICE", "token", std::nullopt});
  auto one_by_one = mx_test::run(read_store_rooms_afresh(client, nullptr, {}));
  ASSERT_EQ(one_by_one.size(), static_cast<std::size_t>(rooms));
  auto runtime = mx::Runtime::create(mx::Runtime::Options{"tovren-matrix", 4});
  // Uses the same client and stores as the read before, with nothing written in between, so a
  // difference can come only from how the rooms were read.
  auto side_by_side = mx_test::run(read_store_rooms_afresh(client, runtime, {}));
  ASSERT_EQ(side_by_side.size(), one_by_one.size());
  for (std::size_t i = 0; i < one_by_one.size(); ++i) {
    SCOPED_TRACE(one_by_one[i].id);
    // Compares by position and with the summary's own equality, so the order of the list is
    // checked along with the content.
    EXPECT_EQ(side_by_side[i], one_by_one[i]);
  }
  // The kinds above all reached the summaries (a read that lost them on one side would agree too).
  auto count = [&](auto pred) { return std::count_if(one_by_one.begin(), one_by_one.end(), pred); };
  EXPECT_GT(count([](const RoomSummary& r) { return r.membership == "invite"; }), 0);
  EXPECT_GT(count([](const RoomSummary& r) { return r.marked_unread; }), 0);
  EXPECT_GT(count([](const RoomSummary& r) { return r.direct_user_id.has_value(); }), 0);
  EXPECT_GT(count([](const RoomSummary& r) { return r.latest_event_id.has_value(); }), 0);
  EXPECT_GT(count([](const RoomSummary& r) { return r.encrypted; }), 0);
  EXPECT_GT(count([](const RoomSummary& r) { return !r.children.empty(); }), 0);
  EXPECT_GT(count([](const RoomSummary& r) { return !r.parents.empty(); }), 0);
}

// The counts a room's summary takes from the events after the user's read receipt, by the push
// rules this device holds: the homeserver's counts stay 0 here, as for an encrypted room.
TEST(SummaryStoreRead, LocalCountsFromTheReadReceiptOn) {
  mx_test::ensure_app();
  const std::string bob = "@bob:test";
  // Hides the outer Case within this test. Here a case is a timeline and the point up to which it
  // was read.
  struct Case {
    const char* what;
    // The event at index n gets the id "$e<n>" and the time 1000 * (n + 1), so "$e1" is the second
    // message, sent at 2000.
    std::vector<std::pair<std::string, std::string>> events;  // sender, body; sent at 1000, 2000, ...
    std::optional<std::pair<std::string, std::int64_t>> receipt;  // event id (of "$e<n>"), time
    // In the first case "$e1" leaves "c", "hey me" and "d": three unread, all three notify, one
    // highlights. An unknown receipt counts by time: 1500 leaves the messages at 2000 and 3000.
    // With no receipt the own message at index 1 is the starting point, so "me?" before it doesn't
    // count. In the last case 40 messages less the five up to "$e4" give 35.
    std::uint64_t unread, notifications, highlights;
  } cases[] = {
      {"after the receipt", {{bob, "a"}, {bob, "b"}, {bob, "c"}, {bob, "hey me"}, {bob, "d"}}, std::pair<std::string, std::int64_t>{"$e1", 2100},
       3, 3, 1},
      {"after the own newest message", {{bob, "me?"}, {own, "yes"}, {bob, "me again"}}, std::nullopt, 1, 1, 1},
      {"a receipt of an event not held: what was sent after it", {{bob, "a"}, {bob, "me"}, {bob, "b"}},
       std::pair<std::string, std::int64_t>{"$elsewhere", 1500}, 2, 2, 1},
      {"read to the end", {{bob, "me"}, {bob, "b"}}, std::pair<std::string, std::int64_t>{"$e1", 2100}, 0, 0, 0},
      {"more than a first look holds", std::vector<std::pair<std::string, std::string>>(40, {bob, "x"}),
       std::pair<std::string, std::int64_t>{"$e4", 5100}, 35, 35, 0},
  };
  // The content rule notifies and highlights on the word "me"; the underride rule notifies on the
  // other messages. The first rule that matches decides, so "hey me" is one notification and not
  // two.
  const json rules = {{"global",
                       {{"content", {{{"rule_id", ".m.rule.contains_user_name"}, {"enabled", true}, {"pattern", "me"},
                                      {"actions", {"notify", {{"set_tweak", "highlight"}}}}}}},
                        {"underride", {{{"rule_id", ".m.rule.message"}, {"enabled", true},
                                        {"conditions", {{{"kind", "event_match"}, {"key", "type"}, {"pattern", "m.room.message"}}}},
                                        {"actions", {"notify"}}}}}}}};
  mx_test::TempDir dir;
  const auto store_dir = dir.path() / "store";
  std::filesystem::create_directories(store_dir);
  auto stores = mx::store::Stores::open(store_dir, mx::store::random_store_key()).value();
  std::map<std::string, const Case*> by_room;
  ASSERT_TRUE(stores->state->write([&](mx::store::StateWriter& w) -> mx::Status {
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      const std::string id = "!count" + std::to_string(i) + ":test";
      by_room[id] = &cases[i];
      if (auto s = w.set_room(mx::store::RoomRecord{id, mx::store::Membership::join}); !s) return s;
      for (const auto& e : {state_event("m.room.create", "", {{"room_version", "10"}}), stored_member(own, "join"), stored_member(bob, "join")})
        if (auto s = w.put_state_event(id, e); !s) return s;
      // A case without a receipt stores none at all, which leaves the user's own message as the
      // sole sign of how far the room was read.
      if (const auto& r = cases[i].receipt)
        if (auto s = w.put_receipt(id, mx::store::Receipt{own, "m.read", r->first, "", r->second}); !s) return s;
    }
    return w.put_account_data("", json{{"type", "m.push_rules"}, {"content", rules}});
  }));
  ASSERT_TRUE(stores->event_cache->write([&](mx::store::EventCacheWriter& w) -> mx::Status {
    // Relies on by_room, which the state write above has filled, so the two writes can't change
    // places.
    for (const auto& [id, c] : by_room) {
      std::vector<mx::TimelineEvent> events;
      for (std::size_t n = 0; n < c->events.size(); ++n) {
        const auto& [sender, body] = c->events[n];
        // The id counts from 0 and the time from 1000, as the receipts in the cases expect;
        // changing one of them moves the point where counting starts.
        events.push_back(mx::TimelineEvent{json{{"type", "m.room.message"}, {"sender", sender}, {"event_id", "$e" + std::to_string(n)},
                                                {"origin_server_ts", 1000 * (n + 1)}, {"content", {{"msgtype", "m.text"}, {"body", body}}}}});
      }
      if (auto s = w.append_sync_timeline(id, events, false, std::nullopt); !s) return s;
    }
    return {};
  }));
  mx::Client client(mx::Client::Options{QUrl("http://127.0.0.1:9"), stores, nullptr, "test", 0});
  client.restore_session(mx::Session{own, "DEVICE", "token", std::nullopt});
  for (const auto& summary : mx_test::run(read_store_rooms_afresh(client, nullptr, {}))) {
    const Case& c = *by_room.at(summary.id);
    SCOPED_TRACE(c.what);
    EXPECT_EQ(summary.unread, c.unread);
    EXPECT_EQ(summary.notifications, c.notifications);
    EXPECT_EQ(summary.highlights, c.highlights);
  }
}

// The counts of a room whose newest event, the user's receipts, its counted state and the push
// rules are as they were come from the account's cache, with none of its events read; a room where
// one of them changed is counted again from its events, and only that room.
TEST(SummaryStoreRead, KeptLocalCountsUntilTheRoomOrTheRulesChange) {
  mx_test::ensure_app();
  const std::string bob = "@bob:test";
  const std::vector<std::string> rooms = {"!a:test", "!b:test", "!c:test"};
  // The word decides which messages highlight. The underride rule stays the same for all words, so
  // a change of word alters the highlights and leaves the unread counts alone.
  auto rules_with = [](const std::string& word) {
    return json{{"global",
                 {{"content", {{{"rule_id", "word"}, {"enabled", true}, {"pattern", word}, {"actions", {"notify", {{"set_tweak", "highlight"}}}}}}},
                  {"underride", {{{"rule_id", ".m.rule.message"}, {"enabled", true},
                                  {"conditions", {{{"kind", "event_match"}, {"key", "type"}, {"pattern", "m.room.message"}}}},
                                  {"actions", {"notify"}}}}}}}};
  };
  mx_test::TempDir dir;
  std::filesystem::create_directories(dir.path() / "store");
  auto stores = mx::store::Stores::open(dir.path() / "store", mx::store::random_store_key()).value();
  // Counts over all rooms, not per room. The first "hello" in "!a", "!b" and "!c" is thus "$e1",
  // "$e2" and "$e3", at 1000, 2000 and 3000, and the later "lunch?" is "$e4". The receipt further
  // down names "$e3" on the strength of this.
  int sent = 0;
  auto send = [&](const std::string& room, const std::string& body) {
    ++sent;
    mx::TimelineEvent e{json{{"type", "m.room.message"}, {"sender", bob}, {"event_id", "$e" + std::to_string(sent)},
                             {"origin_server_ts", 1000 * sent}, {"content", {{"msgtype", "m.text"}, {"body", body}}}}};
    return stores->event_cache->write([&](mx::store::EventCacheWriter& w) { return w.append_sync_timeline(room, {e}, false, std::nullopt); });
  };
  ASSERT_TRUE(stores->state->write([&](mx::store::StateWriter& w) -> mx::Status {
    for (const auto& id : rooms) {
      if (auto s = w.set_room(mx::store::RoomRecord{id, mx::store::Membership::join}); !s) return s;
      for (const auto& e : {state_event("m.room.create", "", {{"room_version", "10"}}), state_event("m.room.name", "", {{"name", "Room"}}),
                            stored_member(own, "join"), stored_member(bob, "join")})
        if (auto s = w.put_state_event(id, e); !s) return s;
    }
    return w.put_account_data("", json{{"type", "m.push_rules"}, {"content", rules_with("lunch")}});
  }));
  for (const auto& id : rooms) ASSERT_TRUE(send(id, "hello"));
  // Held outside the reads, since each read takes a new account snapshot and counts must carry
  // over from one to the next.
  auto cache = std::make_shared<UnreadCountsCache>();
  struct Read {
    std::uint64_t unread = 0, highlights = 0;
    bool counted = false;  // its events were read and counted, not taken from the cache
  };
  auto read_all = [&] {
    // Taken anew on each call, so that changed push rules are seen. The cache is attached before
    // the first room is read, because it is while reading a room that its events are either loaded
    // or spared.
    auto account = read_account_snapshot(*stores, own, {});
    EXPECT_TRUE(account);
    account->unread_counts = cache;
    std::map<std::string, Read> out;
    for (const auto& id : rooms) {
      auto record = stores->state->room(id);
      auto room = read_stored_room(*stores, **record, *account);
      EXPECT_TRUE(room);
      auto built = build_room_summary_from_store(*account, *room);
      if (!built) {
        // ASSERT can't be used in a lambda that returns a map. The room is left out of the result,
        // and at() in the checks below then throws for it.
        ADD_FAILURE() << "not built from the store alone";
        continue;
      }
      // A set unread_key is taken as the sign that the counts were not in the cache and the room's
      // events were read for them.
      out[id] = Read{built->summary.unread, built->summary.highlights, room->unread_key.has_value()};
    }
    return out;
  };
  // The steps build on one another: stores and cache keep what earlier steps did, so each expected
  // map describes the sum of the changes so far and the order can't be altered.
  struct Step {
    const char* what;
    // Returns nothing, which is what allows ASSERT_TRUE inside the changes.
    std::function<void()> change;
    std::map<std::string, Read> expected;
  };
  const Step steps[] = {
      {"first read", [] {}, {{"!a:test", {1, 0, true}}, {"!b:test", {1, 0, true}}, {"!c:test", {1, 0, true}}}},
      {"nothing changed", [] {}, {{"!a:test", {1, 0, false}}, {"!b:test", {1, 0, false}}, {"!c:test", {1, 0, false}}}},
      {"a new message in one room", [&] { ASSERT_TRUE(send("!b:test", "lunch?")); },
       {{"!a:test", {1, 0, false}}, {"!b:test", {2, 1, true}}, {"!c:test", {1, 0, false}}}},
      {"a read receipt in one room", [&] {
         // "$e3" is the newest event of "!c:test", so nothing is left after the receipt. The count
         // is 0 with no events read, which is why this room is not expected as counted although
         // its receipt changed.
         ASSERT_TRUE(stores->state->write([&](mx::store::StateWriter& w) { return w.put_receipt("!c:test", mx::store::Receipt{own, "m.read", "$e3", "", 3000}); }));
       }, {{"!a:test", {1, 0, false}}, {"!b:test", {2, 1, false}}, {"!c:test", {0, 0, false}}}},
      {"the own display name changed in one room", [&] {
         // Puts an event equal to the one from the setup. The expected recount thus follows from
         // the row being written again, not from a difference in its content.
         ASSERT_TRUE(stores->state->write([&](mx::store::StateWriter& w) { return w.put_state_event("!a:test", stored_member(own, "join")); }));
       }, {{"!a:test", {1, 0, true}}, {"!b:test", {2, 1, false}}, {"!c:test", {0, 0, false}}}},
      {"other push rules", [&] {
         ASSERT_TRUE(stores->state->write([&](mx::store::StateWriter& w) {
           // In "!b:test" the highlight moves from "lunch?" to "hello" and the number stays 1, so
           // the counted flag alone shows that the old counts were dropped. "!c:test" has nothing
           // after its receipt, and no rule can change that.
           return w.put_account_data("", json{{"type", "m.push_rules"}, {"content", rules_with("hello")}});
         }));
       }, {{"!a:test", {1, 1, true}}, {"!b:test", {2, 1, true}}, {"!c:test", {0, 0, false}}}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    const auto read = read_all();
    for (const auto& [id, want] : step.expected) {
      SCOPED_TRACE(id);
      EXPECT_EQ(read.at(id).unread, want.unread);
      EXPECT_EQ(read.at(id).highlights, want.highlights);
      // Checked apart from the numbers, because counts kept too long and fresh ones can be equal,
      // and because a needless recount would give the right numbers too.
      EXPECT_EQ(read.at(id).counted, want.counted);
    }
  }
  // By now seven counts were made: three each for "!a" and "!b" and one for "!c". New counts must
  // replace a room's old ones, or the cache would grow with each change.
  EXPECT_LE(cache->size(), rooms.size());
}

}  // namespace
