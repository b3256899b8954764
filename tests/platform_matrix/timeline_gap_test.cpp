// Gaps that a limited sync leaves, filled against the test homeserver over real HTTP: the pages
// meet the cached events, a history that ends before meeting them, a page that fails, pages and
// events too large to read, and history the homeserver refuses. The
// member list of a lazy-loaded room, completed while syncs go on.
#if __has_include("test_homeserver.h")
#include <gtest/gtest.h>

#include <algorithm>

#include "mx/client/client.h"
#include "client_support.h"
#include "support.h"
#include "test_homeserver.h"

using json = nlohmann::json;
using mx_test::run;

namespace {

const mx::SyncSettings quick_gap_sync{std::chrono::milliseconds(0), true, false, {}};

using MemberAnswer = mx::Result<std::vector<json>>;

// Two fetches of one room's member list started together (each runs until its first wait before
// the next starts), and their answers.
QCoro::Task<std::pair<MemberAnswer, MemberAnswer>> fetch_members_twice(mx::Client* client, std::string room_id) {
  auto first = client->fetch_members(room_id);
  auto second = client->fetch_members(room_id);
  MemberAnswer a = co_await std::move(first);
  MemberAnswer b = co_await std::move(second);
  co_return std::pair{std::move(a), std::move(b)};
}

// Fills the gap of every room that has one, room by room as the sync loop does; the first failure.
mx::Status fill_gaps(mx::Client& client) {
  auto gaps = mx_test::run(client.rooms_with_gaps());
  if (!gaps) return std::unexpected(gaps.error());
  mx::Status first = {};
  for (const auto& room : *gaps)
    if (auto filled = mx_test::run(client.fill_timeline_gap(room)); !filled && first) first = std::unexpected(filled.error());
  return first;
}

class TimelineGapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mx_test::ensure_app();
    alice = hs.register_user("alice", "pw-alice");
    bob = hs.register_user("bob", "pw-bob");
    room_id = hs.create_room(alice, {{"preset", "public_chat"}});
    hs.join_room(bob, room_id);
  }

  std::unique_ptr<mx::Client> client_for(const tovren::testing::TestUser& user) {
    return mx_test::signed_in_client(hs.base_url(), user, dir.path(), key);
  }

  static std::vector<std::string> bodies(const std::vector<mx::TimelineEvent>& events) { return mx_test::message_bodies(events); }

  static std::vector<std::string> numbered(const std::string& prefix, int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i < to; ++i) out.push_back(prefix + std::to_string(i));
    return out;
  }

  void send(const std::string& prefix, int count) {
    for (int i = 0; i < count; ++i) hs.send_message(bob, room_id, prefix + std::to_string(i));
  }

  // What the gap-filled handlers reported, in the order they ran.
  struct Reports {
    std::vector<std::string> event_ids;
    int calls = 0;
    bool closed = false;
  };
  static void watch(mx::Client& c, Reports& out) {
    c.handlers().gap_filled.push_back([&out](const std::string&, const std::vector<mx::TimelineEvent>& events, bool closed) {
      ++out.calls;
      // Each step is oldest first; a later step holds older events, so it goes in front.
      std::vector<std::string> ids;
      for (const auto& e : events) ids.push_back(e.event_id());
      out.event_ids.insert(out.event_ids.begin(), ids.begin(), ids.end());
      out.closed = out.closed || closed;
    });
  }

  std::vector<std::string> gaps(mx::Client& c) { return run(c.rooms_with_gaps()).value(); }

  tovren::testing::TestHomeserver hs;
  mx_test::TempDir dir;
  mx::store::StoreKey key = mx::store::random_store_key();
  tovren::testing::TestUser alice;
  tovren::testing::TestUser bob;
  std::string room_id;
};

}  // namespace

TEST_F(TimelineGapTest, GapIsFilledUntilThePagesMeetTheCachedEvents) {
  send("early", 3);
  auto a = client_for(alice);
  ASSERT_TRUE(run(a->sync_once(quick_gap_sync)));
  EXPECT_TRUE(gaps(*a).empty()) << "a first sync leaves no gap, only older history";

  hs.set_config({{"sync_timeline_limit", 5}});
  send("burst", 30);
  ASSERT_TRUE(run(a->sync_once(quick_gap_sync)));
  EXPECT_EQ(bodies(run(a->cached_events(room_id)).value()), numbered("burst", 25, 30));
  EXPECT_EQ(gaps(*a), std::vector<std::string>{room_id});

  Reports reports;
  watch(*a, reports);
  // Small pages: the gap takes four of them, the last one meeting "early2".
  auto filled = run(a->fill_timeline_gap(room_id, 20, 7));
  ASSERT_TRUE(filled) << filled.error().text();
  EXPECT_TRUE(filled->gap_closed);
  EXPECT_FALSE(filled->reached_start);
  EXPECT_EQ(filled->added.size(), 25u);
  EXPECT_GE(reports.calls, 4);
  EXPECT_TRUE(reports.closed);

  auto cached = run(a->cached_events(room_id)).value();
  auto expected = numbered("early", 0, 3);
  auto burst = numbered("burst", 0, 30);
  expected.insert(expected.end(), burst.begin(), burst.end());
  EXPECT_EQ(bodies(cached), expected);
  // The handlers were told of exactly the gap's events, in timeline order.
  std::vector<std::string> gap_ids;
  for (const auto& e : cached) {
    if (e.type() != "m.room.message") continue;
    auto body = e.event()["content"].value("body", "");
    int n = body.rfind("burst", 0) == 0 ? std::stoi(body.substr(5)) : -1;
    if (n >= 0 && n < 25) gap_ids.push_back(e.event_id());
  }
  EXPECT_EQ(reports.event_ids, gap_ids);
  EXPECT_TRUE(gaps(*a).empty());
  // Filled means filled: another call finds nothing to do.
  const int calls = reports.calls;
  EXPECT_TRUE(fill_gaps(*a));
  EXPECT_EQ(reports.calls, calls);
  EXPECT_EQ(bodies(run(a->cached_events(room_id)).value()), expected);
}

// One event no reader should hold inside a gap: nested past the bound, or larger than an event
// may be (three of them make a page far past the usual answer size). The homeserver serves the
// page as it is; the gap fills all the same, with every event but those, and the messages after
// them show.
TEST_F(TimelineGapTest, AnEventNoReaderShouldHoldIsLeftOutOfItsPageAndTheGapStillFills) {
  auto nested = [](int depth) {
    json n = json::array();
    for (int i = 1; i < depth; ++i) n = json::array({std::move(n)});
    return n;
  };
  struct Case {
    const char* name;
    std::vector<json> bad;  // the contents of the events sent inside the gap
  };
  const std::vector<Case> cases = {
      {"nested 300 levels deep", {json{{"msgtype", "m.text"}, {"body", "deep"}, {"n", nested(300)}}}},
      {"three of 16 MB", {json{{"msgtype", "m.text"}, {"body", "huge0"}, {"pad", std::string(16u << 20, 'x')}},
                          json{{"msgtype", "m.text"}, {"body", "huge1"}, {"pad", std::string(16u << 20, 'y')}},
                          json{{"msgtype", "m.text"}, {"body", "huge2"}, {"pad", std::string(16u << 20, 'z')}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string prefix = std::string(c.name).substr(0, 5);
    hs.set_config({{"sync_timeline_limit", 50}});
    send(prefix + "early", 2);
    mx_test::TempDir case_dir;
    auto a = mx_test::signed_in_client(hs.base_url(), alice, case_dir.path(), key);
    ASSERT_TRUE(run(a->sync_once(quick_gap_sync)));
    hs.set_config({{"sync_timeline_limit", 5}});
    send(prefix + "before", 3);
    for (const json& content : c.bad) hs.send_event(bob, room_id, "m.room.message", content);
    send(prefix + "after", 25);
    ASSERT_TRUE(run(a->sync_once(quick_gap_sync)));
    EXPECT_EQ(gaps(*a), std::vector<std::string>{room_id});

    auto filled = run(a->fill_timeline_gap(room_id));
    ASSERT_TRUE(filled) << filled.error().text();
    EXPECT_TRUE(filled->gap_closed);
    EXPECT_TRUE(gaps(*a).empty());
    auto shown = bodies(run(a->cached_events(room_id)).value());
    auto expected = numbered(prefix + "before", 0, 3);
    auto after = numbered(prefix + "after", 0, 25);
    expected.insert(expected.end(), after.begin(), after.end());
    ASSERT_GE(shown.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(shown.end() - static_cast<std::ptrdiff_t>(expected.size()), shown.end()), expected);
    a.reset();
  }
}

// Pages of history larger than a page may take (here a 256 KiB bound, as the program's 128 MB is
// to pages of the largest events). Each is asked for again with fewer events until it fits; a page
// of events none of which may be held moves on past them; a single event too large for a page of
// its own is stepped over by the end its answer gives, and the messages on both sides of it show.
// An event too large even to read its page through for that end leaves the gap where it is, the
// failure saying why, and the messages after it show.
TEST_F(TimelineGapTest, APageTooLargeIsAskedForWithFewerEventsAndAnEventTooLargeAloneIsSteppedOver) {
  constexpr qint64 page_bound = 256 * 1024;
  auto padded = [](const std::string& body, std::size_t bytes) {
    return json{{"msgtype", "m.text"}, {"body", body}, {"pad", std::string(bytes, 'p')}};
  };
  struct Case {
    const char* name;
    int count;           // events sent inside the gap
    std::size_t bytes;   // the padding of each
    bool shown;          // whether they show (an event under 65,536 bytes does)
    bool fills;          // whether the gap fills
  };
  const std::vector<Case> cases = {
      {"thirty of 30 KB, pages past the bound", 30, 30 * 1024, true, true},
      {"three of 200 KB, pages of left-out events", 3, 200 * 1024, false, true},
      {"one of 400 KB, alone past the bound", 1, 400 * 1024, false, true},
      {"one of 3 MB, past reading through", 1, 3 * 1024 * 1024, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string prefix = std::string(c.name).substr(0, 5);
    hs.set_config({{"sync_timeline_limit", 50}});
    send(prefix + "early", 2);
    mx_test::TempDir case_dir;
    auto a = mx_test::signed_in_client(hs.base_url(), alice, case_dir.path(), key, page_bound);
    ASSERT_TRUE(run(a->sync_once(quick_gap_sync)));
    hs.set_config({{"sync_timeline_limit", 5}});
    send(prefix + "before", 3);
    for (int i = 0; i < c.count; ++i) hs.send_event(bob, room_id, "m.room.message", padded(prefix + "big" + std::to_string(i), c.bytes));
    send(prefix + "after", 25);
    ASSERT_TRUE(run(a->sync_once(quick_gap_sync)));
    ASSERT_EQ(gaps(*a), std::vector<std::string>{room_id});

    auto filled = run(a->fill_timeline_gap(room_id));
    auto expected = numbered(prefix + "after", 0, 25);
    if (c.shown) {
      auto big = numbered(prefix + "big", 0, c.count);
      expected.insert(expected.begin(), big.begin(), big.end());
    }
    if (c.fills) {
      ASSERT_TRUE(filled) << filled.error().text();
      EXPECT_TRUE(filled->gap_closed);
      EXPECT_TRUE(gaps(*a).empty());
      auto before = numbered(prefix + "before", 0, 3);
      expected.insert(expected.begin(), before.begin(), before.end());
    } else {
      ASSERT_FALSE(filled);
      EXPECT_NE(filled.error().text().find("cannot be read, and its page gives no way past it"), std::string::npos) << filled.error().text();
      EXPECT_NE(filled.error().text().find("larger than"), std::string::npos) << filled.error().text();
      EXPECT_EQ(gaps(*a), std::vector<std::string>{room_id});
      // Asked again, it fails the same way, and what was stored stays.
      EXPECT_FALSE(run(a->fill_timeline_gap(room_id)));
    }
    auto shown = bodies(run(a->cached_events(room_id)).value());
    ASSERT_GE(shown.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(shown.end() - static_cast<std::ptrdiff_t>(expected.size()), shown.end()), expected);
    a.reset();
  }
}

// A single event fetched by its id is read by the rule the pages keep: one nested past the bound or
// larger than an event may be is not available, saying why, and the other events still come.
TEST_F(TimelineGapTest, AnEventNoReaderShouldHoldIsNotAvailableByItsIdAndTheOthersAre) {
  json deep = json::array();
  for (int i = 1; i < 300; ++i) deep = json::array({std::move(deep)});
  struct Case {
    const char* name;
    json content;
    const char* failure;  // empty: the event comes
  };
  const std::vector<Case> cases = {
      {"nested 300 levels deep", {{"msgtype", "m.text"}, {"body", "deep"}, {"n", deep}}, "not available: it nests deeper than 256 levels"},
      {"of 100 KB", {{"msgtype", "m.text"}, {"body", "large"}, {"pad", std::string(100 * 1024, 'p')}},
       "not available: it is larger than the 65536 bytes"},
      {"ordinary", {{"msgtype", "m.text"}, {"body", "plain"}}, ""},
  };
  std::vector<std::string> ids;
  for (const Case& c : cases) ids.push_back(hs.send_event(bob, room_id, "m.room.message", c.content));
  // A client that has not synced: each event comes from the homeserver.
  auto a = client_for(alice);
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(cases[i].name);
      auto fetched = run(a->fetch_event(room_id, ids[i]));
      if (std::string(cases[i].failure).empty()) {
        ASSERT_TRUE(fetched) << fetched.error().text();
        EXPECT_EQ(fetched->event()["content"].value("body", ""), "plain");
      } else {
        ASSERT_FALSE(fetched);
        EXPECT_NE(fetched.error().text().find(cases[i].failure), std::string::npos) << fetched.error().text();
      }
    }
  }
}

// Events read by id from the newest stretch alone: those before a limited sync's gap, and ids the
// cache does not hold, are left out; the rest come in timeline order whatever order they were asked in.
TEST_F(TimelineGapTest, EventsByIdComeFromTheNewestStretchInItsOrder) {
  const std::string early = hs.send_message(bob, room_id, "early");
  auto a = client_for(alice);
  ASSERT_TRUE(run(a->sync_once(quick_gap_sync)));
  hs.set_config({{"sync_timeline_limit", 3}});
  send("skipped", 5);
  const std::string one = hs.send_message(bob, room_id, "one");
  const std::string two = hs.send_message(bob, room_id, "two");
  ASSERT_TRUE(run(a->sync_once(quick_gap_sync)));
  ASSERT_EQ(gaps(*a), std::vector<std::string>{room_id});

  auto read = a->stores()->event_cache->newest_chunk_events(room_id, {two, "$unknown:localhost", early, one, two});
  ASSERT_TRUE(read) << read.error().text();
  ASSERT_EQ(read->size(), 2u);
  EXPECT_EQ((*read)[0].event.event_id(), one);
  EXPECT_EQ((*read)[1].event.event_id(), two);
  EXPECT_LT((*read)[0].place, (*read)[1].place);
  EXPECT_EQ(mx_test::message_bodies({(*read)[0].event, (*read)[1].event}), (std::vector<std::string>{"one", "two"}));
  // Once the gap is filled, the older events are the newest stretch's too.
  ASSERT_TRUE(run(a->fill_timeline_gap(room_id, 20, 10)));
  auto joined = a->stores()->event_cache->newest_chunk_events(room_id, {two, early});
  ASSERT_TRUE(joined);
  ASSERT_EQ(joined->size(), 2u);
  EXPECT_EQ((*joined)[0].event.event_id(), early);
}

TEST_F(TimelineGapTest, TwoLimitedSyncsInARowAreBothFilledEachEventOnce) {
  send("early", 2);
  auto a = client_for(alice);
  ASSERT_TRUE(run(a->sync_once(quick_gap_sync)));
  hs.set_config({{"sync_timeline_limit", 4}});
  send("first", 12);
  ASSERT_TRUE(run(a->sync_once(quick_gap_sync)));
  send("second", 12);
  ASSERT_TRUE(run(a->sync_once(quick_gap_sync)));
  EXPECT_EQ(bodies(run(a->cached_events(room_id)).value()), numbered("second", 8, 12));

  // Pages of 5 do not end where the chunks do: the page that meets the middle chunk also holds
  // events that chunk had already, which are stored once.
  ASSERT_TRUE(run(a->fill_timeline_gap(room_id, 20, 5)));
  auto expected = numbered("early", 0, 2);
  for (const auto& part : {numbered("first", 0, 12), numbered("second", 0, 12)}) expected.insert(expected.end(), part.begin(), part.end());
  EXPECT_EQ(bodies(run(a->cached_events(room_id)).value()), expected);
  EXPECT_TRUE(gaps(*a).empty());
}

TEST_F(TimelineGapTest, HistoryThatEndsBeforeTheCachedEventsKeepsThem) {
  // The store holds an event the homeserver no longer lists (as after a purge on its side).
  auto a = client_for(alice);
  json gone = {{"type", "m.room.message"}, {"event_id", "$gone:localhost"}, {"sender", bob.user_id}, {"origin_server_ts", 1},
               {"room_id", room_id}, {"content", {{"msgtype", "m.text"}, {"body", "gone"}}}};
  ASSERT_TRUE(a->stores()->event_cache->write([&](mx::store::EventCacheWriter& w) {
    return w.append_sync_timeline(room_id, std::vector<mx::TimelineEvent>{mx::TimelineEvent{gone, std::nullopt, {}}}, false, "t-purged");
  }));
  hs.set_config({{"sync_timeline_limit", 3}});
  send("m", 10);
  ASSERT_TRUE(run(a->sync_once(quick_gap_sync)));
  EXPECT_EQ(gaps(*a), std::vector<std::string>{room_id});

  Reports reports;
  watch(*a, reports);
  auto filled = run(a->fill_timeline_gap(room_id, 20, 4));
  ASSERT_TRUE(filled) << filled.error().text();
  EXPECT_TRUE(filled->gap_closed);
  EXPECT_TRUE(reports.closed);
  // The pages reached the room's creation; the event cached before stays, beneath them.
  auto cached = run(a->cached_events(room_id)).value();
  ASSERT_FALSE(cached.empty());
  EXPECT_EQ(cached.front().event_id(), "$gone:localhost");
  EXPECT_EQ(cached[1].type(), "m.room.create");
  auto expected = numbered("m", 0, 10);
  expected.insert(expected.begin(), "gone");
  EXPECT_EQ(bodies(cached), expected);
  EXPECT_TRUE(gaps(*a).empty());
  EXPECT_TRUE(run(a->pagination_state(room_id)).value().reached_start);
}

TEST_F(TimelineGapTest, FailingPageLosesNothingAndIsRetried) {
  send("early", 2);
  auto a = client_for(alice);
  ASSERT_TRUE(run(a->sync_once(quick_gap_sync)));
  hs.set_config({{"sync_timeline_limit", 5}});
  send("burst", 20);
  ASSERT_TRUE(run(a->sync_once(quick_gap_sync)));

  // The first page is stored, the second fails.
  hs.set_fault({{"fail_path", "/messages"}, {"pass_count", 1}, {"fail_count", 1}, {"fail_status", 500}});
  auto failed = run(a->fill_timeline_gap(room_id, 20, 5));
  ASSERT_FALSE(failed);
  auto partial = bodies(run(a->cached_events(room_id)).value());
  EXPECT_EQ(partial, numbered("burst", 10, 20)) << "the stored page and the sync's events stay";
  EXPECT_EQ(gaps(*a), std::vector<std::string>{room_id});

  hs.clear_faults();
  ASSERT_TRUE(fill_gaps(*a));
  auto expected = numbered("early", 0, 2);
  auto burst = numbered("burst", 0, 20);
  expected.insert(expected.end(), burst.begin(), burst.end());
  EXPECT_EQ(bodies(run(a->cached_events(room_id)).value()), expected);
  EXPECT_TRUE(gaps(*a).empty());
}

TEST_F(TimelineGapTest, HistoryTheHomeserverRefusesClosesTheGapKeepingWhatIsCached) {
  send("early", 2);
  auto a = client_for(alice);
  ASSERT_TRUE(run(a->sync_once(quick_gap_sync)));
  hs.set_config({{"sync_timeline_limit", 3}});
  send("burst", 10);
  ASSERT_TRUE(run(a->sync_once(quick_gap_sync)));

  Reports reports;
  watch(*a, reports);
  hs.set_fault({{"fail_path", "/messages"}, {"fail_count", 1}, {"fail_status", 403}, {"fail_errcode", "M_FORBIDDEN"}});
  ASSERT_TRUE(fill_gaps(*a));
  hs.clear_faults();
  EXPECT_TRUE(reports.closed);
  EXPECT_TRUE(gaps(*a).empty()) << "a refusal is not asked again after every sync";
  // What was cached stays, in order; only what the homeserver would not give is missing.
  auto expected = numbered("early", 0, 2);
  auto shown = numbered("burst", 7, 10);
  expected.insert(expected.end(), shown.begin(), shown.end());
  EXPECT_EQ(bodies(run(a->cached_events(room_id)).value()), expected);
}

// Callers that want a room's member list while it is being fetched share that one request.
TEST_F(TimelineGapTest, MemberListFetchesOfOneRoomAtOnceShareOneRequest) {
  hs.bulk_join(room_id, 30, "crowd");
  auto a = client_for(alice);
  ASSERT_TRUE(run(a->sync_once(quick_gap_sync)));
  hs.set_fault({{"slow_path", "/members"}, {"slow_ms", 300}, {"log_requests", true}});
  auto [first, second] = run(fetch_members_twice(a.get(), room_id));
  ASSERT_TRUE(first) << first.error().text();
  ASSERT_TRUE(second) << second.error().text();
  EXPECT_EQ(first->size(), 32u);
  EXPECT_EQ(*first, *second);
  int asked = 0;
  for (const auto& r : hs.request_log()) asked += r.value("path", "").ends_with("/members") ? 1 : 0;
  EXPECT_EQ(asked, 1);
  // Once it has ended, a new call asks again.
  ASSERT_TRUE(run(a->fetch_members(room_id)));
  asked = 0;
  for (const auto& r : hs.request_log()) asked += r.value("path", "").ends_with("/members") ? 1 : 0;
  EXPECT_EQ(asked, 2);
  hs.clear_faults();
}

TEST_F(TimelineGapTest, MemberListIsCompletedAndFollowsLaterChanges) {
  auto joined = hs.bulk_join(room_id, 40, "crowd");
  auto a = client_for(alice);
  ASSERT_TRUE(run(a->sync_once(quick_gap_sync)));
  EXPECT_FALSE(run(a->member_list_complete(room_id)).value());

  auto fetched = run(a->fetch_members(room_id));
  ASSERT_TRUE(fetched) << fetched.error().text();
  EXPECT_TRUE(run(a->member_list_complete(room_id)).value());
  auto joined_ids = [&] {
    std::vector<std::string> out;
    auto room = run(a->room(room_id)).value();
    auto members = room->members().value();
    for (const auto& m : members) {
      if (m.membership == "join") out.push_back(m.user_id);
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(joined_ids().size(), 42u);

  // Later changes arrive through sync: a leave, a kick and a new join.
  auto carol = hs.register_user("carol", "pw-carol");
  hs.join_room(carol, room_id);
  hs.request("POST", "/_matrix/client/v3/rooms/" + tovren::testing::TestHomeserver::encode(room_id) + "/kick",
             {{"user_id", joined[0]}}, alice.access_token);
  hs.request("POST", "/_matrix/client/v3/rooms/" + tovren::testing::TestHomeserver::encode(room_id) + "/leave", json::object(),
             bob.access_token);
  ASSERT_TRUE(run(a->sync_once(quick_gap_sync)));
  auto now = joined_ids();
  EXPECT_EQ(now.size(), 41u);
  EXPECT_TRUE(std::binary_search(now.begin(), now.end(), carol.user_id));
  EXPECT_FALSE(std::binary_search(now.begin(), now.end(), joined[0]));
  EXPECT_FALSE(std::binary_search(now.begin(), now.end(), bob.user_id));
  EXPECT_TRUE(run(a->member_list_complete(room_id)).value());

  // A limited sync may hide joins in its gap: the list must be fetched again.
  hs.set_config({{"sync_timeline_limit", 2}});
  auto late = hs.bulk_join(room_id, 5, "late");
  for (int i = 0; i < 5; ++i) hs.send_message(alice, room_id, "after " + std::to_string(i));
  ASSERT_TRUE(run(a->sync_once(quick_gap_sync)));
  EXPECT_FALSE(run(a->member_list_complete(room_id)).value());
  ASSERT_TRUE(run(a->fetch_members(room_id)));
  now = joined_ids();
  EXPECT_EQ(now.size(), 46u);
  for (const auto& id : late) EXPECT_TRUE(std::binary_search(now.begin(), now.end(), id)) << id;
}

#endif
