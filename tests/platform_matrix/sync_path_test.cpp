// The sync path against hostile answers: parsing, the checks at the door, application to real
// store files and dispatch to handlers, with wrong types at every level, missing and numeric
// ids, deep nesting and handlers that throw. Afterwards a good answer still applies, the since
// token advances and the stores reopen with every kept event readable.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>

#include "mx/api/messages.h"
#include "mx/base/json_read.h"
#include "mx/store/stores.h"
#include "mx/sync/applier.h"
#include "support.h"

using json = nlohmann::json;

namespace {

// Several raw-string answers below spell the same id out as `!r:s`, so a new value here has to be
// changed there too, or the checks would look into another room than the one the answers fill.
constexpr const char* room = "!r:s";

// The result holds the fields the kept events need, so a test can spoil one field through `with`
// and know that this field alone decides the outcome. Two calls with the same id give the same
// event id, so each event that is to be stored separately needs an id of its own.
json path_message(json id, const std::string& body = "hi") {
  return json{{"type", "m.room.message"}, {"event_id", std::move(id)}, {"sender", "@a:s"}, {"origin_server_ts", 1},
              {"content", {{"msgtype", "m.text"}, {"body", body}}}};
}
// `e` changed by a merge patch (a null member removes the field).
json with(json e, const json& patch) {
  // The event comes in by value, so shared bases such as `topic` and `redaction` stay whole.
  // Objects merge member by member: a patch of `{"content": {"m.relates_to": "x"}}` keeps
  // `msgtype` and `body`, while `{"content": "x"}` replaces the whole content.
  e.merge_patch(patch);
  return e;
}
// The vector parameter settles the JSON shape. nlohmann/json turns a braced list into an object
// when each element is a pair that starts with a string, but a vector becomes an array whatever it
// holds.
json timeline(std::vector<json> events) { return json{{"timeline", {{"events", std::move(events)}}}}; }

// An answer with `joined` as the room's entry and `top` merged into the top level.
std::string answer(const std::string& next, const json& joined, const json& top = json::object()) {
  // The braces around `room` and `joined` form such a pair, so `join` becomes an object with one
  // room in it.
  json body{{"next_batch", next}, {"rooms", {{"join", {{room, joined}}}}}};
  // Merging happens after the rooms are in place, so `top` can add sections such as `presence`
  // beside them. A null member in `top` would remove a key, and a `rooms` member would merge into
  // the room built above.
  body.merge_patch(top);
  return body.dump();
}

// An answer that nests `depth` levels at its deepest: eight down to the event's content, the rest
// as arrays inside it.
std::string nested_answer(const std::string& next, int depth) {
  // The eight levels are the answer, rooms, join, the room, timeline, the event list, the event
  // and its content. Depth 256 therefore writes 248 arrays and depth 257 writes 249. `depth` must
  // be at least 8, since a negative count would become a huge string length. The depth also goes
  // into the event id, so 256 gives `$deep256`.
  return R"({"next_batch":")" + next + R"(","rooms":{"join":{"!r:s":{"timeline":{"events":[{"type":"m.room.message",)" +
         R"("event_id":"$deep)" + std::to_string(depth) + R"(","sender":"@a:s","content":{"n":)" +
         std::string(depth - 8, '[') + std::string(depth - 8, ']') + "}}]}}}}}";
}

// One answer and what is expected of it. The cases run in order on one set of stores, so a case
// may rely on what an earlier one stored.
struct Case {
  const char* name;
  std::string body;
  std::string refused;            // part of the error text; empty: the answer applies
  std::vector<std::string> kept;  // this answer's timeline events that are stored and dispatched
  // Runs after the answer was applied and dispatched, and sees the stores as all the cases so far
  // have left them. A refused answer never gets here.
  std::function<void(mx::store::Stores&)> check = {};
};

// Order is preserved, so comparing the result with a list of ids also checks the order in which
// the store returns events.
std::vector<std::string> path_ids(const std::vector<mx::TimelineEvent>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(e.event_id());
  return out;
}

// Whether `s` lies in the text or the unescaped strings of `body`, which outlive the parser.
bool held_by(std::string_view s, const mx::ReceivedBody& body) {
  // Asks where the characters lie, not what they are: an equal string copied elsewhere gives
  // false. With `whole` at 1000 and 50 bytes long, a view at 1040 may have 10 bytes, ending at
  // 1050, but not 11.
  auto within = [&](std::string_view whole) {
    // Addresses are compared as integers because ordering pointers into different objects with `<`
    // has no specified result.
    const auto at = reinterpret_cast<std::uintptr_t>(s.data()), from = reinterpret_cast<std::uintptr_t>(whole.data());
    return at >= from && at + s.size() <= from + whole.size();
  };
  if (within(body.text)) return true;
  // A string written with escapes differs from its spelling in the answer, so its decoded form
  // cannot be a slice of the text and has to be found here.
  for (const auto& u : body.unescaped) {
    if (within(u)) return true;
  }
  return false;
}

// Handlers of every kind: the first throws a standard exception, the second something else, the
// third counts the calls that reached it.
struct Handlers {
  // The callbacks in here capture `this`. A copy of `h` given to a client still writes to this
  // object's counters, so this object must stay in place and alive while that client may call
  // them.
  mx::EventHandlers h;
  std::map<std::string, int> thrown, reached;
  // Ids in the order the recording handler saw them. It grows from answer to answer, so a test
  // clears it before each dispatch it wants to check alone.
  std::vector<std::string> timeline;

  // `Args` is deduced from the list's element type, so one function fits each handler signature.
  // The order of the three is the point: the counting handler comes last, and is reached only if
  // the caller carried on after both exceptions.
  template <typename... Args>
  void add(std::vector<std::function<void(Args...)>>& list, const std::string& kind) {
    list.push_back([this, kind](Args...) {
      // Counted before the throw, so that the call leaves a trace to compare with `reached`.
      ++thrown[kind];
      throw std::runtime_error("handler bug");
    });
    // An `int` is not a `std::exception`, so a dispatcher catching only that type would let it
    // escape.
    list.push_back([](Args...) { throw 42; });
    list.push_back([this, kind](Args...) { ++reached[kind]; });
  }
  Handlers() {
    add(h.timeline, "timeline");
    // Added behind the two that throw, so `timeline` fills only when their exceptions are
    // contained. It also checks that no event reaches a handler with an empty type or sender.
    h.timeline.push_back([this](const std::string&, const mx::TimelineEvent& e) {
      EXPECT_FALSE(e.type().empty());
      EXPECT_FALSE(e.sender().empty());
      timeline.push_back(e.event_id());
    });
    add(h.typing, "typing");
    add(h.receipts, "receipts");
    add(h.presence, "presence");
    add(h.invite_state, "invite_state");
    add(h.to_device, "to_device");
    add(h.to_device_messages, "to_device_messages");
    add(h.account_data, "account_data");
  }
};

// gtest builds a new fixture for each test, so the directory and key are shared within a test and
// not between tests. Calling `open()` a second time therefore opens the same files with the same
// key, which the reopening checks rely on.
class SyncPath : public ::testing::Test {
 protected:
  mx_test::TempDir dir;
  mx::store::StoreKey key = mx::store::random_store_key();
  std::shared_ptr<mx::store::Stores> open() { return mx::store::Stores::open(dir.path(), key).value(); }
};

}  // namespace

// Each answer goes through parsing, application and dispatch, with one set of stores and one set
// of handlers for the whole list. Later cases build on earlier ones: the reaction in `s12` points
// at `$ok1` from `s1`, and `s9` and `s15` look for the `m.direct` data that `s1` brought.
// Reordering the cases can break them.
TEST_F(SyncPath, HostileAnswersAreRefusedOrTrimmedAtTheDoorAndAGoodOneStillApplies) {
  // A complete state event. The `s7` case derives broken copies from it and puts this one after
  // them, to show that they do not stop it from being stored.
  const json topic{{"type", "m.room.topic"}, {"state_key", ""}, {"event_id", "$topic"}, {"sender", "@a:s"}, {"content", {{"topic", "t"}}}};
  // The relation itself is well formed and only `key` has a wrong type, so the reaction is still
  // expected among the events related to `$ok1`.
  const json reaction{{"type", "m.reaction"}, {"event_id", "$react"}, {"sender", "@b:s"},
                      {"content", {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", "$ok1"}, {"key", 5}}}}}};
  // Names `$odd` with a string, so it takes effect. The copies made from it in `s13` carry a
  // number, or no top-level `redacts` and an array inside the content, and so name no event.
  const json redaction{{"type", "m.room.redaction"}, {"event_id", "$red"}, {"sender", "@a:s"}, {"redacts", "$odd"}, {"content", json::object()}};
  // The first two entries contain no user, so there is nothing to store. The last two name `@u:s`
  // and `@v:s` and have only their details wrong, and each still counts as a receipt: two in
  // total.
  const json receipts{{"$ok1", "x"},
                      {"$ok2", {{"m.read", 5}}},
                      {"$ok3", {{"m.read", {{"@u:s", "x"}}}}},
                      {"$dup2", {{"m.read", {{"@v:s", {{"ts", "yesterday"}, {"thread_id", 5}}}}}}}};
  // Typing and receipt events occur in no other case, so the closing check that those handlers
  // were reached depends on this list. The mixed `user_ids` holds one usable id, `@b:s`, beside a
  // number, and the fourth entry has a good list but no type.
  const json ephemeral = json::array({json{{"type", "m.typing"}, {"content", "x"}},
                                      json{{"type", "m.typing"}, {"content", {{"user_ids", "x"}}}},
                                      json{{"type", "m.typing"}, {"content", {{"user_ids", {5, "@b:s"}}}}},
                                      json{{"content", {{"user_ids", {"@c:s"}}}}},
                                      json{{"type", "m.receipt"}, {"content", "x"}},
                                      json{{"type", "m.receipt"}, {"content", receipts}}});
  // The four refused answers stand first, before anything has been applied. The rest are expected
  // to apply even if nothing in them is usable: `s-257` keeps no event, yet its token is stored.
  // Each accepted answer has its own `next_batch`, so a token that failed to advance would show.
  const std::vector<Case> cases = {
      {"not JSON", R"({"next_batch": )", "not valid JSON", {}},
      {"no object", "[1, 2]", "no next_batch", {}},
      {"numeric next_batch", R"({"next_batch": 5})", "no next_batch", {}},
      {"100,000 levels deep", R"({"next_batch":"x","a":)" + std::string(100000, '[') + std::string(100000, ']') + "}",
       "the sync answer nests deeper than 256 levels", {}},
      {"an event one level past the limit is left out", nested_answer("s-257", 257), "", {}},
      {"at the limit", nested_answer("s-256", 256), "", {"$deep256"}},
      {"deep state, account data and to-device events are left out, the rest applies",
       R"({"next_batch":"s-deep-sections","to_device":{"events":[{"type":"m.x","sender":"@a:s","content":{"n":)" +
           std::string(300, '[') + std::string(300, ']') + R"(}}]},"account_data":{"events":[{"type":"m.y","content":)" +
           std::string(300, '[') + std::string(300, ']') + R"(}]},"rooms":{"join":{"!r:s":{"state":{"events":[{"type":"m.room.topic",)" +
           R"("state_key":"","event_id":"$deep-state","sender":"@a:s","content":{"n":)" + std::string(300, '[') +
           std::string(300, ']') + R"(}}]},"timeline":{"events":[)" + path_message("$after-deep").dump() + "]}}}}}",
       "", {"$after-deep"}},
      {"good first events and global account data",
       answer("s1", timeline({path_message("$ok1"), path_message("$ok2")}),
              {{"account_data", {{"events", {{{"type", "m.direct"}, {"content", {{"@b:s", {"!r:s"}}}}}}}}}}),
       "", {"$ok1", "$ok2"}},
      {"wrong types for rooms", R"({"next_batch":"s2","rooms":[]})", "", {}},
      {"wrong types for join and its room",
       R"({"next_batch":"s3","rooms":{"join":{"!r:s":5,"!q:s":{"timeline":"x","state":{"events":{}},"ephemeral":[],"account_data":5}}}})", "", {}},
      {"events that are no objects", answer("s4", timeline({5, "x", nullptr, json::array()})), "", {}},
      {"timeline events without string ids, types and senders",
       answer("s5", json{{"timeline",
                          {{"events", {with(path_message("$n1"), {{"event_id", 5}}), with(path_message("$n2"), {{"event_id", nullptr}}),
                                       with(path_message("$n3"), {{"type", 7}}), with(path_message("$n4"), {{"sender", {{"a", 1}}}}),
                                       with(path_message("$n5"), {{"sender", nullptr}}), with(path_message("$n6"), {{"state_key", 5}}),
                                       path_message("$ok3")}},
                           {"limited", "yes"},
                           {"prev_batch", 7}}}}),
       "", {"$ok3"}},
      {"a numeric duplicate of the event id",
       R"({"next_batch":"s6","rooms":{"join":{"!r:s":{"timeline":{"events":[)"
       R"({"type":"m.room.message","event_id":"$dup","sender":"@a:s","content":{},"event_id":5},)"
       R"({"type":"m.room.message","event_id":5,"sender":"@a:s","content":{},"event_id":"$dup2"}]}}}}})",
       "", {"$dup2"}},
      {"state events without the fields of state",
       answer("s7", json{{"state", {{"events", {with(topic, {{"state_key", nullptr}, {"type", "m.room.name"}}),
                                                with(topic, {{"event_id", 9}, {"type", "m.room.avatar"}}),
                                                with(topic, {{"type", json::array()}}), topic}}}}}),
       "", {},
       [](mx::store::Stores& s) {
         // The good topic came last in its list. The broken copies with a readable type were given
         // other types, so that storing one by mistake would show under `m.room.name` or
         // `m.room.avatar` and not be hidden behind the good topic.
         EXPECT_TRUE(s.state->state_event(room, "m.room.topic", "").value());
         EXPECT_FALSE(s.state->state_event(room, "m.room.name", "").value());
         EXPECT_FALSE(s.state->state_event(room, "m.room.avatar", "").value());
       }},
      {"ephemeral events of wrong shapes", answer("s8", json{{"ephemeral", {{"events", ephemeral}}}}),
       "", {},
       [](mx::store::Stores& s) {
         auto receipts = s.state->receipts(room).value();
         EXPECT_EQ(receipts.size(), 2u);  // @u:s on $ok3 and @v:s on $dup2, without time or thread
       }},
      {"account data, presence and to-device events without their fields",
       answer("s9", json{{"account_data", {{"events", {{{"type", 5}}, {{"content", json::object()}}, {{"type", "m.tag"}, {"content", "x"}}}}}}},
              {{"account_data", {{"events", {{{"type", json::object()}, {"content", json::object()}}}}}},
               {"presence", {{"events", {{{"sender", "@b:s"}}, {{"type", "m.presence"}, {"sender", "@b:s"}, {"content", "x"}}}}}},
               {"to_device", {{"events", {{{"type", "m.dummy"}}, {{"type", "m.dummy"}, {"sender", "@b:s"}, {"content", 5}}}}}},
               {"device_lists", {{"changed", "x"}, {"left", {5}}}},
               {"device_one_time_keys_count", {{"signed_curve25519", "50"}}},
               {"device_unused_fallback_key_types", "x"}}),
       "", {},
       [](mx::store::Stores& s) {
         // The tag's content is the string "x" and the entry is stored all the same. Only the
         // entries without a string type, or without content, are passed over.
         EXPECT_TRUE(s.state->account_data(room, "m.tag").value());
         // Came with `s1`. The malformed global entry in this answer must not have displaced it.
         EXPECT_TRUE(s.state->account_data("", "m.direct").value());
       }},
      {"counts and summary of wrong types",
       answer("s10", json{{"unread_notifications", {{"notification_count", "2"}, {"highlight_count", 1.5}}},
                          {"summary", {{"m.joined_member_count", "7"}, {"m.invited_member_count", 1}, {"m.heroes", {5, "@b:s"}}}}}),
       "", {},
       [](mx::store::Stores& s) {
         auto r = s.state->room(room).value();
         // The checks below dereference `r`, so the test has to stop here if the room is not
         // stored.
         ASSERT_TRUE(r);
         // The count arrived as the string "2", which is not converted to a number.
         EXPECT_EQ(r->notification_count, 0);
         // The summary is trimmed member by member: the joined count "7" is dropped as a string,
         // the invited count 1 stays, and the heroes `[5, "@b:s"]` shrink to `["@b:s"]`.
         EXPECT_EQ(r->summary, (json{{"m.invited_member_count", 1}, {"m.heroes", {"@b:s"}}}));
       }},
      {"a summary that is no object", answer("s11", json{{"summary", "x"}}), "", {}},
      {"relations of wrong types",
       answer("s12", timeline({with(path_message("$rel1"), {{"content", {{"m.relates_to", "x"}}}}),
                               with(path_message("$rel2"), {{"content", {{"m.relates_to", {{"rel_type", 5}, {"event_id", json::array()}}}}}}),
                               with(path_message("$rel3"), {{"content", {{"m.relates_to", {{"m.in_reply_to", "x"}}}}}}), reaction})),
       "", {"$rel1", "$rel2", "$rel3", "$react"},
       [](mx::store::Stores& s) {
         // An empty relation type finds the `m.annotation` reaction, so it does not restrict the
         // search. `$rel1` to `$rel3` are stored as events but relate to nothing.
         EXPECT_EQ(path_ids(s.event_cache->related_events(room, "$ok1", "").value()), std::vector<std::string>{"$react"});
       }},
      {"redactions of wrong shapes",
       answer("s13", timeline({with(path_message("$odd"), {{"content", "x"}}), with(redaction, {{"event_id", "$red1"}, {"redacts", 5}}),
                               with(redaction, {{"event_id", "$red2"}, {"redacts", nullptr}, {"content", {{"redacts", {1}}}}}),
                               redaction})),
       "", {"$odd", "$red1", "$red2", "$red"},
       [](mx::store::Stores& s) {
         // `$odd` was stored with the string "x" as its content, and `$red` later in the same
         // answer redacts it. The event stays in the cache with its content emptied to an object,
         // so even content of a wrong type is redacted.
         auto odd = s.event_cache->event(room, "$odd").value();
         ASSERT_TRUE(odd);
         EXPECT_EQ(odd->raw["content"], json::object());
       }},
      {"invited, knocked and left rooms of wrong shapes",
       R"({"next_batch":"s14","rooms":{"invite":{"!i:s":{"invite_state":{"events":[)"
       R"({"type":"m.room.member","state_key":"@me:s","sender":"@b:s","content":{"membership":"invite"}},)"
       R"({"type":"m.room.name","state_key":"","content":{"name":"no sender"}},)"
       R"({"type":"m.room.topic","state_key":5,"sender":"@b:s"}]}},"!j:s":"x","!k:s":{"invite_state":"x"}},)"
       R"("knock":{"!n:s":{"knock_state":{"events":[5]}}},)"
       R"("leave":{"!l:s":{"timeline":{"events":[{"type":"m.room.member","event_id":"$lm","sender":"@me:s","state_key":"@me:s","content":"x"},)"
       R"({"type":"m.room.message","event_id":[],"sender":"@me:s"}],"limited":{}},"state":[]}}}})",
       "", {"$lm"},
       [](mx::store::Stores& s) {
         // Of the three events in the invite, the member event is whole, the name has no sender
         // and the topic has a numeric state key, which leaves one.
         EXPECT_EQ(s.state->stripped_state("!i:s").value().size(), 1u);
         // The wrong types for `state` and `limited` do not keep the room from being marked as
         // left.
         EXPECT_EQ(s.state->room("!l:s").value()->membership, mx::store::Membership::leave);
       }},
      {"rooms keyed by no room id",
       R"({"next_batch":"s15","rooms":{"join":{"":{"account_data":{"events":[{"type":"m.direct","content":{"@evil:s":["!x:s"]}}]}},)"
       R"("not a room":{"timeline":{"events":[{"type":"m.room.message","event_id":"$far","sender":"@a:s"}]}}}}})",
       "", {},
       [](mx::store::Stores& s) {
         // Global account data is filed under an empty room id. A joined room keyed by "" would
         // thus write over the user's own `m.direct` if it were let through, so the list from `s1`
         // must still be there without the entry for `@evil:s`.
         auto direct = s.state->account_data("", "m.direct").value();
         ASSERT_TRUE(direct);
         EXPECT_FALSE(direct->dump().contains("@evil:s"));
         EXPECT_FALSE(s.state->room("not a room").value());
       }},
  };

  auto stores = open();
  Handlers handlers;
  // Collects the ids expected in `room` over all the answers, to be compared with the cache once
  // the stores are reopened.
  std::vector<std::string> kept;
  // The token of the last accepted answer, empty until there is one.
  std::string token;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    handlers.timeline.clear();
    auto parsed = mx::api::parse_sync_response_text(c.body);
    if (!c.refused.empty()) {
      ASSERT_FALSE(parsed);
      // All refusals share one kind, whether the text is no JSON, has no usable `next_batch` or
      // nests too deep. Only the message tells them apart.
      EXPECT_EQ(parsed.error().kind, mx::ErrorKind::parse);
      EXPECT_NE(parsed.error().message.find(c.refused), std::string::npos) << parsed.error().message;
      // A refused answer must leave the sync position alone, or the events it stood for would be
      // skipped by the next sync. `value_or` covers a store that has no token yet.
      EXPECT_EQ(stores->state->sync_token().value().value_or(""), token);
      continue;
    }
    ASSERT_TRUE(parsed) << parsed.error().text();
    // Copied now, because `*parsed` is moved from in the next statement.
    token = parsed->next_batch;
    // `@me:s` is the user these answers are for. The member events of the invited and left rooms
    // in `s14` carry the same id as their state key, so the two must be changed together.
    auto changes = mx::sync::apply_sync_response(*stores, std::move(*parsed), {nullptr, nullptr, "@me:s"});
    ASSERT_TRUE(changes) << changes.error().text();
    EXPECT_EQ(stores->state->sync_token().value(), token);
    // Handlers are called only after the answer was applied, and are given what
    // `apply_sync_response` reported, not the parsed answer.
    mx::sync::dispatch(handlers.h, *changes);
    EXPECT_EQ(handlers.timeline, c.kept);
    for (const auto& id : c.kept) {
      // `$lm` belongs to the left room `!l:s`, while `kept` is compared with the cache of `room`
      // alone. That other room is checked at the end.
      if (id != "$lm") kept.push_back(id);
    }
    if (c.check) c.check(*stores);
  }
  // Every handler call was isolated: each call that threw was followed by the others.
  EXPECT_EQ(handlers.thrown, handlers.reached);
  for (auto kind : {"timeline", "typing", "receipts", "presence", "invite_state", "to_device", "to_device_messages", "account_data"}) {
    // The comparison of the two maps would also hold for a kind that was never called, so each
    // kind has to show at least one call.
    EXPECT_GT(handlers.reached[kind], 0) << kind;
  }

  handlers.timeline.clear();
  // An ordinary answer on the same stores and handlers shows that nothing before it left them in a
  // state that blocks later syncs.
  auto good = mx::api::parse_sync_response_text(answer("s-good", timeline({path_message("$good1"), path_message("$good2", "last")})));
  ASSERT_TRUE(good);
  auto changes = mx::sync::apply_sync_response(*stores, std::move(*good), {nullptr, nullptr, "@me:s"});
  ASSERT_TRUE(changes) << changes.error().text();
  mx::sync::dispatch(handlers.h, *changes);
  EXPECT_EQ(handlers.timeline, (std::vector<std::string>{"$good1", "$good2"}));
  // The order counts here: the cache must list these two after the events of all the cases.
  kept.insert(kept.end(), {"$good1", "$good2"});

  // The old stores are let go before the directory is opened again, so the checks that follow read
  // what reached the files.
  stores.reset();
  stores = open();
  EXPECT_EQ(stores->state->sync_token().value(), "s-good");
  auto cached = stores->event_cache->cached_events(room).value();
  // Compares the whole history in order of arrival, sixteen events from `$deep256` to `$good2`. An
  // event stored without being dispatched would show up here as an extra id.
  EXPECT_EQ(path_ids(cached), kept);
  for (const auto& e : cached) {
    EXPECT_TRUE(mx::json_string_view(e.raw, "type") && mx::json_string_view(e.raw, "sender")) << e.raw.dump();
  }
  // `$good2` was sent with the body "last", so the newest event is readable down to its content.
  EXPECT_EQ(cached.back().event()["content"]["body"], "last");
  // Asks for up to five and gets `$lm` alone, since the other event in that room had an array as
  // its id.
  EXPECT_EQ(stores->event_cache->latest_events("!l:s", 5).value().size(), 1u);
}

// A large answer, whose timeline lists are read on threads of their own beside the rest, reads
// as a small one: every room's events in order, their texts and strings held by the body; a fault
// in any list (the first, the last, one under a key that is no room id) refuses it whole, as does
// a list nesting too deep outside an event, while an event nested too deep is left out alone.
TEST_F(SyncPath, LargeAnswersReadAsSmallOnes) {
  // The 3,600 events must keep each body above the 384 KiB asserted in the loop below. With
  // smaller numbers the assertion fails, so the test cannot drift onto the path for small answers
  // unnoticed.
  constexpr int rooms = 60, per_room = 60;  // about 540 KiB of lists
  // Starting at 100 gives all the ids three digits, so their sorted order, in which nlohmann/json
  // writes object keys, is their numeric order: room 0 is written first and room 59 last. Without
  // it `!room10` would come before `!room9`, and the faults would not lie in the lists their names
  // say.
  auto room_id = [](int r) { return "!room" + std::to_string(100 + r) + ":s"; };
  auto event_id = [](int r, int i) { return "$e" + std::to_string(r) + "_" + std::to_string(i); };
  // The answer's text with `replace` made in it (each pair once, in order) and `extra` rooms added.
  auto large = [&](const std::vector<std::pair<std::string, std::string>>& replace, const std::string& extra = "") {
    json join = json::object();
    for (int r = 0; r < rooms; ++r) {
      std::vector<json> events;
      for (int i = 0; i < per_room; ++i) events.push_back(path_message(event_id(r, i), "message " + std::to_string(i) + " of a large answer's room"));
      join[room_id(r)] = timeline(std::move(events));
    }
    std::string text = json{{"next_batch", "s-large"}, {"rooms", {{"join", join}}}}.dump();
    for (const auto& [from, to] : replace) {
      // Finds the first occurrence only. "message 3 of" occurs in each of the rooms, but only the
      // first room's text is changed.
      const auto at = text.find(from);
      // gtest's `ASSERT_` macros return without a value and cannot be used in a lambda that
      // returns a string, so the check is an `EXPECT_` and the guard below it keeps `replace` from
      // getting an invalid position.
      EXPECT_NE(at, std::string::npos) << from;
      if (at != std::string::npos) text.replace(at, from.size(), to);
    }
    // `"join":{` is 8 characters long, so the added room lands just behind the brace, ahead of the
    // generated ones, and needs the comma after it.
    if (!extra.empty()) text.replace(text.find(R"("join":{)") + 8, 0, extra + ",");
    return text;
  };
  // With its quotes a pattern matches a whole id, and text put behind it lies outside the string:
  // `"$e0_0"x` is invalid JSON, where an x inside the quotes would only be another id.
  auto quoted = [](const std::string& s) { return "\"" + s + "\""; };
  // 260 arrays pass the limit of 256 by themselves, so the content is too deep wherever it is
  // placed.
  const std::string deep_content = std::string(260, '[') + std::string(260, ']');
  // `middle_id` lies in a list that is neither first nor last. In the case that uses it, the
  // replacement closes that event early, puts the deep arrays into the list as an element of their
  // own, and opens a new event that takes over the remaining members.
  const std::string first_id = quoted(event_id(0, 0)), last_id = quoted(event_id(rooms - 1, per_room - 1)), middle_id = quoted(event_id(30, 7));
  struct LargeCase {
    const char* name;
    std::string body;
    std::string refused;  // part of the error text; empty: the answer is read
  };
  // Deep arrays appear twice with different outcomes. Inside an event they cost only that event,
  // but as a bare list element there is no event to leave out, and the answer is refused.
  const std::vector<LargeCase> cases = {
      {"as generated", large({}), ""},
      {"escapes in the last room's ids and bodies", large({{last_id, R"("$e59_\u0035\u0039")"}, {"message 3 of", R"(m\u00e9ssage \"3\" of)"}}), ""},
      {"a fault in the first room's list", large({{first_id, first_id + "x"}}), "not valid JSON"},
      {"a fault in the last room's list", large({{last_id, last_id + ",,"}}), "not valid JSON"},
      {"a fault in a list under a key that is no room id",
       large({}, R"("no room id":{"timeline":{"events":[{"type":"m.room.message","event_id":"$x","sender":"@a:s",}]}})"), "not valid JSON"},
      {"a list nesting too deep outside an event", large({{middle_id, middle_id + R"(,"content":{}},)" + deep_content + R"(,{"event_id":"$after")"}}),
       "nests deeper than 256 levels"},
      {"an event nesting too deep is left out", large({{R"("body":"message 7 )", R"("deep":)" + deep_content + R"(,"body":"message 7 )"}}), ""},
      {"no next_batch", large({{R"("next_batch":"s-large")", R"("next_batc":"s-large")"}}), "no next_batch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(c.body.size(), 384u * 1024);  // past the size whose lists are read on threads
    auto parsed = mx::api::parse_sync_response_text(c.body);
    if (!c.refused.empty()) {
      ASSERT_FALSE(parsed);
      EXPECT_NE(parsed.error().text().find(c.refused), std::string::npos) << parsed.error().text();
      continue;
    }
    ASSERT_TRUE(parsed) << parsed.error().text();
    ASSERT_EQ(parsed->join.size(), std::size_t(rooms));
    for (int r = 0; r < rooms; ++r) {
      SCOPED_TRACE(room_id(r));
      const auto& events = parsed->join.at(room_id(r)).timeline.events;
      std::vector<std::string> got, expected;
      for (const auto& e : events) {
        // The views must point into memory that `parsed->body` owns. A view into a buffer
        // belonging to a reading thread would dangle once that thread is done.
        EXPECT_TRUE(held_by(e.text, *parsed->body) && held_by(e.event_id, *parsed->body) && held_by(e.type, *parsed->body));
        // Parsing the event's own text again must give the id the list reader found, also where
        // the id was written with escapes.
        EXPECT_EQ(mx::api::parse_received_event(e)["event_id"], std::string(e.event_id));
        got.emplace_back(e.event_id);
      }
      for (int i = 0; i < per_room; ++i) expected.push_back(event_id(r, i));
      if (std::string(c.name).starts_with("escapes") && r == rooms - 1) expected.back() = "$e59_59";
      // Only the first room's eighth event was given the deep content.
      if (std::string(c.name).starts_with("an event nesting") && r == 0) expected.erase(expected.begin() + 7);
      EXPECT_EQ(got, expected);
    }
  }
}

// Timeline events are stored as the text they came as and handed to handlers parsed from it:
// whatever the text's form (spacing, escapes, large numbers, repeated keys, keys written with
// escapes on the way to the events), what is stored and what handlers see is what nlohmann/json
// makes of that text; an answer with any invalid part is refused whole.
TEST_F(SyncPath, EventsKeepTheirTextAndReadAsNlohmannReadsIt) {
  // `room_key` is put into the JSON as written, so a case can spell `timeline` with an escape and
  // check that keys are compared after decoding.
  auto in_timeline = [](const std::string& next, const std::string& events, const std::string& room_key = "timeline") {
    return R"({"next_batch":")" + next + R"(","rooms":{"join":{"!r:s":{")" + room_key + R"(":{"events":[)" + events + "]}}}}}";
  };
  const std::string spaced = " {\n \"sender\" : \"@a:s\" ,\t\"type\":\"m.room.message\",\r\n \"event_id\":\"$w1\", \"content\":{ \"body\" : \"x\" } } ";
  const std::string escaped = R"({"type":"m.room.message","event_id":"$u\u0031","sender":"@a:s","content":{"body":"\u00e9\ud83d\ude00\n\t\"\\\/"}})";
  // The integers sit at the edges of 64 bits: 18446744073709551615 is the largest unsigned value
  // and 18446744073709551616 one past it, while -9223372036854775808 is the smallest signed one.
  const std::string numbers = R"({"type":"m.room.message","event_id":"$n1","sender":"@a:s","origin_server_ts":1700000000000,)"
                              R"("content":{"big":18446744073709551616,"neg":-9223372036854775808,"max":18446744073709551615,"f":1.5e300,"z":-0,"e":1E2,"t":[true,false,null]}})";
  // nlohmann/json keeps the last of repeated keys, so the body is "second" and the relation in the
  // first content must count for nothing, although its text is stored.
  const std::string repeated = R"({"type":"m.room.message","event_id":"$d1","sender":"@a:s",)"
                               R"("content":{"body":"first","m.relates_to":{"rel_type":"m.annotation","event_id":"$w1","key":"a"}},"content":{"body":"second"}})";
  const std::string relation = R"({"type":"m.reaction","event_id":"$r1","sender":"@a:s","content":{"m.relates_to":{"rel_type":"m.annotation","event_id":"$w1","key":"b"}}})";
  // Decoded, the keys are `type`, `event_id` and `sender`. A reader comparing the raw bytes would
  // find none of the three and drop the event.
  const std::string escaped_keys = R"({"typ\u0065":"m.room.message","event_\u0069d":"$k2","s\u0065nder":"@a:s","content":{"body":"x"}})";
  const std::string escaped_id = R"({"type":"m.room.message","event_id":"$v\u0031","sender":"@a:s","content":{"body":"a"}})";
  // A scanner that counted brackets without following strings would end the event early at the
  // `]}` in the body. The even run of backslashes closing `x` checks that the quote after it is
  // taken as the end of the string.
  const std::string in_strings = R"({"type":"m.room.message","event_id":"$s1","sender":"@a:s","content":{"body":"]}[{\"\\","x":"\\\\","y":"\u005d"}})";
  // The low value is one below the smallest signed 64-bit integer. Neither number fits an integer
  // type, so each must come out as whatever nlohmann/json makes of it.
  const std::string past_64_bits = R"({"type":"m.room.message","event_id":"$n2","sender":"@a:s","content":{"low":-9223372036854775809,"huge":123456789012345678901234567890}})";
  auto with_content = [](const std::string& id, const std::string& content) {
    return R"({"type":"m.room.message","event_id":")" + id + R"(","sender":"@a:s","content":)" + content + "}";
  };
  // Like `in_timeline`, but with the key of the event list open to change and not that of the
  // timeline.
  auto under_key = [](const std::string& next, const std::string& key, const std::string& events) {
    return R"({"next_batch":")" + next + R"(","rooms":{"join":{"!r:s":{"timeline":{")" + key + R"(":[)" + events + "]}}}}}";
  };
  struct Case {
    const char* name;
    std::string body;
    std::string refused;                     // part of the error text; empty: applies
    std::vector<std::pair<std::string, std::string>> kept;  // event id, the text it came as
  };
  // The answers that apply come first, `t1` to `t6`, and the refused ones follow, which the token
  // check after the loop needs. The bare element in `t5f` reaches 6 + 250 = 256 levels and is
  // ignored, while the 306 levels in `t20` refuse the answer. In `t19` the deep event lies in a
  // list whose key has an escape, and there the whole answer is refused and not just the event.
  const std::vector<Case> cases = {
      {"spacing and key order", in_timeline("t1", spaced), "", {{"$w1", spaced}}},
      {"escapes in ids and content", in_timeline("t2", escaped), "", {{"$u1", escaped}}},
      {"numbers of every size", in_timeline("t3", numbers), "", {{"$n1", numbers}}},
      {"repeated keys count with their last value", in_timeline("t4", repeated + "," + relation), "", {{"$d1", repeated}, {"$r1", relation}}},
      {"a key with escapes on the way to the events", in_timeline("t5", path_message("$k1").dump(), "time\\u006cine"), "", {{"$k1", path_message("$k1").dump()}}},
      {"keys with escapes inside an event", in_timeline("t5a", escaped_keys), "", {{"$k2", escaped_keys}}},
      {"a list under a key with escapes, read where it lies", under_key("t5b", "ev\\u0065nts", escaped_id + "," + path_message("$v2").dump()), "",
       {{"$v1", escaped_id}, {"$v2", path_message("$v2").dump()}}},
      {"brackets, quotes and backslashes inside strings", in_timeline("t5c", in_strings), "", {{"$s1", in_strings}}},
      {"integers past 64 bits", in_timeline("t5d", past_64_bits), "", {{"$n2", past_64_bits}}},
      {"the last of repeated timelines and lists",
       R"({"next_batch":"t5e","rooms":{"join":{"!r:s":{"timeline":{"events":[)" + path_message("$l1").dump() + R"(]},"timeline":{"events":[)" +
           path_message("$l2").dump() + R"(],"events":[)" + path_message("$l3").dump() + "]}}}}}",
       "", {{"$l3", path_message("$l3").dump()}}},
      {"a list's element nested at the bound", in_timeline("t5f", std::string(250, '[') + std::string(250, ']') + "," + path_message("$a1").dump()), "",
       {{"$a1", path_message("$a1").dump()}}},
      {"a byte order mark", "\xEF\xBB\xBF" + in_timeline("t6", path_message("$b1").dump()), "", {{"$b1", path_message("$b1").dump()}}},
      {"an invalid value inside an event", in_timeline("t7", R"({"type":"m.room.message","event_id":"$x1","sender":"@a:s","content":{"a":tru}})"),
       "not valid JSON", {}},
      {"a lone surrogate inside an event", in_timeline("t8", R"({"type":"m.room.message","event_id":"$x2","sender":"@a:s","content":{"a":"\ud800"}})"),
       "not valid JSON", {}},
      {"an invalid value outside the rooms", R"({"next_batch":"t9","x":[1,],"rooms":{}})", "not valid JSON", {}},
      {"an invalid event in a room that is left out",
       R"({"next_batch":"t10","rooms":{"join":{"no room":{"timeline":{"events":[{"type":"m.room.message","event_id":"$x3","content":{"a":01}}]}}}}})",
       "not valid JSON", {}},
      {"an event cut short", R"({"next_batch":"t11","rooms":{"join":{"!r:s":{"timeline":{"events":[{"type":"m.room.message","event_id":"$x4")",
       "not valid JSON", {}},
      {"content after the answer", in_timeline("t12", path_message("$x5").dump()) + " {}", "not valid JSON", {}},
      {"a number out of range", in_timeline("t13", with_content("$x6", R"({"a":1e400})")), "not valid JSON", {}},
      {"a control character in a string", in_timeline("t14", with_content("$x7", "{\"a\":\"a\x01" "b\"}")), "not valid JSON", {}},
      {"an invalid escape", in_timeline("t15", with_content("$x8", R"({"a":"\x41"})")), "not valid JSON", {}},
      {"a list with a bracket too many", in_timeline("t16", path_message("$x9").dump() + "]"), "not valid JSON", {}},
      {"an answer cut short inside a string of a list",
       R"({"next_batch":"t17","rooms":{"join":{"!r:s":{"timeline":{"events":[{"type":"m.room.message","event_id":"$x10","content":{"body":"unfin)",
       "not valid JSON", {}},
      {"an answer cut short after a list", R"({"next_batch":"t18","rooms":{"join":{"!r:s":{"timeline":{"events":[]})", "not valid JSON", {}},
      {"an event nested past the bound in a list under a key with escapes",
       under_key("t19", "ev\\u0065nts", with_content("$x11", std::string(300, '[') + std::string(300, ']'))), "nests deeper than 256", {}},
      {"a list's element nested past the bound that is no event", in_timeline("t20", std::string(300, '[') + std::string(300, ']')),
       "nests deeper than 256", {}},
  };

  auto stores = open();
  Handlers handlers;
  std::vector<std::pair<std::string, json>> expected;  // every kept event as nlohmann reads its text
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    handlers.timeline.clear();
    std::vector<json> seen;
    // Captures `seen`, which lives for one round of the loop, so it must be popped again on both
    // ways out of the round. Left in the list, it would write to a dead vector at the next
    // dispatch.
    handlers.h.timeline.push_back([&](const std::string&, const mx::TimelineEvent& e) { seen.push_back(e.raw); });
    auto parsed = mx::api::parse_sync_response_text(c.body);
    if (!c.refused.empty()) {
      ASSERT_FALSE(parsed);
      EXPECT_NE(parsed.error().message.find(c.refused), std::string::npos) << parsed.error().message;
      handlers.h.timeline.pop_back();
      continue;
    }
    ASSERT_TRUE(parsed) << parsed.error().text();
    for (const auto& [id, joined] : parsed->join) {
      for (const auto& e : joined.timeline.events) {
        EXPECT_TRUE(held_by(e.text, *parsed->body) && held_by(e.event_id, *parsed->body) && held_by(e.type, *parsed->body)) << e.event_id;
      }
    }
    auto changes = mx::sync::apply_sync_response(*stores, std::move(*parsed), {nullptr, nullptr, "@me:s"});
    ASSERT_TRUE(changes) << changes.error().text();
    mx::sync::dispatch(handlers.h, *changes);
    handlers.h.timeline.pop_back();
    std::vector<json> wanted;
    // The wanted value is made from the event's own text by nlohmann/json, so repeated keys,
    // escapes and number edges are judged by that library and not by values written out here.
    for (const auto& [id, text] : c.kept) {
      wanted.push_back(json::parse(text));
      expected.emplace_back(id, wanted.back());
    }
    EXPECT_EQ(seen, wanted);
  }
  // All cases after `t6` are refused, so any other value would mean that a refused answer had
  // moved the token.
  EXPECT_EQ(stores->state->sync_token().value(), "t6");

  stores.reset();
  stores = open();
  for (const auto& [id, event] : expected) {
    auto stored = stores->event_cache->event(room, id).value();
    ASSERT_TRUE(stored) << id;
    EXPECT_EQ(stored->raw, event) << id;
  }
  // The first "content" with its relation was replaced by the second: only the reaction relates.
  EXPECT_EQ(path_ids(stores->event_cache->related_events(room, "$w1", "m.annotation").value()), std::vector<std::string>{"$r1"});
}

// Events larger than an event may be (65,536 bytes) are left out of a sync answer and of a history
// page, the rest of each kept; the size counts the event as a homeserver holds it, so that an event
// within it stays whatever its text came as: with a large "unsigned" part (a bundled thread
// reply), spaced out, or with every character escaped.
TEST_F(SyncPath, EventsLargerThanAnEventMayBeAreLeftOutAndOthersWithinItKept) {
  // With its other fields, an event around this body stays below 65,536 bytes, while 70,000 bytes
  // pass that by the body alone.
  const std::string fits(60000, 'a');
  const std::string too_large(70000, 'a');
  // Each é takes six characters as an escape and two bytes in UTF-8, so the event is over the
  // limit by its text and well within it by its value.
  std::string escaped;
  for (int i = 0; i < 12000; ++i) escaped += "\\u00e9";  // 72,000 bytes as written, 24,000 as held
  // About 120,000 bytes of text, half of them in `unsigned`. The event counts as small enough only
  // if that part is not counted.
  const json big_unsigned = with(path_message("$u1", fits), {{"unsigned", {{"m.relations", {{"m.thread", {{"latest_event", path_message("$x", fits)}}}}}}}});
  // The 20,000 spaces lift the text above 80,000 bytes, while the event without them is little
  // more than its 60,000-byte body.
  const std::string spaced = "{ \"type\" : \"m.room.message\" ,\n \"event_id\" : \"$p1\" , \"sender\" : \"@a:s\" , \"content\" : { \"body\" : \"" + fits +
                             "\" " + std::string(20000, ' ') + "} }";
  const std::string escaped_event = R"({"type":"m.room.message","event_id":"$e1","sender":"@a:s","content":{"body":")" + escaped + R"("}})";
  auto state_event = [](const std::string& id, const std::string& body) {
    return json{{"type", "m.room.topic"}, {"state_key", ""}, {"event_id", id}, {"sender", "@a:s"}, {"content", {{"topic", body}}}};
  };
  // Ordinary events stand before and after the large ones in the timeline, so that leaving one out
  // can be seen not to disturb its neighbours.
  const std::string body = R"({"next_batch":"big1","rooms":{"join":{"!r:s":{"state":{"events":[)" + state_event("$s1", too_large).dump() + "," +
                           state_event("$s2", fits).dump() + R"(]},"timeline":{"events":[)" + path_message("$m1", "before").dump() + "," +
                           path_message("$big", too_large).dump() + "," + big_unsigned.dump() + "," + spaced + "," + escaped_event + "," +
                           path_message("$m2", "after").dump() + "]}}}}}";
  auto parsed = mx::api::parse_sync_response_text(body);
  ASSERT_TRUE(parsed) << parsed.error().text();
  const auto& joined = parsed->join.at(room);
  std::vector<std::string> timeline, state;
  for (const auto& e : joined.timeline.events) timeline.emplace_back(e.event_id);
  // Both topics share type and state key, so the check is made on the parsed list. In a store,
  // `$s2` could simply have replaced `$s1`.
  for (const auto& e : joined.state) state.push_back(mx::json_string(e.event, "event_id"));
  EXPECT_EQ(timeline, (std::vector<std::string>{"$m1", "$u1", "$p1", "$e1", "$m2"}));
  EXPECT_EQ(state, std::vector<std::string>{"$s2"});

  // A history page is handed over as a parsed value, so its events are measured without a text of
  // their own. `big_unsigned` must pass here as it did in the sync answer.
  json page{{"chunk", {path_message("$m3", "older"), path_message("$big2", too_large), big_unsigned, path_message("$m4", "oldest")}},
            {"state", {state_event("$s3", too_large)}}, {"start", "a"}, {"end", "b"}};
  const auto history = mx::api::parse_messages(std::move(page));
  std::vector<std::string> chunk;
  for (const auto& e : history.chunk) chunk.push_back(mx::json_string(e, "event_id"));
  EXPECT_EQ(chunk, (std::vector<std::string>{"$m3", "$u1", "$m4"}));
  EXPECT_TRUE(history.state.empty());
}

#if __has_include("test_homeserver.h")
#include "mx/client/client.h"
#include "test_homeserver.h"

// Members send content of every odd shape the homeserver relays; the client's syncs over
// real HTTP apply it beside handlers that throw, and its stores reopen with it readable. Content
// nested past the limit makes the answer that carries it fail with a clear error, storing nothing.
// State-section events are stored as the text they came as, and what a reader gets back is that
// text parsed; one nested past the bound is left out, and the others are kept.
TEST_F(SyncPath, StateEventsAreStoredAsTheirTextAndReadAsNlohmannReadsIt) {
  // Begins and ends with a space, which lies between list elements and is not part of the event.
  const std::string spaced = " {\n \"sender\" : \"@a:s\" ,\t\"type\":\"m.room.topic\",\r\n \"state_key\":\"\", \"event_id\":\"$t1\", \"content\":{ \"topic\" : \"x\" } } ";
  const std::string escaped = R"({"type":"m.room.name","state_key":"","event_id":"$n1","sender":"@a:s","content":{"name":"\u00e9\ud83d\ude00\n\"\\\/"}})";
  const std::string numbers = R"({"type":"m.room.power_levels","state_key":"","event_id":"$p1","sender":"@a:s",)"
                              R"("content":{"users":{"@a:s":100},"big":18446744073709551616,"low":-9223372036854775809,"f":1.5e300,"z":-0}})";
  const std::string repeated = R"({"type":"m.room.member","state_key":"@b:s","event_id":"$m1","sender":"@b:s",)"
                               R"("content":{"membership":"invite"},"content":{"membership":"join","displayname":"B"}})";
  // The content has an `events` list of its own, so a reader looking for the section's list must
  // not stop at this inner one. The 300 arrays inside it take the event past the bound.
  const std::string nested = R"({"type":"x.list","state_key":"","event_id":"$e1","sender":"@a:s","content":{"events":[)";
  const std::string deep = nested + std::string(300, '[') + std::string(300, ']') + "]}}";
  const std::string body = R"({"next_batch":"st1","rooms":{"join":{"!r:s":{"state":{"events":[)" + spaced + "," + escaped + "," + numbers + "," +
                           repeated + "," + deep + "]}}}}}";
  struct Kept {
    std::string type, key, text;
  };
  // Cuts one character from each end, since the text of an event runs from its opening to its
  // closing brace. The spacing between the braces must remain.
  const std::vector<Kept> kept = {{"m.room.topic", "", spaced.substr(1, spaced.size() - 2)},
                                  {"m.room.name", "", escaped},
                                  {"m.room.power_levels", "", numbers},
                                  {"m.room.member", "@b:s", repeated}};

  auto parsed = mx::api::parse_sync_response_text(body);
  ASSERT_TRUE(parsed) << parsed.error().text();
  const auto& state = parsed->join.at(room).state;
  // Four of the five events remain. The loop below indexes `state` by `kept`, so the sizes have to
  // agree before it starts.
  ASSERT_EQ(state.size(), kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    // Compares the text byte for byte, which parsing alone would not show: escapes, spacing and
    // repeated keys must all still be there.
    EXPECT_EQ(state[i].text, kept[i].text);
    EXPECT_EQ(state[i].event, json::parse(kept[i].text)) << kept[i].type;
  }
  auto stores = open();
  std::vector<std::string> members;
  auto changes = mx::sync::apply_sync_response(*stores, std::move(*parsed), {nullptr, nullptr, "@me:s"});
  ASSERT_TRUE(changes) << changes.error().text();
  for (const auto& [r, user] : changes->member_changes) members.push_back(user);
  // The member event has two contents and the last one says "join". It is the only member event,
  // so one change is reported.
  EXPECT_EQ(members, std::vector<std::string>{"@b:s"});
  stores.reset();
  stores = open();
  // Read after reopening, so these values come from the stored text and not from the parsed
  // answer.
  for (const auto& k : kept) {
    auto stored = stores->state->state_event(room, k.type, k.key).value();
    ASSERT_TRUE(stored) << k.type;
    EXPECT_EQ(*stored, json::parse(k.text)) << k.type;
  }
  // The deep event left nothing behind under its type and empty state key.
  EXPECT_FALSE(stores->state->state_event(room, "x.list", "").value());
}

// Two users share a room on a test homeserver; Bob and Alice send oddly shaped content and Alice's
// client syncs twice. The first sync takes in the odd events, the second one an event that nests
// too deep with a good one behind it. Then the client is dropped and its stores are opened again
// to see what was kept.
TEST_F(SyncPath, OddContentFromMembersOverTheHomeserver) {
  mx_test::ensure_app();
  tovren::testing::TestHomeserver hs;
  auto alice = hs.register_user("alice", "pw-alice");
  auto bob = hs.register_user("bob", "pw-bob");
  auto room_id = hs.create_room(alice, {{"name", "Lobby"}});
  hs.invite(alice, room_id, bob.user_id);
  hs.join_room(bob, room_id);
  // Starts with one empty array and wraps it `depth` - 1 times. Under an event's content, 200
  // levels make 8 + 200 = 208 in the answer, within the bound, and 300 make 308, past it.
  auto nested = [](int depth) {
    json v = json::array();
    for (int i = 1; i < depth; ++i) v = json::array({std::move(v)});
    return v;
  };
  // The id given by the server is needed twice: for the reaction below and for the query at the
  // end.
  auto target = hs.send_message(alice, room_id, "target");
  hs.send_event(bob, room_id, "m.reaction", {{"m.relates_to", "x"}});
  hs.send_event(bob, room_id, "m.room.message", {{"body", 5}, {"m.relates_to", {{"rel_type", 5}, {"event_id", json::array()}}}});
  // The only one of Bob's relations that names an event by a string id. Its numeric key does not
  // keep it from being found later.
  hs.send_event(bob, room_id, "m.reaction", {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", target}, {"key", 5}}}});
  hs.send_event(bob, room_id, "m.room.message", {{"msgtype", "m.text"}, {"body", "deep"}, {"n", nested(200)}});
  hs.set_state(alice, room_id, "m.room.topic", "", {{"topic", {{"not", "text"}}}});
  hs.send_message(bob, room_id, "after");

  const mx::SyncSettings quick{std::chrono::milliseconds(0), true, false, {}};
  auto client = std::make_unique<mx::Client>(mx::Client::Options{QUrl(QString::fromStdString(hs.base_url())), open(), nullptr, "test", 3});
  client->restore_session(mx::Session{alice.user_id, alice.device_id, alice.access_token, std::nullopt});
  Handlers handlers;
  // Copies the lists, but the callbacks still refer to `handlers`, where the counts are read
  // below.
  client->handlers() = handlers.h;
  auto synced = mx_test::run(client->sync_once(quick));
  ASSERT_TRUE(synced) << synced.error().text();
  EXPECT_EQ(handlers.thrown["timeline"], handlers.reached["timeline"]);
  // Seven events were sent after Bob joined, from "target" to "after". Events from setting up the
  // room may arrive with them, so seven is the least and not the exact number.
  EXPECT_GE(handlers.timeline.size(), 7u);
  auto token = client->stores()->state->sync_token().value();
  ASSERT_TRUE(token);

  // A member's event nested past the limit is left out; the sync goes on and what came after it
  // arrives.
  hs.send_event(bob, room_id, "m.room.message", {{"msgtype", "m.text"}, {"body", "too deep"}, {"n", nested(300)}});
  hs.send_message(bob, room_id, "after the deep one");
  auto past_deep = mx_test::run(client->sync_once(quick));
  ASSERT_TRUE(past_deep) << past_deep.error().text();
  // The token has to advance although an event was dropped. Otherwise each later sync would fetch
  // the same answer again.
  EXPECT_NE(client->stores()->state->sync_token().value(), token);

  // The client was given the stores it uses, so it goes first, before the same directory is opened
  // again.
  client.reset();
  auto stores = open();
  auto cached = stores->event_cache->cached_events(room_id).value();
  std::vector<std::string> bodies;
  for (const auto& e : cached) {
    // The body sent as the number 5 is read as the fallback "?", which marks its place in the
    // list. Reactions and state events are passed over by type.
    if (auto c = mx::json_object(e.raw, "content"); c && e.type() == "m.room.message") bodies.push_back(mx::json_string(*c, "body", "?"));
  }
  // The body "too deep" is absent, and the message sent behind it is there.
  EXPECT_EQ(bodies, (std::vector<std::string>{"target", "?", "deep", "after", "after the deep one"}));
  auto related = stores->event_cache->related_events(room_id, target, "m.annotation").value();
  EXPECT_EQ(related.size(), 1u);
  // The topic's content holds an object where text is usual, and the state event is stored all the
  // same.
  EXPECT_TRUE(stores->state->state_event(room_id, "m.room.topic", "").value());
}
#endif

// The sync's nesting bound holds for every kind of event it reads, not for timeline events alone:
// a state, account-data or to-device event whose deepest bracket lies at the bound is kept, one a
// level past it is left out, and the rest of the answer (a timeline event after it) still reads.
TEST(SyncNestingBound, EventsOfEverySectionAreKeptAtTheBoundAndLeftOutPastIt) {
  // Arrays inside the event's content, so that its deepest bracket lies `depth` levels into the
  // answer; `content_depth` is how deep the content object itself lies.
  auto content = [](int depth, int content_depth) {
    const int arrays = depth - content_depth;
    return R"({"n":)" + std::string(arrays, '[') + std::string(arrays, ']') + "}";
  };
  // Its own nesting is eight levels, far less than the depths tested, so it never determines how
  // deep the answer is.
  auto timeline_after = R"("timeline":{"events":[)" + path_message("$after").dump() + "]}";
  struct Section {
    const char* name;
    // Builds a whole answer with one event in the section, its deepest bracket at the given depth.
    std::function<std::string(int depth)> body;
    // Counts the events the parser kept in that same section.
    std::function<std::size_t(const mx::api::SyncResponse&)> kept;
  };
  const std::vector<Section> sections = {
      // The answer, rooms, join, the room, state, its list, the event, its content: eight levels.
      {"room state",
       [&](int depth) {
         return R"({"next_batch":"b","rooms":{"join":{"!r:s":{"state":{"events":[{"type":"m.room.topic","state_key":"",)"
                R"("event_id":"$s","sender":"@a:s","content":)" +
                content(depth, 8) + "}]}," + timeline_after + "}}}}";
       },
       [](const mx::api::SyncResponse& r) { return r.join.at(room).state.size(); }},
      {"room account data",
       [&](int depth) {
         return R"({"next_batch":"b","rooms":{"join":{"!r:s":{"account_data":{"events":[{"type":"m.tag","content":)" +
                content(depth, 8) + "}]}," + timeline_after + "}}}}";
       },
       [](const mx::api::SyncResponse& r) { return r.join.at(room).account_data.size(); }},
      // The answer, the section, its list, the event, its content: five levels.
      {"account data",
       [&](int depth) {
         return R"({"next_batch":"b","account_data":{"events":[{"type":"m.direct","content":)" + content(depth, 5) +
                R"(}]},"rooms":{"join":{"!r:s":{)" + timeline_after + "}}}}";
       },
       [](const mx::api::SyncResponse& r) { return r.account_data.size(); }},
      {"to-device",
       [&](int depth) {
         return R"({"next_batch":"b","to_device":{"events":[{"type":"m.dummy","sender":"@a:s","content":)" + content(depth, 5) +
                R"(}]},"rooms":{"join":{"!r:s":{)" + timeline_after + "}}}}";
       },
       [](const mx::api::SyncResponse& r) { return r.to_device.size(); }},
  };
  const int bound = static_cast<int>(mx::max_json_nesting);
  for (const Section& s : sections) {
    // One level below the bound, at it and one past it: 255 and 256 keep the event, 257 leaves it
    // out.
    for (const auto& [depth, kept] : {std::pair{bound - 1, 1u}, std::pair{bound, 1u}, std::pair{bound + 1, 0u}}) {
      SCOPED_TRACE(std::string(s.name) + " at " + std::to_string(depth) + " levels");
      const std::string body = s.body(depth);
      // Checks the test's own level arithmetic. If a section's text gained a level and its
      // `content_depth` did not follow, the case would otherwise try another depth than it claims.
      ASSERT_EQ(mx::json_nesting_depth(body, 1000), static_cast<std::size_t>(depth));
      auto parsed = mx::api::parse_sync_response_text(body);
      ASSERT_TRUE(parsed) << parsed.error().text();
      EXPECT_EQ(s.kept(*parsed), kept);
      // The event stands behind the deep section in the text, so finding it shows that reading
      // went on correctly after the part left out.
      ASSERT_EQ(parsed->join.at(room).timeline.events.size(), 1u);
      EXPECT_EQ(parsed->join.at(room).timeline.events[0].event_id, "$after");
    }
  }
}
