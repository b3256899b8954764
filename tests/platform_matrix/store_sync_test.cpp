// The stores and the I/O-free sync application, driven by recorded sync JSON: what a response
// stores, that applying it twice stores nothing twice, gaps and their filling by back-pagination,
// undecryptable events retried when their key arrives, the store key check and schema versions.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <stdexcept>

#include "mx/client/client.h"
#include "mx/store/stores.h"
#include "mx/sync/applier.h"
#include "support.h"

using json = nlohmann::json;

namespace {

json stored_message(const std::string& id, const std::string& sender, const std::string& body, const std::string& txn = {}) {
  json e{{"type", "m.room.message"}, {"event_id", id}, {"sender", sender}, {"origin_server_ts", 1000},
         {"content", {{"msgtype", "m.text"}, {"body", body}}}};
  if (!txn.empty()) e["unsigned"] = {{"transaction_id", txn}};
  return e;
}

json sync_body(const std::string& next, const std::string& room, std::vector<json> timeline, bool limited = false,
               const std::string& prev_batch = "p0") {
  json state = json::array({json{{"type", "m.room.name"}, {"state_key", ""}, {"event_id", "$name"}, {"sender", "@a:s"}, {"content", {{"name", "Lobby"}}}},
                            json{{"type", "m.room.member"}, {"state_key", "@a:s"}, {"event_id", "$ma"}, {"sender", "@a:s"}, {"content", {{"membership", "join"}}}}});
  return json{{"next_batch", next},
              {"account_data", {{"events", {{{"type", "m.direct"}, {"content", json::object()}}}}}},
              {"rooms",
               {{"join",
                 {{room,
                   {{"state", {{"events", state}}},
                    {"timeline", {{"events", timeline}, {"limited", limited}, {"prev_batch", prev_batch}}},
                    {"ephemeral", {{"events", {{{"type", "m.typing"}, {"content", {{"user_ids", {"@b:s"}}}}}}}}},
                    {"unread_notifications", {{"notification_count", 2}, {"highlight_count", 1}}},
                    {"summary", {{"m.heroes", {"@b:s"}}, {"m.joined_member_count", 2}}}}}}},
                {"invite",
                 {{"!inv:s", {{"invite_state", {{"events", {{{"type", "m.room.member"}, {"state_key", "@me:s"}, {"sender", "@b:s"}, {"content", {{"membership", "invite"}}}}}}}}}}}}}}};
}

mx::Result<mx::sync::SyncChanges> apply(mx::store::Stores& stores, json body) {
  auto parsed = mx::api::parse_sync_response(std::move(body));
  if (!parsed) return std::unexpected(parsed.error());
  return mx::sync::apply_sync_response(stores, std::move(*parsed), {nullptr, nullptr, "@me:s"});
}

std::vector<std::string> ids(const std::vector<mx::TimelineEvent>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(e.event_id());
  return out;
}

class StoreSync : public ::testing::Test {
 protected:
  mx_test::TempDir dir;
  mx::store::StoreKey key = mx::store::random_store_key();
  std::shared_ptr<mx::store::Stores> open() { return mx::store::Stores::open(dir.path(), key).value(); }
};

}  // namespace

TEST_F(StoreSync, AppliesResponseAndHandlersSeeIt) {
  auto stores = open();
  auto changes = apply(*stores, sync_body("s1", "!r:s", {stored_message("$1", "@a:s", "hi", "txn-1"), stored_message("$2", "@b:s", "yo")}));
  ASSERT_TRUE(changes) << changes.error().text();
  EXPECT_EQ(stores->state->sync_token().value(), "s1");
  auto room = stores->state->room("!r:s").value();
  ASSERT_TRUE(room);
  EXPECT_EQ(room->membership, mx::store::Membership::join);
  EXPECT_EQ(room->notification_count, 2);
  EXPECT_EQ(room->summary["m.joined_member_count"], 2);
  EXPECT_EQ(stores->state->state_event("!r:s", "m.room.name", "").value()->at("content")["name"], "Lobby");
  EXPECT_EQ(stores->state->room("!inv:s").value()->membership, mx::store::Membership::invite);
  EXPECT_EQ(stores->state->stripped_state("!inv:s").value().size(), 1u);
  EXPECT_TRUE(stores->state->account_data("", "m.direct").value());
  EXPECT_EQ(ids(stores->event_cache->cached_events("!r:s").value()), (std::vector<std::string>{"$1", "$2"}));
  EXPECT_EQ(changes->echoes_replaced, std::vector<std::string>{"txn-1"});

  mx::EventHandlers handlers;
  std::vector<std::string> seen;
  std::vector<std::string> typing;
  handlers.timeline.push_back([&](const std::string& room_id, const mx::TimelineEvent& e) { seen.push_back(room_id + e.event_id()); });
  handlers.typing.push_back([&](const std::string&, const std::vector<std::string>& users) { typing = users; });
  mx::sync::dispatch(handlers, *changes);
  EXPECT_EQ(seen, (std::vector<std::string>{"!r:s$1", "!r:s$2"}));
  EXPECT_EQ(typing, std::vector<std::string>{"@b:s"});

  // Message contents are sealed on disk.
  stores.reset();
  std::ifstream f(dir.path() / mx::store::event_cache_file_name, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), {});
  EXPECT_EQ(bytes.find("\"hi\""), std::string::npos);
}

TEST_F(StoreSync, ReplayedResponseStoresNothingTwice) {
  auto stores = open();
  auto body = sync_body("s1", "!r:s", {stored_message("$1", "@a:s", "a"), stored_message("$2", "@a:s", "b")}, true);
  ASSERT_TRUE(apply(*stores, body));
  // As after a crash between the two stores' transactions: the same response comes again.
  ASSERT_TRUE(apply(*stores, body));
  ASSERT_TRUE(apply(*stores, sync_body("s2", "!r:s", {stored_message("$2", "@a:s", "b"), stored_message("$3", "@a:s", "c")})));
  EXPECT_EQ(ids(stores->event_cache->cached_events("!r:s").value()), (std::vector<std::string>{"$1", "$2", "$3"}));
  EXPECT_EQ(ids(stores->event_cache->latest_events("!r:s", 2).value()), (std::vector<std::string>{"$2", "$3"}));
}

TEST_F(StoreSync, GapIsFilledByBackPaginationAndChunksJoin) {
  auto stores = open();
  ASSERT_TRUE(apply(*stores, sync_body("s1", "!r:s", {stored_message("$1", "@a:s", "a"), stored_message("$2", "@a:s", "b")}, true, "t-start")));
  // A limited sync: $3 and $4 were skipped; the new batch starts a chunk with its own token.
  ASSERT_TRUE(apply(*stores, sync_body("s2", "!r:s", {stored_message("$5", "@a:s", "e")}, true, "t-gap")));
  EXPECT_EQ(ids(stores->event_cache->cached_events("!r:s").value()), std::vector<std::string>{"$5"});
  auto state = stores->event_cache->pagination_state("!r:s").value();
  EXPECT_EQ(state.prev_token, "t-gap");
  EXPECT_EQ(stores->event_cache->rooms_with_gaps().value(), std::vector<std::string>{"!r:s"});

  auto wrap = [](std::vector<json> events) {
    std::vector<mx::TimelineEvent> out;
    for (auto& e : events) out.push_back(mx::TimelineEvent{std::move(e), std::nullopt, {}});
    return out;
  };
  // A stale token is refused, nothing applied.
  mx::Result<mx::store::BackPaginationOutcome> outcome = mx::store::BackPaginationOutcome{};
  ASSERT_TRUE(stores->event_cache->write([&](mx::store::EventCacheWriter& w) -> mx::Status {
    outcome = w.apply_back_pagination("!r:s", "t-old", wrap({stored_message("$4", "@a:s", "d")}), "x");
    return {};
  }));
  EXPECT_TRUE(outcome->reset);
  // The page repeats $5 of the sync's batch, holds $4, $3 and then $2, which is already cached:
  // the gap is closed, and $5 stays stored once.
  ASSERT_TRUE(stores->event_cache->write([&](mx::store::EventCacheWriter& w) -> mx::Status {
    outcome = w.apply_back_pagination("!r:s", "t-gap", wrap({stored_message("$5", "@a:s", "e"), stored_message("$4", "@a:s", "d"), stored_message("$3", "@a:s", "c"), stored_message("$2", "@a:s", "b")}), "t-further");
    return outcome ? mx::Status{} : mx::Status(std::unexpected(outcome.error()));
  }));
  EXPECT_EQ(ids(outcome->added), (std::vector<std::string>{"$4", "$3"}));
  EXPECT_TRUE(outcome->gap_closed);
  EXPECT_TRUE(stores->event_cache->rooms_with_gaps().value().empty());
  EXPECT_EQ(ids(stores->event_cache->cached_events("!r:s").value()), (std::vector<std::string>{"$1", "$2", "$3", "$4", "$5"}));
  EXPECT_EQ(stores->event_cache->pagination_state("!r:s").value().prev_token, "t-start");
  // A page without an end token is the room's start.
  ASSERT_TRUE(stores->event_cache->write([&](mx::store::EventCacheWriter& w) -> mx::Status {
    outcome = w.apply_back_pagination("!r:s", "t-start", wrap({stored_message("$0", "@a:s", "create")}), std::nullopt);
    return {};
  }));
  EXPECT_TRUE(outcome->reached_start);
  EXPECT_TRUE(stores->event_cache->pagination_state("!r:s").value().reached_start);
  EXPECT_EQ(stores->event_cache->cached_events("!r:s").value().front().event_id(), "$0");
}

// A reader that keeps what it read of a room's newest chunk takes in what the event cache tells it
// was written since (the events stored or changed, read as they are now, and the chunks joined
// beneath the newest) and holds what a read of the whole chunk finds; a write rolled back tells
// nothing, and a reader left too far behind is told to read the chunk whole.
TEST_F(StoreSync, EditsSinceAReadBringAReaderToWhatTheChunkHolds) {
  auto stores = open();
  auto& cache = *stores->event_cache;
  auto wrap = [](std::vector<json> events) {
    std::vector<mx::TimelineEvent> out;
    for (auto& e : events) out.push_back(mx::TimelineEvent{std::move(e), std::nullopt, {}});
    return out;
  };
  auto page = [&](const std::string& from, std::vector<json> events, const std::string& end) {
    ASSERT_TRUE(cache.write([&](mx::store::EventCacheWriter& w) -> mx::Status {
      auto outcome = w.apply_back_pagination("!r:s", from, wrap(std::move(events)), end);
      return outcome ? mx::Status{} : mx::Status(std::unexpected(outcome.error()));
    }));
  };
  using Held = std::map<std::int64_t, json>;  // place: the event as read
  auto whole = [&] {
    Held out;
    mx::store::NewestChunk chunk = cache.newest_chunk("!r:s").value();
    for (auto& placed : chunk.events) out[placed.place] = placed.event.raw;
    return out;
  };
  ASSERT_TRUE(apply(*stores, sync_body("s1", "!r:s", {stored_message("$1", "@a:s", "a"), stored_message("$2", "@a:s", "b")}, true, "t-start")));
  mx::store::NewestChunk first = cache.newest_chunk("!r:s").value();
  Held held;
  for (auto& placed : first.events) held[placed.place] = placed.event.raw;
  std::uint64_t seen = first.seen;
  // The reader's step: the chunks moved, then each event written at its place now.
  auto catch_up = [&](const char* step) {
    SCOPED_TRACE(step);
    mx::store::EventEdits edits = cache.edits_since("!r:s", seen).value();
    ASSERT_TRUE(edits.complete);
    for (const mx::store::ChunkMove& m : edits.moves) {
      Held moved;
      for (auto& [place, event] : held)
        moved[mx::store::chunk_of_place(place) == m.from_chunk ? place + m.shift : place] = event;
      held = std::move(moved);
    }
    for (const mx::store::PlacedEvent& e : edits.events) {
      std::erase_if(held, [&](const auto& h) { return h.second["event_id"] == e.event.event_id(); });
      held[e.place] = e.event.raw;
    }
    Held newest;
    for (auto& [place, event] : held)
      if (mx::store::chunk_of_place(place) == edits.chunk_id) newest[place] = event;
    EXPECT_EQ(newest, whole());
    seen = edits.seen;
  };
  // A limited sync starts a chunk; a page of history fills the gap and joins the first chunk on;
  // a redaction changes an event in place.
  ASSERT_TRUE(apply(*stores, sync_body("s2", "!r:s", {stored_message("$5", "@a:s", "e")}, true, "t-gap")));
  catch_up("a limited sync");
  page("t-gap", {stored_message("$4", "@a:s", "d"), stored_message("$3", "@a:s", "c"), stored_message("$2", "@a:s", "b")}, "t-further");
  catch_up("the gap closed");
  json redaction{{"type", "m.room.redaction"}, {"event_id", "$red"}, {"sender", "@a:s"}, {"redacts", "$1"}, {"content", json::object()}};
  ASSERT_TRUE(apply(*stores, sync_body("s3", "!r:s", {redaction})));
  catch_up("a redaction");
  EXPECT_EQ(held.begin()->second["unsigned"]["redacted_because"]["event_id"], "$red");
  // Another gap, closed by a page of fewer events than the chunk before it holds: that chunk keeps
  // its places and the newer events move above them.
  ASSERT_TRUE(apply(*stores, sync_body("s4", "!r:s", {stored_message("$8", "@a:s", "h")}, true, "t-gap2")));
  catch_up("a second limited sync");
  page("t-gap2", {stored_message("$7", "@a:s", "g"), redaction}, "t-further2");
  catch_up("the second gap closed");
  EXPECT_EQ(ids(cache.cached_events("!r:s").value()), (std::vector<std::string>{"$1", "$2", "$3", "$4", "$5", "$red", "$7", "$8"}));
  EXPECT_EQ(cache.pagination_state("!r:s").value().prev_token, "t-start");

  // A write rolled back tells nothing.
  EXPECT_FALSE(cache.write([&](mx::store::EventCacheWriter& w) -> mx::Status {
    if (auto s = w.append_sync_timeline("!r:s", wrap({stored_message("$6", "@a:s", "f")}), false, std::nullopt); !s) return s;
    return mx::fail(mx::ErrorKind::store, "refused");
  }));
  mx::store::EventEdits none = cache.edits_since("!r:s", seen).value();
  EXPECT_TRUE(none.complete);
  EXPECT_TRUE(none.events.empty() && none.moves.empty());

  // More writes than the log holds: a reader from before them reads the chunk whole.
  std::vector<json> many;
  for (int i = 0; i < 9000; ++i) many.push_back(stored_message("$m" + std::to_string(i), "@a:s", "m"));
  ASSERT_TRUE(apply(*stores, sync_body("s5", "!r:s", many)));
  EXPECT_FALSE(cache.edits_since("!r:s", seen).value().complete);
  EXPECT_TRUE(cache.edits_since("!r:s", cache.newest_chunk("!r:s").value().seen).value().complete);
}

TEST_F(StoreSync, RedactionAndRelationsIndex) {
  auto stores = open();
  json reaction{{"type", "m.reaction"}, {"event_id", "$re"}, {"sender", "@b:s"},
                {"content", {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", "$1"}, {"key", "+1"}}}}}};
  json redaction{{"type", "m.room.redaction"}, {"event_id", "$red"}, {"sender", "@a:s"}, {"redacts", "$1"}, {"content", json::object()}};
  ASSERT_TRUE(apply(*stores, sync_body("s1", "!r:s", {stored_message("$1", "@a:s", "oops"), reaction})));
  EXPECT_EQ(ids(stores->event_cache->related_events("!r:s", "$1", "m.annotation").value()), std::vector<std::string>{"$re"});
  ASSERT_TRUE(apply(*stores, sync_body("s2", "!r:s", {redaction})));
  auto redacted = stores->event_cache->event("!r:s", "$1").value();
  ASSERT_TRUE(redacted);
  EXPECT_EQ(redacted->raw["content"], json::object());
  EXPECT_EQ(redacted->raw["unsigned"]["redacted_because"]["event_id"], "$red");
}

TEST_F(StoreSync, BadResponseChangesNothing) {
  auto stores = open();
  EXPECT_FALSE(mx::api::parse_sync_response(json{{"rooms", json::object()}}));
  ASSERT_TRUE(apply(*stores, sync_body("s1", "!r:s", {stored_message("$1", "@a:s", "a")})));
  // A failing crypto hook fails the application before anything is stored.
  struct FailingHooks : mx::SyncCryptoHooks {
    mx::Result<std::vector<json>> receive_sync_changes(const mx::SyncCryptoChanges&) override {
      return mx::fail(mx::ErrorKind::crypto, "broken");
    }
  } hooks;
  auto parsed = mx::api::parse_sync_response(sync_body("s2", "!r:s", {stored_message("$2", "@a:s", "b")}));
  EXPECT_FALSE(mx::sync::apply_sync_response(*stores, std::move(*parsed), {nullptr, &hooks, "@me:s"}));
  EXPECT_EQ(stores->state->sync_token().value(), "s1");
  EXPECT_EQ(stores->event_cache->cached_events("!r:s").value().size(), 1u);
}

// A large answer (its texts sealed ahead of the rows, the two stores written side by side) stores
// every room's events as their texts, in order; a failure on the state store's side, here a
// throwing listener, rolls the event cache back too, and the next answer applies as usual.
TEST_F(StoreSync, LargeAnswerIsWholeOrNothing) {
  auto stores = open();
  ASSERT_TRUE(apply(*stores, sync_body("s1", "!r:s", {stored_message("$1", "@a:s", "a")})));
  constexpr int rooms = 7;
  constexpr int per_room = 150;
  auto large = [&](const std::string& next) {
    json body = sync_body(next, "!r:s", {});
    for (int r = 0; r < rooms; ++r) {
      json timeline = json::array();
      for (int i = 0; i < per_room; ++i) timeline.push_back(stored_message("$" + std::to_string(r) + "_" + std::to_string(i), "@a:s", "m" + std::to_string(i)));
      body["rooms"]["join"]["!big" + std::to_string(r) + ":s"] = {{"timeline", {{"events", timeline}, {"limited", true}, {"prev_batch", "p"}}}};
    }
    return body;
  };
  auto parsed = mx::api::parse_sync_response(large("s2"));
  ASSERT_TRUE(parsed);
  mx::sync::ApplyOptions throwing{nullptr, nullptr, "@me:s"};
  throwing.member_events_stored = [](const auto&, const auto&) { throw std::runtime_error("listener failed"); };
  EXPECT_THROW((void)mx::sync::apply_sync_response(*stores, std::move(*parsed), throwing), std::runtime_error);
  EXPECT_EQ(stores->state->sync_token().value(), "s1");
  EXPECT_EQ(stores->event_cache->applied_batch().value(), std::optional<std::string>("s1"));
  for (int r = 0; r < rooms; ++r) EXPECT_TRUE(stores->event_cache->cached_events("!big" + std::to_string(r) + ":s").value().empty()) << r;

  auto changes = apply(*stores, large("s3"));
  ASSERT_TRUE(changes) << changes.error().text();
  EXPECT_EQ(stores->state->sync_token().value(), "s3");
  for (int r = 0; r < rooms; ++r) {
    const std::string room = "!big" + std::to_string(r) + ":s";
    auto events = stores->event_cache->cached_events(room).value();
    ASSERT_EQ(events.size(), std::size_t(per_room)) << room;
    for (int i = 0; i < per_room; ++i) {
      EXPECT_EQ(events[std::size_t(i)].event_id(), "$" + std::to_string(r) + "_" + std::to_string(i));
      EXPECT_EQ(events[std::size_t(i)].event()["content"]["body"], "m" + std::to_string(i));
    }
    EXPECT_TRUE(stores->state->room(room).value()) << room;
  }
}

TEST_F(StoreSync, DecryptorSeesEncryptedEvents) {
  auto stores = open();
  struct Decryptor : mx::RoomEventDecryptor {
    mx::Result<json> decrypt_room_event(const std::string&, const json& event) override {
      if (event["content"]["session_id"] == "known") return json{{"type", "m.room.message"}, {"content", {{"body", "plain"}}}};
      return mx::fail(mx::ErrorKind::crypto, "missing room key");
    }
  } decryptor;
  auto enc = [](const char* id, const char* session) {
    return json{{"type", "m.room.encrypted"}, {"event_id", id}, {"sender", "@a:s"}, {"content", {{"session_id", session}, {"ciphertext", "x"}}}};
  };
  auto parsed = mx::api::parse_sync_response(sync_body("s1", "!r:s", {enc("$1", "known"), enc("$2", "unknown")}));
  ASSERT_TRUE(mx::sync::apply_sync_response(*stores, std::move(*parsed), {&decryptor, nullptr, "@me:s"}));
  auto events = stores->event_cache->cached_events("!r:s").value();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].event()["content"]["body"], "plain");
  EXPECT_EQ(events[0].event()["event_id"], "$1");
  EXPECT_TRUE(events[1].is_undecryptable());
  EXPECT_EQ(events[1].decryption_failure, "missing room key");
}

// An encrypted message whose decrypted payload names a state key is a message, never room state:
// a member cannot make themselves the room's admin that way.
TEST_F(StoreSync, ADecryptedPayloadNeverBecomesRoomState) {
  auto stores = open();
  struct Decryptor : mx::RoomEventDecryptor {
    mx::Result<json> decrypt_room_event(const std::string&, const json&) override {
      return json{{"type", "m.room.power_levels"}, {"state_key", ""}, {"content", {{"users", {{"@a:s", 100}}}}}};
    }
  } decryptor;
  const json sealed = {{"type", "m.room.encrypted"}, {"event_id", "$1"}, {"sender", "@a:s"},
                       {"content", {{"session_id", "known"}, {"ciphertext", "x"}}}};
  auto parsed = mx::api::parse_sync_response(sync_body("s1", "!r:s", {sealed}));
  ASSERT_TRUE(mx::sync::apply_sync_response(*stores, std::move(*parsed), {&decryptor, nullptr, "@me:s"}));
  ASSERT_EQ(stores->event_cache->cached_events("!r:s").value().size(), 1u) << "the message itself is kept";
  auto levels = stores->state->state_event("!r:s", "m.room.power_levels", "");
  ASSERT_TRUE(levels) << levels.error().text();
  EXPECT_FALSE(levels->has_value()) << "a decrypted payload was stored as the room's power levels";
}

TEST_F(StoreSync, UndecryptableEventsAreRetriedWhenTheirKeyArrives) {
  auto stores = open();
  struct Decryptor : mx::RoomEventDecryptor {
    std::set<std::string> known;
    mx::Result<json> decrypt_room_event(const std::string&, const json& event) override {
      std::string session = event["content"]["session_id"];
      if (!known.contains(session)) return mx::fail(mx::ErrorKind::crypto, "missing room key");
      // An edit of $1, so the relations index must learn it once decrypted.
      return json{{"type", "m.room.message"},
                  {"content", {{"body", "* fixed"}, {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", "$1"}}}}}};
    }
  } decryptor;
  auto enc = [](const char* id, const char* session) {
    return json{{"type", "m.room.encrypted"}, {"event_id", id}, {"sender", "@a:s"}, {"origin_server_ts", 5}, {"content", {{"session_id", session}, {"ciphertext", "x"}}}};
  };
  auto parsed = mx::api::parse_sync_response(sync_body("s1", "!r:s", {stored_message("$1", "@a:s", "orig"), enc("$2", "late"), enc("$3", "other")}));
  ASSERT_TRUE(mx::sync::apply_sync_response(*stores, std::move(*parsed), {&decryptor, nullptr, "@me:s"}));
  EXPECT_EQ(ids(stores->event_cache->undecryptable_events("!r:s").value()), (std::vector<std::string>{"$2", "$3"}));
  EXPECT_EQ(ids(stores->event_cache->undecryptable_events("!r:s", {"late"}).value()), std::vector<std::string>{"$2"});
  EXPECT_TRUE(stores->event_cache->undecryptable_events("!r:s", {"nobody"}).value().empty());

  mx::Client client({QUrl("http://127.0.0.1:1"), stores, nullptr, "test", 0});
  client.set_decryptor(&decryptor);
  std::vector<std::string> reported;
  client.handlers().redecrypted.push_back([&](const std::string& room, const std::vector<mx::TimelineEvent>& events) {
    for (const auto& e : events) reported.push_back(room + " " + e.event_id());
  });
  // The key still missing: nothing changes, nothing is reported.
  EXPECT_TRUE(mx_test::run(client.retry_decryption("!r:s", {"late"})).value().empty());
  decryptor.known.insert("late");
  auto retried = mx_test::run(client.retry_decryption("!r:s", {"late"}));
  ASSERT_TRUE(retried) << retried.error().text();
  ASSERT_EQ(ids(*retried), std::vector<std::string>{"$2"});
  EXPECT_EQ(reported, std::vector<std::string>{"!r:s $2"});

  auto now = stores->event_cache->event("!r:s", "$2").value();
  ASSERT_TRUE(now);
  EXPECT_FALSE(now->is_undecryptable());
  EXPECT_EQ(now->decryption_failure, "");
  EXPECT_EQ(now->event()["content"]["body"], "* fixed");
  EXPECT_EQ(now->event()["origin_server_ts"], 5);  // completed from the outer event
  EXPECT_EQ(ids(stores->event_cache->related_events("!r:s", "$1", "m.replace").value()), std::vector<std::string>{"$2"});
  EXPECT_EQ(ids(stores->event_cache->undecryptable_events("!r:s").value()), std::vector<std::string>{"$3"});
  // A second retry finds nothing left of that session; storing an already decrypted id changes nothing.
  EXPECT_TRUE(mx_test::run(client.retry_decryption("!r:s", {"late"})).value().empty());
  EXPECT_TRUE(stores->event_cache->store_decrypted("!r:s", {{"$2", json{{"type", "m.room.message"}}}}).value().empty());
}

TEST_F(StoreSync, KeyAndSchemaChecks) {
  { auto s = open(); }
  EXPECT_FALSE(mx::store::Stores::open(dir.path(), mx::store::random_store_key()));
  EXPECT_FALSE(mx::store::Stores::open(dir.path(), std::nullopt));
  EXPECT_TRUE(mx::store::Stores::open(dir.path(), key));
  // A store written by a newer schema is refused, not rewritten.
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() / mx::store::state_file_name).c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version=99", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  auto refused = mx::store::Stores::open(dir.path(), key);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find("newer"), std::string::npos);
}

namespace {

// A large answer as text (so that a room or a group can be given twice, which no JSON value
// holds): `rooms` joined rooms of `per_room` messages, each room a (key, value) written in order.
struct LargeAnswer {
  std::vector<std::pair<std::string, json>> rooms;
  std::string text(const std::string& next, const std::string& after_rooms = {}) const {
    std::string out = "{\"next_batch\":" + json(next).dump() + ",\"rooms\":{\"join\":{";
    for (std::size_t i = 0; i < rooms.size(); ++i) out += (i ? "," : "") + json(rooms[i].first).dump() + ":" + rooms[i].second.dump();
    return out + "}}" + after_rooms + "}";
  }
};

json room_of(const std::string& tag, int per_room, std::vector<json> extra = {}) {
  json timeline = json::array();
  const std::string filler(180, 'x');
  for (int i = 0; i < per_room; ++i) timeline.push_back(stored_message("$" + tag + "_" + std::to_string(i), "@a:s", "m" + std::to_string(i) + " " + filler));
  for (auto& e : extra) timeline.push_back(std::move(e));
  return json{{"state", {{"events", json::array({json{{"type", "m.room.name"}, {"state_key", ""}, {"event_id", "$n" + tag}, {"sender", "@a:s"},
                                                      {"content", {{"name", "Room " + tag}}}}})}}},
              {"timeline", {{"events", timeline}, {"limited", true}, {"prev_batch", "p" + tag}}}};
}

// Room r's tag: two digits, so that the rooms come in the order of their ids.
std::string tag(int r) { return (r < 10 ? "0" : "") + std::to_string(r); }
std::string big_room(int r) { return "!big" + tag(r) + ":s"; }
std::vector<std::string> big_rooms(int rooms) {
  std::vector<std::string> out;
  for (int r = 0; r < rooms; ++r) out.push_back(big_room(r));
  return out;
}

LargeAnswer large_answer(int rooms, int per_room) {
  LargeAnswer a;
  for (int r = 0; r < rooms; ++r) a.rooms.emplace_back(big_room(r), room_of(tag(r), per_room));
  return a;
}

// What the stores hold of the given rooms, as text to compare.
std::string stored(mx::store::Stores& stores, const std::vector<std::string>& rooms) {
  std::string out = "token " + stores.state->sync_token().value().value_or("-") + " applied " +
                    stores.event_cache->applied_batch().value().value_or("-") + "\n";
  for (const auto& room : rooms) {
    out += room + " prev " + stores.event_cache->pagination_state(room).value().prev_token.value_or("-");
    if (auto name = stores.state->state_event(room, "m.room.name", "").value()) out += " name " + (*name)["content"]["name"].get<std::string>();
    if (auto topic = stores.state->state_event(room, "m.room.topic", "").value()) out += " topic " + (*topic)["content"]["topic"].get<std::string>();
    out += "\n";
    const auto events = stores.event_cache->cached_events(room).value();
    for (const auto& e : events) {
      out += "  " + e.event().dump() + (e.is_undecryptable() ? " undecryptable: " + e.decryption_failure : "") + "\n";
    }
    const auto related = stores.event_cache->related_events(room, "$" + room.substr(4, room.find(':') - 4) + "_0", "").value();
    for (const auto& e : related) out += "  related " + e.event_id() + "\n";
  }
  return out;
}

struct Decryptor : mx::RoomEventDecryptor {
  mx::Result<json> decrypt_room_event(const std::string&, const json& event) override {
    if (event["content"]["session_id"] == "known") return json{{"type", "m.room.message"}, {"content", {{"body", "plain"}}}};
    return mx::fail(mx::ErrorKind::crypto, "missing room key");
  }
};

}  // namespace

// A large answer's rows are written while the answer is still being read (apply_sync_text): what
// that stores is what reading it whole and then applying it stores, for answers whose rooms
// redact, relate, change state and hold encrypted events (with and without a decryptor), and for
// answers that give a room or the rooms twice (the later one counts). An answer whose rooms do
// not come in the order of their ids is read whole first, then written sorted.
TEST_F(StoreSync, ALargeAnswerWrittenWhileItIsReadStoresWhatApplyingItWholeStores) {
  auto special = [](const std::string& tag) {
    const std::string first = "$" + tag + "_0";
    return std::vector<json>{
        json{{"type", "m.room.redaction"}, {"event_id", "$red" + tag}, {"sender", "@a:s"}, {"redacts", "$" + tag + "_1"}, {"content", json::object()}},
        json{{"type", "m.reaction"}, {"event_id", "$re" + tag}, {"sender", "@a:s"},
             {"content", {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", first}, {"key", "👍"}}}}}},
        json{{"type", "m.room.topic"}, {"state_key", ""}, {"event_id", "$t" + tag}, {"sender", "@a:s"}, {"content", {{"topic", "t" + tag}}}},
        json{{"type", "m.room.encrypted"}, {"event_id", "$enc" + tag}, {"sender", "@a:s"}, {"content", {{"session_id", "known"}, {"ciphertext", "x"}}}},
        json{{"type", "m.room.encrypted"}, {"event_id", "$lost" + tag}, {"sender", "@a:s"}, {"content", {{"session_id", "lost"}, {"ciphertext", "x"}}}}};
  };
  struct Case {
    std::string name;
    std::function<std::string()> text;
    bool decrypt;
  };
  auto with_specials = [&] {
    auto a = large_answer(12, 130);
    for (int r = 0; r < 12; r += 3) a.rooms[std::size_t(r)].second = room_of(tag(r), 130, special(tag(r)));
    return a;
  };
  const std::vector<Case> cases = {
      {"rooms that redact, relate, set state and hold encrypted events", [&] { return with_specials().text("s2"); }, false},
      {"the same with a decryptor", [&] { return with_specials().text("s2"); }, true},
      {"rooms not in the order of their ids",
       [&] {
         auto a = with_specials();
         std::reverse(a.rooms.begin(), a.rooms.end());
         return a.text("s2");
       },
       false},
      {"a room given twice",
       [&] {
         auto a = large_answer(12, 130);
         a.rooms.emplace_back(big_room(11), room_of(tag(11), 20));
         a.rooms.emplace_back(big_room(13), room_of(tag(13), 30));
         return a.text("s2");
       },
       false},
      {"the rooms given twice",
       [&] {
         auto a = large_answer(12, 130);
         LargeAnswer again;
         for (int r : {12, 13}) again.rooms.emplace_back(big_room(r), room_of(tag(r), 40));
         return a.text("s2", ",\"rooms\":" + json::parse(again.text("x"))["rooms"].dump());
       },
       false},
  };
  const std::vector<std::string> rooms = big_rooms(14);
  Decryptor decryptor;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = c.text();
    ASSERT_GE(text.size(), 300u * 1024) << "small enough to be read whole first";
    mx::sync::ApplyOptions options{c.decrypt ? &decryptor : nullptr, nullptr, "@me:s"};
    mx_test::TempDir whole_dir, early_dir;
    auto whole = mx::store::Stores::open(whole_dir.path(), key).value();
    auto early = mx::store::Stores::open(early_dir.path(), key).value();
    for (auto* stores : {whole.get(), early.get()}) ASSERT_TRUE(apply(*stores, sync_body("s1", big_room(0), {stored_message("$old", "@a:s", "before")})));

    auto parsed = mx::api::parse_sync_response_text(text);
    ASSERT_TRUE(parsed) << parsed.error().text();
    auto by_whole = mx::sync::apply_sync_response(*whole, std::move(*parsed), options);
    ASSERT_TRUE(by_whole) << by_whole.error().text();
    auto by_early = mx::sync::apply_sync_text(*early, text, options);
    ASSERT_TRUE(by_early) << by_early.error().text();

    const std::string expected = stored(*whole, rooms);
    EXPECT_EQ(stored(*early, rooms), expected);
    EXPECT_NE(expected.find("\"body\":\"m39 x"), std::string::npos);  // the stores are not both empty
    EXPECT_EQ(by_early->limited_rooms, by_whole->limited_rooms);
    EXPECT_EQ(by_early->member_changes, by_whole->member_changes);
    std::vector<std::string> timeline_whole, timeline_early;
    for (const auto& room : by_whole->timeline) timeline_whole.push_back(room.room_id + " " + std::to_string(room.events.size()));
    for (const auto& room : by_early->timeline) timeline_early.push_back(room.room_id + " " + std::to_string(room.events.size()));
    EXPECT_EQ(timeline_early, timeline_whole);
  }
}

// A large answer's rooms that had nothing cached have their rows written several at a time: what
// that stores is what the same rooms store as small answers, written row by row, for rooms that
// redact and relate to their own events, hold encrypted events (with and without a decryptor) or
// give an event twice, beside a room that had events before.
TEST_F(StoreSync, ALargeAnswersNewRoomsStoreWhatTheyStoreRowByRow) {
  auto specials = [](const std::string& tag) {
    return std::vector<json>{
        json{{"type", "m.reaction"}, {"event_id", "$re" + tag}, {"sender", "@a:s"},
             {"content", {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", "$" + tag + "_0"}, {"key", "👍"}}}}}},
        json{{"type", "m.room.redaction"}, {"event_id", "$red" + tag}, {"sender", "@a:s"}, {"redacts", "$" + tag + "_1"}, {"content", json::object()}},
        stored_message("$after" + tag, "@a:s", "after the redaction"),
        json{{"type", "m.room.encrypted"}, {"event_id", "$enc" + tag}, {"sender", "@a:s"}, {"content", {{"session_id", "known"}, {"ciphertext", "x"}}}},
        json{{"type", "m.room.encrypted"}, {"event_id", "$lost" + tag}, {"sender", "@a:s"}, {"content", {{"session_id", "lost"}, {"ciphertext", "x"}}}},
        stored_message("$last" + tag, "@a:s", "last")};
  };
  auto answer = large_answer(12, 130);
  for (int r = 0; r < 12; r += 3) answer.rooms[std::size_t(r)].second = room_of(tag(r), 130, specials(tag(r)));
  answer.rooms[4].second = room_of(tag(4), 130, {stored_message("$" + tag(4) + "_7", "@a:s", "given twice")});
  const std::string text = answer.text("s2");
  ASSERT_GE(text.size(), 300u * 1024) << "small enough to be written row by row";
  const std::vector<std::string> rooms = big_rooms(12);
  Decryptor decryptor;
  for (const bool decrypt : {false, true}) {
    SCOPED_TRACE(decrypt ? "with a decryptor" : "without a decryptor");
    mx::sync::ApplyOptions options{decrypt ? &decryptor : nullptr, nullptr, "@me:s"};
    mx_test::TempDir together_dir, by_row_dir;
    auto together = mx::store::Stores::open(together_dir.path(), key).value();
    auto by_row = mx::store::Stores::open(by_row_dir.path(), key).value();
    for (auto* stores : {together.get(), by_row.get()}) ASSERT_TRUE(apply(*stores, sync_body("s1", big_room(2), {stored_message("$old", "@a:s", "before")})));

    auto whole = mx::sync::apply_sync_text(*together, text, options);
    ASSERT_TRUE(whole) << whole.error().text();
    for (const auto& room : answer.rooms) {
      LargeAnswer one;
      one.rooms.push_back(room);
      auto applied = mx::sync::apply_sync_text(*by_row, one.text("s2"), options);
      ASSERT_TRUE(applied) << applied.error().text();
    }

    const std::string expected = stored(*by_row, rooms);
    EXPECT_EQ(stored(*together, rooms), expected);
    EXPECT_NE(expected.find("after the redaction"), std::string::npos);  // the stores are not both empty
    EXPECT_NE(expected.find("related $re00"), std::string::npos);
  }
}

// An answer refused after its first rooms were written (not valid JSON at its end, a list nested
// too deep after them, no next_batch) or before (nested too deep outside the lists) stores nothing
// of it; the next answer applies as usual.
TEST_F(StoreSync, ALargeAnswerRefusedHalfwayStoresNothing) {
  auto stores = open();
  ASSERT_TRUE(apply(*stores, sync_body("s1", "!r:s", {stored_message("$1", "@a:s", "a")})));
  const auto answer = large_answer(12, 130);
  const std::vector<std::string> rooms = big_rooms(12);
  const std::string before = stored(*stores, rooms);
  struct Case {
    std::string name;
    std::string text;
  };
  std::string deep;
  for (int i = 0; i < 600; ++i) deep += "[";
  for (int i = 0; i < 600; ++i) deep += "]";
  const std::string good = answer.text("s2");
  auto deep_last = answer;  // its last room's list holds an array nested too deep (no event to leave out)
  deep_last.rooms.emplace_back(big_room(12), json{{"timeline", {{"events", json::array({"DEEP"})}}}});
  std::string deep_list = deep_last.text("s2");
  deep_list.replace(deep_list.find("\"DEEP\""), 6, deep);
  const std::vector<Case> cases = {
      {"not valid JSON at its end", good.substr(0, good.size() - 1) + ",\"presence\":{\"events\":[tru]}}"},
      {"a timeline list nested too deep after the first rooms", deep_list},
      {"no next_batch", "{" + good.substr(good.find("\"rooms\""))},
      {"nested too deep past its rooms, outside any list", answer.text("s2", ",\"presence\":" + deep)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GE(c.text.size(), 300u * 1024);
    auto changes = mx::sync::apply_sync_text(*stores, c.text, {nullptr, nullptr, "@me:s"});
    ASSERT_FALSE(changes);
    EXPECT_EQ(changes.error().kind, mx::ErrorKind::parse) << changes.error().text();
    EXPECT_EQ(stored(*stores, rooms), before);
  }
  auto changes = mx::sync::apply_sync_text(*stores, good, {nullptr, nullptr, "@me:s"});
  ASSERT_TRUE(changes) << changes.error().text();
  EXPECT_EQ(stores->state->sync_token().value(), "s2");
  EXPECT_EQ(stores->event_cache->cached_events(big_room(11)).value().size(), 130u);
}

// The event cache's writer failing while the answer is still being read (a row the database
// refuses, mid-answer), or the state store's side failing after it (a throwing listener), rolls
// both stores back; the same answer then applies whole.
TEST_F(StoreSync, AWriterFailingWhileALargeAnswerIsReadRollsBothStoresBack) {
  const auto answer = large_answer(12, 130);
  const std::string text = answer.text("s2");
  const std::vector<std::string> rooms = big_rooms(12);
  {
    auto stores = open();
    ASSERT_TRUE(apply(*stores, sync_body("s1", "!r:s", {stored_message("$1", "@a:s", "a")})));
  }
  // The database itself refuses one row of the fifth room.
  auto refuse = [&](bool on) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() / mx::store::event_cache_file_name).c_str(), &db), SQLITE_OK);
    const char* sql = on ? "CREATE TRIGGER refuse BEFORE INSERT ON events WHEN NEW.event_id = '$04_70' BEGIN SELECT RAISE(ABORT, 'refused here'); END"
                         : "DROP TRIGGER refuse";
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  };
  refuse(true);
  auto stores = open();
  const std::string before = stored(*stores, rooms);
  auto changes = mx::sync::apply_sync_text(*stores, text, {nullptr, nullptr, "@me:s"});
  ASSERT_FALSE(changes);
  EXPECT_NE(changes.error().text().find("refused here"), std::string::npos) << changes.error().text();
  EXPECT_EQ(stored(*stores, rooms), before);

  mx::sync::ApplyOptions throwing{nullptr, nullptr, "@me:s"};
  throwing.member_events_stored = [](const auto&, const auto&) { throw std::runtime_error("listener failed"); };
  stores.reset();
  refuse(false);
  stores = open();
  EXPECT_THROW((void)mx::sync::apply_sync_text(*stores, text, throwing), std::runtime_error);
  EXPECT_EQ(stored(*stores, rooms), before);

  changes = mx::sync::apply_sync_text(*stores, text, {nullptr, nullptr, "@me:s"});
  ASSERT_TRUE(changes) << changes.error().text();
  EXPECT_EQ(stores->state->sync_token().value(), "s2");
  for (const auto& room : rooms) EXPECT_EQ(stores->event_cache->cached_events(room).value().size(), 130u) << room;
}

// A room's first events of a large answer go to the table several rows to a statement that
// leaves out what it cannot store: a row left out for any reason but its id (its place taken)
// fails the answer, both stores as they were, while an event whose id the table holds already is
// skipped, as a one-row insert skips it, and the rest are stored.
TEST_F(StoreSync, ARowLeftOutOfALargeAnswersNewRoomsIsSkippedOnlyWhenItsIdIsStored) {
  const auto answer = large_answer(12, 130);
  const std::string text = answer.text("s2");
  const std::vector<std::string> rooms = big_rooms(12);
  struct Case {
    std::string name;
    std::string sql;  // run on the event cache's file before the answer
    bool applies;
  };
  const std::vector<Case> cases = {
      // Whichever chunk a room gets, its 71st place holds another room's event.
      {"a place taken by another event",
       "WITH RECURSIVE chunk(id) AS (SELECT 1 UNION ALL SELECT id + 1 FROM chunk WHERE id < 40) "
       "INSERT INTO events(place, room_id, event_id, event) SELECT id * 4294967296 + 2147483648 + 70, '!other:s', '$taken' || id, x'00' FROM chunk",
       false},
      {"the table holds the event's id already, in a chunk of its own",
       "INSERT INTO events(place, room_id, event_id, event) VALUES (999 * 4294967296, '!big04:s', '$04_70', x'00')", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mx_test::TempDir case_dir;
    auto stores = mx::store::Stores::open(case_dir.path(), key).value();
    ASSERT_TRUE(apply(*stores, sync_body("s1", "!r:s", {stored_message("$1", "@a:s", "a")})));
    const std::string before = stored(*stores, rooms);
    stores.reset();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((case_dir.path() / mx::store::event_cache_file_name).c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, c.sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    stores = mx::store::Stores::open(case_dir.path(), key).value();

    auto changes = mx::sync::apply_sync_text(*stores, text, {nullptr, nullptr, "@me:s"});
    if (!c.applies) {
      ASSERT_FALSE(changes);
      EXPECT_EQ(changes.error().kind, mx::ErrorKind::store) << changes.error().text();
      EXPECT_NE(changes.error().text().find("refused an event"), std::string::npos) << changes.error().text();
      EXPECT_EQ(stored(*stores, rooms), before);
      continue;
    }
    ASSERT_TRUE(changes) << changes.error().text();
    EXPECT_EQ(stores->state->sync_token().value(), "s2");
    for (const auto& room : rooms) {
      auto events = stores->event_cache->cached_events(room).value();
      const bool holder = room == big_room(4);
      EXPECT_EQ(events.size(), holder ? 129u : 130u) << room;
      if (holder) EXPECT_EQ(events[70].event_id(), "$04_71");
    }
  }
}
