// The client against the test homeserver over real HTTP: two users in one room, a restart from
// the same store directory, back-pagination to the room's start, a send retried after a dropped
// connection, rejected tokens, refresh tokens and rate limiting, a sync whose application throws,
// and one whose store write fails midway.
#if __has_include("test_homeserver.h")
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <map>

#include "mx/client/client.h"
#include "client_support.h"
#include "support.h"
#include "test_homeserver.h"

using json = nlohmann::json;
using mx_test::run;

// Tests never long-poll: each sync answers with what is there.
const mx::SyncSettings quick{std::chrono::milliseconds(0), true, false, {}};

namespace {

// Googletest builds a new fixture object for each test, so homeserver, directory and key are never
// shared between tests. A client held in a test's local variable is destroyed before these
// members, while the homeserver and the directory it uses still exist.
class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override { mx_test::ensure_app(); }

  // Restores the user's existing session without syncing, so a test calls sync_once itself before
  // it expects cached rooms or events. Calling this again with the same directory stands for a
  // restart of the application.
  std::unique_ptr<mx::Client> client_for(const tovren::testing::TestUser& user, const std::filesystem::path& dir) {
    return mx_test::signed_in_client(hs.base_url(), user, dir, key);
  }

  static std::vector<std::string> bodies(const std::vector<mx::TimelineEvent>& events) { return mx_test::message_bodies(events); }

  tovren::testing::TestHomeserver hs;
  mx_test::TempDir dir;
  // One key serves all clients of a test, which lets a second client open the stores that an
  // earlier one wrote in the same directory.
  mx::store::StoreKey key = mx::store::random_store_key();
};

}  // namespace

TEST_F(ClientTest, DiscoveryAndPasswordLogin) {
  hs.register_user("alice", "secret-pass");
  auto found = run(mx::Client::discover(QUrl(QString::fromStdString(hs.base_url()))));
  ASSERT_TRUE(found) << found.error().text();
  EXPECT_FALSE(found->versions.empty());

  auto stores = mx::store::Stores::open(dir.path(), key).value();
  mx::Client client({found->homeserver, stores, nullptr, "Tovren test", 3});
  // The wrong password is tried first and on the same client, so the login after it also shows
  // that a refused attempt leaves the client usable.
  auto wrong = run(client.login_password("alice", "nope"));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().errcode, "M_FORBIDDEN");
  auto session = run(client.login_password("alice", "secret-pass"));
  ASSERT_TRUE(session) << session.error().text();
  EXPECT_EQ(session->user_id, "@alice:" + hs.server_name());
  EXPECT_EQ(client.session_state(), mx::SessionState::active);
  EXPECT_EQ(run(client.whoami()).value(), session->user_id);
}

TEST_F(ClientTest, TwoUsersSeeEachOthersMessages) {
  auto alice = hs.register_user("alice", "pw-alice");
  auto bob = hs.register_user("bob", "pw-bob");
  auto room_id = hs.create_room(alice, {{"name", "Lobby"}});
  hs.invite(alice, room_id, bob.user_id);
  hs.join_room(bob, room_id);

  auto a = client_for(alice, dir.path() / "a");
  auto b = client_for(bob, dir.path() / "b");
  // Both clients sync before any message is sent. The messages below then arrive as news in the
  // next sync, rather than as part of the first one.
  ASSERT_TRUE(run(a->sync_once(quick)));
  ASSERT_TRUE(run(b->sync_once(quick)));

  std::vector<std::string> seen_by_bob;
  // The handler is told of events in any room and of any type, hence the checks on both. The
  // sender goes into each entry because bob's own message comes back to him through the same sync
  // as alice's.
  b->handlers().timeline.push_back([&](const std::string& r, const mx::TimelineEvent& e) {
    if (r == room_id && e.type() == "m.room.message") seen_by_bob.push_back(e.sender() + ":" + e.event()["content"].value("body", ""));
  });
  auto sent = run(a->send_text(room_id, "hello bob", "tovren-txn-1"));
  ASSERT_TRUE(sent) << sent.error().text();
  // Until alice's own sync brings the event back, her send stays a local echo.
  auto echoes = run(a->local_echoes(room_id)).value();
  ASSERT_EQ(echoes.size(), 1u);
  EXPECT_EQ(echoes[0].state, mx::store::SendState::sent);
  EXPECT_EQ(echoes[0].event_id, *sent);

  ASSERT_TRUE(run(b->send_text(room_id, "hi alice", "tovren-txn-2")));
  ASSERT_TRUE(run(b->sync_once(quick)));
  EXPECT_EQ(seen_by_bob, (std::vector<std::string>{alice.user_id + ":hello bob", bob.user_id + ":hi alice"}));

  // This sync replaces the echo with the real event: the list of echoes becomes empty and the
  // cache holds "hello bob" once, not once for the echo and once for the event.
  ASSERT_TRUE(run(a->sync_once(quick)));
  EXPECT_TRUE(run(a->local_echoes(room_id)).value().empty());
  EXPECT_EQ(bodies(run(a->cached_events(room_id)).value()), (std::vector<std::string>{"hello bob", "hi alice"}));

  auto room = run(a->room(room_id)).value();
  ASSERT_TRUE(room);
  EXPECT_EQ(room->display_name().value(), "Lobby");
  auto members = room->members().value();
  EXPECT_EQ(members.size(), 2u);
  auto pl = room->power_levels().value();
  // The levels are compared with the room's own kick level rather than with fixed numbers. With
  // Matrix's usual defaults the creator has 100, kicking needs 50 and an ordinary member has 0.
  EXPECT_GE(pl.user_level(alice.user_id), pl.kick);
  EXPECT_LT(pl.user_level(bob.user_id), pl.kick);
}

TEST_F(ClientTest, FetchedMembersCompleteALazyLoadedRoom) {
  auto alice = hs.register_user("alice", "pw-alice");
  auto room_id = hs.create_room(alice);
  std::vector<std::string> others;
  for (const char* name : {"bob", "carol", "dave"}) {
    auto u = hs.register_user(name, std::string("pw-") + name);
    hs.invite(alice, room_id, u.user_id);
    hs.join_room(u, room_id);
    others.push_back(u.user_id);
  }
  // The sync's timeline holds only alice's messages, so lazy loading sends only her member event.
  for (int i = 0; i < 12; ++i) hs.send_message(alice, room_id, "m" + std::to_string(i));
  auto a = client_for(alice, dir.path());
  ASSERT_TRUE(run(a->sync_once(quick)));
  auto lazy = run(a->room(room_id)).value()->members().value();
  // The room has four members, alice and three others. Fewer than four here proves that the list
  // starts incomplete; otherwise the fetch below would have nothing to complete.
  EXPECT_LT(lazy.size(), 4u);

  auto fetched = run(a->fetch_members(room_id));
  ASSERT_TRUE(fetched) << fetched.error().text();
  EXPECT_EQ(fetched->size(), 4u);
  // The members are read again through the room instead of from the fetch's return value, which
  // shows that the fetch also stored them. Both lists are sorted since their order is not under
  // test.
  auto members = run(a->room(room_id)).value()->members().value();
  std::vector<std::string> joined;
  for (const auto& m : members) {
    if (m.membership == "join") joined.push_back(m.user_id);
  }
  std::sort(joined.begin(), joined.end());
  std::vector<std::string> expected = others;
  expected.push_back(alice.user_id);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(joined, expected);
}

TEST_F(ClientTest, RestartResumesFromSavedSinceToken) {
  auto alice = hs.register_user("alice", "pw-alice");
  auto bob = hs.register_user("bob", "pw-bob");
  auto room_id = hs.create_room(alice);
  hs.invite(alice, room_id, bob.user_id);
  hs.join_room(bob, room_id);
  hs.send_message(bob, room_id, "one");
  std::string since;
  {
    // The inner block ends this client before the next one opens the same directory. Only the
    // token is carried out of it, for comparison.
    auto a = client_for(alice, dir.path());
    ASSERT_TRUE(run(a->sync_once(quick)));
    since = a->stores()->state->sync_token().value().value();
  }
  hs.send_message(bob, room_id, "two");
  hs.send_message(bob, room_id, "three");

  auto a = client_for(alice, dir.path());
  // Checked before the second client syncs, so the token can only have come from the store on
  // disk.
  EXPECT_EQ(a->stores()->state->sync_token().value(), since);
  std::vector<std::string> delivered;
  a->handlers().timeline.push_back([&](const std::string&, const mx::TimelineEvent& e) {
    if (e.type() == "m.room.message") delivered.push_back(e.event()["content"].value("body", ""));
  });
  ASSERT_TRUE(run(a->sync_once(quick)));
  // "one" lies before the saved token and must not be delivered again. A client that started over
  // with an initial sync would report it a second time, though the cache would still look right.
  EXPECT_EQ(delivered, (std::vector<std::string>{"two", "three"}));
  EXPECT_EQ(bodies(run(a->cached_events(room_id)).value()), (std::vector<std::string>{"one", "two", "three"}));
}

TEST_F(ClientTest, BackPaginationFillsToTheRoomStart) {
  auto alice = hs.register_user("alice", "pw-alice");
  auto room_id = hs.create_room(alice);
  for (int i = 0; i < 60; ++i) hs.send_message(alice, room_id, "m" + std::to_string(i));
  auto a = client_for(alice, dir.path());
  ASSERT_TRUE(run(a->sync_once(quick)));
  auto initial = run(a->cached_events(room_id)).value();
  // Asserted rather than expected: if the first sync already brought all 60 messages, no earlier
  // page would be left and the steps below would test nothing.
  ASSERT_LT(bodies(initial).size(), 60u) << "the initial sync is expected to be limited";
  EXPECT_FALSE(run(a->pagination_state(room_id)).value().reached_start);

  auto step = run(a->paginate_backwards(room_id, 20));
  ASSERT_TRUE(step) << step.error().text();
  EXPECT_EQ(step->added.size(), 20u);
  // 1000 is more than the room holds, so the call has to stop because it reached the start, not
  // because it had enough events.
  auto rest = run(a->paginate_backwards_until(room_id, 1000));
  ASSERT_TRUE(rest) << rest.error().text();
  EXPECT_TRUE(rest->reached_start);
  auto all = run(a->cached_events(room_id)).value();
  std::vector<std::string> expected;
  for (int i = 0; i < 60; ++i) expected.push_back("m" + std::to_string(i));
  // Comparing the whole list in order catches an event lost or repeated where two pages meet, as
  // well as a page stored the wrong way round.
  EXPECT_EQ(bodies(all), expected);
  // A Matrix room's first event is its m.room.create, so finding it at the front confirms
  // reached_start independently.
  EXPECT_EQ(all.front().type(), "m.room.create");
  // At the start, a further step asks nothing and adds nothing.
  auto more = run(a->paginate_backwards(room_id, 20)).value();
  EXPECT_TRUE(more.added.empty());
  EXPECT_TRUE(more.reached_start);
  // The latest events also come oldest first: asking for 3 of m0 to m59 gives m57, m58, m59.
  EXPECT_EQ(bodies(run(a->latest_events(room_id, 3)).value()), (std::vector<std::string>{"m57", "m58", "m59"}));
}

TEST_F(ClientTest, SendRetriedAfterDroppedConnectionYieldsOneEvent) {
  auto alice = hs.register_user("alice", "pw-alice");
  auto room_id = hs.create_room(alice);
  auto a = client_for(alice, dir.path());
  ASSERT_TRUE(run(a->sync_once(quick)));
  // The fault is set after the sync, so it is the send that meets the dropped connection.
  // send_text has to recover within the one call, as the test does not repeat it before checking
  // for success.
  hs.set_fault({{"drop_count", 1}});
  auto first = run(a->send_text(room_id, "once", "tovren-retry-1"));
  ASSERT_TRUE(first) << first.error().text();
  // The same transaction sent again (the outbox retrying after a restart) is the same event.
  auto again = run(a->send_text(room_id, "once", "tovren-retry-1"));
  ASSERT_TRUE(again) << again.error().text();
  // The transaction id makes the repeat harmless: the homeserver answers a known id with the event
  // it already made. With a new id, the same text would become a second event.
  EXPECT_EQ(*again, *first);
  ASSERT_TRUE(run(a->sync_once(quick)));
  EXPECT_EQ(bodies(run(a->cached_events(room_id)).value()), std::vector<std::string>{"once"});
}

TEST_F(ClientTest, RejectedTokenReportsSoftLogout) {
  auto alice = hs.register_user("alice", "pw-alice");
  auto a = client_for(alice, dir.path());
  // A successful sync first shows that the token was good, so the failure below comes from its
  // expiry alone.
  ASSERT_TRUE(run(a->sync_once(quick)));
  hs.expire_tokens(alice.user_id);
  auto r = run(a->sync_once(quick));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().errcode, "M_UNKNOWN_TOKEN");
  EXPECT_TRUE(r.error().soft_logout);
  // client_for restores a session without a refresh token, so the client cannot renew the expired
  // one and has to report the state. ExpiredTokenIsRefreshed covers the session that has one.
  EXPECT_EQ(a->session_state(), mx::SessionState::soft_logged_out);
}

TEST_F(ClientTest, ExpiredTokenIsRefreshed) {
  hs.register_user("alice", "pw-alice");
  auto stores = mx::store::Stores::open(dir.path(), key).value();
  mx::Client client({QUrl(QString::fromStdString(hs.base_url())), stores, nullptr, "test", 3});
  std::vector<mx::Session> saved;
  // Registered before the login so that both changes are recorded: saved[0] is the login's session
  // and saved[1] the refreshed one.
  client.on_session_changed([&](const mx::SessionChange& c) { saved.push_back(c.session); });
  auto session = run(client.login_password("alice", "pw-alice"));
  ASSERT_TRUE(session);
  ASSERT_TRUE(session->refresh_token) << "the homeserver hands out refresh tokens";
  hs.expire_tokens(session->user_id);
  // This call is the first to meet the expired token. The client refreshes it and still answers
  // the call, so the caller sees only success.
  auto who = run(client.whoami());
  ASSERT_TRUE(who) << who.error().text();
  EXPECT_EQ(client.session_state(), mx::SessionState::active);
  ASSERT_EQ(saved.size(), 2u);
  // `session` is the copy returned by the login and keeps the old token, which makes it the value
  // to compare the refreshed one with.
  EXPECT_NE(saved[1].access_token, session->access_token);
}

TEST_F(ClientTest, RateLimitIsWaitedOut) {
  auto alice = hs.register_user("alice", "pw-alice");
  auto a = client_for(alice, dir.path());
  // The next two requests are answered with 429 and a wait of 50 ms, so a single whoami has to
  // wait twice and succeeds on its third try.
  hs.set_fault({{"fail_count", 2}, {"fail_status", 429}, {"retry_after_ms", 50}});
  auto who = run(a->whoami());
  ASSERT_TRUE(who) << who.error().text();
  // A server that asks for longer than the request allows gets its error back.
  hs.set_fault({{"fail_count", 1}, {"fail_status", 429}, {"retry_after_ms", 3600000}});
  // 3600000 ms is an hour. Instead of blocking that long, the call returns the server's error with
  // the wait still in it, so the caller can decide when to try again.
  auto limited = run(a->whoami());
  ASSERT_FALSE(limited);
  EXPECT_EQ(limited.error().errcode, "M_LIMIT_EXCEEDED");
  EXPECT_EQ(limited.error().retry_after_ms, 3600000);
}

TEST_F(ClientTest, ExceptionsWhileApplyingASyncBecomeItsError) {
  // Throws while `broken` is set and afterwards passes the to-device events through unchanged, so
  // one object serves both the failing and the working sync. It is declared before the client,
  // which is given a pointer to it, and so outlives that client.
  struct BrokenHooks : mx::SyncCryptoHooks {
    bool broken = true;
    mx::Result<std::vector<json>> receive_sync_changes(const mx::SyncCryptoChanges& changes) override {
      if (broken) throw std::runtime_error("hook broke");
      return changes.to_device;
    }
  } hooks;
  auto alice = hs.register_user("alice", "pw-alice");
  auto room_id = hs.create_room(alice);
  auto a = client_for(alice, dir.path());
  a->set_crypto_hooks(&hooks);
  hs.send_message(alice, room_id, "first");
  // The exception has to arrive as an ordinary error result; one that escaped would end the test
  // here.
  auto r = run(a->sync_once(quick));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "could not apply the sync answer: hook broke");
  // Nothing of that answer was stored, and the client syncs on.
  EXPECT_FALSE(a->stores()->state->sync_token().value());
  hooks.broken = false;
  // No token was saved by the failed sync, so this one asks from the beginning again and receives
  // "first" once more. Had the token moved on, the message would have been lost.
  ASSERT_TRUE(run(a->sync_once(quick)));
  EXPECT_EQ(bodies(run(a->cached_events(room_id)).value()), std::vector<std::string>{"first"});
}

// A write that fails halfway through storing an answer (a row the store file refuses, as a full
// disk would) leaves both stores as they were, and the next sync stores the same answer whole.
TEST_F(ClientTest, SyncWhoseStoreWriteFailsMidwayChangesNothingAndIsRetried) {
  struct Case {
    const char* store;
    const char* file;
    std::string refuse;  // a trigger that refuses one of the answer's rows, after others were written
  };
  auto alice = hs.register_user("alice", "pw-alice");
  auto room_id = hs.create_room(alice);
  auto a = client_for(alice, dir.path());
  hs.send_message(alice, room_id, "one");
  // A first successful sync gives both stores contents and a token, so "unchanged" below is
  // compared with real data and not with empty stores.
  ASSERT_TRUE(run(a->sync_once(quick)));
  int round = 0;
  // Each case refuses a row in one store only. The checks after the failure cover both, because a
  // batch kept by one and lost by the other would leave them disagreeing about how far the client
  // has synced.
  for (const Case& c : std::vector<Case>{
           {"event cache", mx::store::event_cache_file_name, "BEFORE INSERT ON events WHEN NEW.event_id = ?1"},
           {"state store", mx::store::state_file_name, "BEFORE INSERT ON state_events WHEN NEW.type = 'm.room.topic'"},
       }) {
    SCOPED_TRACE(c.store);
    // The round's number goes into every text, so the second round's messages, name and topic
    // differ from those the first left behind.
    const std::string n = std::to_string(++round);
    const auto token = a->stores()->state->sync_token().value();
    const auto applied = a->stores()->event_cache->applied_batch().value();
    const auto before = bodies(run(a->cached_events(room_id)).value());
    const auto name_before = a->stores()->state->state_event(room_id, "m.room.name", "").value();
    const auto topic_before = a->stores()->state->state_event(room_id, "m.room.topic", "").value();
    // The order matters: "two" precedes the refused event "three", and the name precedes the
    // refused topic. Something of the answer can thus already be written when the refusal comes.
    hs.send_message(alice, room_id, "two " + n);
    hs.set_state(alice, room_id, "m.room.name", "", {{"name", "Renamed " + n}});
    const auto third = hs.send_message(alice, room_id, "three " + n);
    hs.set_state(alice, room_id, "m.room.topic", "", {{"topic", "Topic " + n}});

    // The refusal lives in the store file itself, put there by a connection of its own.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() / c.file).c_str(), &db), SQLITE_OK);
    // RAISE(ABORT) undoes only the statement that fired the trigger; rows written earlier in the
    // same transaction stay until it is rolled back. The store therefore has to do that rollback
    // itself, and this is what the test observes.
    std::string trigger = "CREATE TRIGGER refuse_midway " + c.refuse + " BEGIN SELECT RAISE(ABORT, 'the disk is full'); END";
    // SQLite takes no bound parameters in CREATE TRIGGER, so the event id, known only after
    // sending, is written in as a quoted literal. The state store's condition has no ?1 and is
    // left as it is.
    const auto at = trigger.find("?1");
    if (at != std::string::npos) trigger.replace(at, 2, "'" + third + "'");
    ASSERT_EQ(sqlite3_exec(db, trigger.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);

    auto failed = run(a->sync_once(quick));
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().text().find("the disk is full"), std::string::npos) << failed.error().text();
    EXPECT_EQ(a->stores()->state->sync_token().value(), token);
    EXPECT_EQ(a->stores()->event_cache->applied_batch().value(), applied);
    EXPECT_EQ(bodies(run(a->cached_events(room_id)).value()), before);
    EXPECT_EQ(a->stores()->state->state_event(room_id, "m.room.name", "").value(), name_before);
    EXPECT_EQ(a->stores()->state->state_event(room_id, "m.room.topic", "").value(), topic_before);

    ASSERT_EQ(sqlite3_exec(db, "DROP TRIGGER refuse_midway", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // With the trigger gone and the token unchanged, the homeserver sends the same events again
    // and they can now be stored.
    auto retried = run(a->sync_once(quick));
    ASSERT_TRUE(retried) << retried.error().text();
    // The expected list is the old one plus each new message once. A "two" left over from the
    // failed attempt or missed by the retry would show here.
    auto after = before;
    after.insert(after.end(), {"two " + n, "three " + n});
    EXPECT_EQ(bodies(run(a->cached_events(room_id)).value()), after);
    EXPECT_EQ(a->stores()->state->state_event(room_id, "m.room.name", "").value()->at("content")["name"], "Renamed " + n);
    EXPECT_EQ(a->stores()->state->state_event(room_id, "m.room.topic", "").value()->at("content")["topic"], "Topic " + n);
  }
}

// A sync answer is read straight into the parser's text with the parser's padding after it,
// whole however large (the test homeserver sends it without a length), and parsed where it was
// read; past the bound on its size it fails, as any answer does.
TEST_F(ClientTest, SyncAnswerIsReadIntoItsParsersTextWhole) {
  auto me = hs.register_user("me", "secret-pass");
  auto room = hs.create_room(me, {{"name", "Long messages"}});
  const std::string long_text(40000, 'x');
  for (int i = 0; i < 30; ++i) hs.send_message(me, room, std::to_string(i) + long_text);
  auto client = client_for(me, dir.path() / "c");
  mx::api::SyncRequest request;
  // The filter asks for up to 50 timeline events, so all 30 messages fit in a single answer of
  // more than 1.2 million characters.
  request.filter = json{{"room", {{"timeline", {{"limit", 50}}}}}}.dump();
  auto http_request = mx::api::sync_request(request);
  auto response = run(client->transport().send(http_request));
  ASSERT_TRUE(response) << response.error().text();
  EXPECT_TRUE(response->body.isEmpty());
  ASSERT_GT(response->text.size(), 30u * long_text.size());
  EXPECT_GE(response->text.capacity(), response->text.size() + mx::api::sync_body_padding);
  // The address is taken before the text is moved away. Finding the same address in the parsed
  // body proves that the large text was handed on without being copied.
  const char* read_at = response->text.data();
  auto parsed = mx::api::parse_sync_response_text(std::move(response->text));
  ASSERT_TRUE(parsed) << parsed.error().text();
  EXPECT_EQ(parsed->body->text.data(), read_at);
  std::vector<std::string> messages;
  for (const auto& e : parsed->join.at(room).timeline.events) {
    if (e.type == "m.room.message") messages.push_back(mx::api::parse_received_event(e)["content"]["body"]);
  }
  ASSERT_EQ(messages.size(), 30u);
  EXPECT_EQ(messages.back(), "29" + long_text);

  // The same request with a bound far below the answer's size must fail, and its error must name
  // the bound, rather than give back a shortened text.
  http_request.max_body_bytes = 100000;
  auto refused = run(client->transport().send(http_request));
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().text().find("larger than 100000 bytes"), std::string::npos) << refused.error().text();
}

// An event far larger than a homeserver lets through (a 16 MB poll, which gzip sends in some
// kilobytes) is left out of the sync that carries it and of the history page that fills a gap
// over it; the other events of both are kept. The answer that holds the poll alone is read whole
// within a request's bound, and a bound below it is refused saying so.
TEST_F(ClientTest, AnEventLargerThanAnEventMayBeIsLeftOutOfSyncsAndHistory) {
  auto alice = hs.register_user("alice", "pw-alice");
  auto bob = hs.register_user("bob", "pw-bob");
  // The public preset lets alice join without an invitation.
  auto room = hs.create_room(bob, {{"preset", "public_chat"}});
  hs.join_room(alice, room);
  auto a = client_for(alice, dir.path() / "a");
  ASSERT_TRUE(run(a->sync_once(quick)));
  // The sentence has 28 characters, so the loop ends after 585,715 repeats with 16,400,020 of
  // them.
  std::string question;
  while (question.size() < 16'400'000) question += "Which of these do you take? ";
  // The extra braces are significant: nlohmann::json reads a list of key and value pairs as an
  // object, and one more pair around it makes an array holding that object, as m.text and answers
  // need.
  const json poll = {{"m.poll", {{"kind", "m.disclosed"}, {"max_selections", 1}, {"question", {{"m.text", {{{"body", question}}}}}},
                                 {"answers", {{{"m.id", "a"}, {"m.text", {{{"body", "A"}}}}}}}}}};

  // A message on each side of the poll shows that only the event is left out, and not the rest of
  // the answer after it.
  hs.send_message(bob, room, "Before the poll.");
  const std::string poll_id = hs.send_event(bob, room, "m.poll.start", poll);
  hs.send_message(bob, room, "After the poll.");
  auto synced = run(a->sync_once(quick));
  ASSERT_TRUE(synced) << synced.error().text();
  EXPECT_EQ(bodies(run(a->cached_events(room)).value()), (std::vector<std::string>{"Before the poll.", "After the poll."}));

  // A gap over another one: the page that fills it keeps the others.
  hs.set_config({{"sync_timeline_limit", 2}});
  hs.send_message(bob, room, "Early.");
  hs.send_event(bob, room, "m.poll.start", poll);
  for (const char* text : {"Late 1.", "Late 2.", "Late 3."}) hs.send_message(bob, room, text);
  synced = run(a->sync_once(quick));
  ASSERT_TRUE(synced) << synced.error().text();
  // The gap is confirmed first; without it the fill would have nothing to fetch and the poll would
  // never meet the history path.
  ASSERT_EQ(run(a->rooms_with_gaps()).value(), std::vector<std::string>{room});
  auto filled = run(a->fill_timeline_gap(room));
  ASSERT_TRUE(filled) << filled.error().text();
  EXPECT_TRUE(run(a->rooms_with_gaps()).value().empty());
  EXPECT_EQ(bodies(run(a->cached_events(room)).value()),
            (std::vector<std::string>{"Before the poll.", "After the poll.", "Early.", "Late 1.", "Late 2.", "Late 3."}));
  // bodies() skips everything but messages, so a cached poll would not show in the comparison
  // above. The event types are looked at for that reason.
  for (const auto& e : run(a->cached_events(room)).value()) EXPECT_NE(e.type(), "m.poll.start");

  // The poll's own answer: inflated whole within the request's bound, refused with a reason below it.
  auto request = mx::api::event_request(room, poll_id);
  auto whole = run(a->transport().send(request));
  ASSERT_TRUE(whole) << whole.error().text();
  EXPECT_GT(whole->body.size(), 16'400'000);
  // One MiB is 1,048,576 bytes, well below the inflated event although its compressed form is
  // smaller, so the bound has to apply to the size after inflating.
  request.max_body_bytes = 1024 * 1024;
  auto refused = run(a->transport().send(request));
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().text().empty());
  // A complaint about invalid JSON would mean that the cut-off body had been passed to the parser
  // as if it were whole.
  EXPECT_EQ(refused.error().text().find("not valid JSON"), std::string::npos) << refused.error().text();
}

TEST_F(ClientTest, MediaUploadAndCachedDownload) {
  auto alice = hs.register_user("alice", "pw-alice");
  auto a = client_for(alice, dir.path());
  auto uri = run(a->upload(QByteArray("image bytes"), "image/png", "a.png"));
  ASSERT_TRUE(uri) << uri.error().text();
  auto media = run(a->download(*uri));
  ASSERT_TRUE(media) << media.error().text();
  EXPECT_EQ(media->content, "image bytes");
  // Reading the media store directly shows that the content is kept locally, which a second
  // download could not tell apart from another fetch.
  EXPECT_TRUE(a->stores()->media->get(*uri).value());
  // Matrix media is named by an mxc URI, so an ordinary web address is refused.
  EXPECT_FALSE(run(a->download("https://example.org/x")));
}
#endif
