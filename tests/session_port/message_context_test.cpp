// Opening a listed message and searching against the test homeserver: the mentions page keeps an
// undecryptable notification as a row, the history around a message comes from this device's cache
// when it holds the message and from the homeserver otherwise, pages go on from there, and the
// homeserver's search finds messages by their words.
#include <gtest/gtest.h>

#include <algorithm>

#include "matrix/timeline/conversion.h"
#include "matrix_session/session_fixture.h"
#include "ui/session_port/mentions.h"
#include "ui/session_port/message_context.h"
#include "ui/session_port/message_search.h"

using namespace tovren;
using nlohmann::json;

namespace {

// The tests build conversations through the homeserver's own API, sync the session, and compare
// the event ids that the ui::port functions return, order included. Bob creates the rooms and
// sends the messages; alice is a second login to the account behind session, used for joining
// rooms and setting push rules. Each test calls set_up_room first, because it fills the fields the
// rest reads. Where sync stands among the sends matters, since it decides what the device's cache
// can hold.
class SessionPortContext : public matrix::SessionTest {
 protected:
  void TearDown() override {
    // A fault that a test set but did not use up must not reach the base class's teardown or a
    // later test.
    hs_.clear_faults();
    matrix::SessionTest::TearDown();
  }

  // Alice signed in and joined to Bob's public room.
  void set_up_room() {
    session = signed_in("alice");
    ASSERT_TRUE(session);
    alice = hs_.login("alice", "pw-alice");
    bob = hs_.register_user("bob", "pw-bob");
    // The public_chat preset lets anyone join, so Alice needs no invitation before the join below.
    room = hs_.create_room(bob, {{"name", "Chat"}, {"preset", "public_chat"}});
    hs_.join_room(alice, room);
  }

  // Keeps the order of the page, so comparing two id lists checks the sequence as well as the
  // content.
  std::vector<std::string> ids(const std::vector<ChatMessage>& messages) {
    std::vector<std::string> out;
    for (const ChatMessage& m : messages) out.push_back(m.event_id);
    return out;
  }

  matrix::SessionPtr session;
  tovren::testing::TestUser alice, bob;
  std::string room;
};

}  // namespace

TEST_F(SessionPortContext, AnUndecryptableNotificationIsARowAndThePageStillLoads) {
  set_up_room();
  // Alice is told about every encrypted event as a highlight, so the history lists it.
  tovren::testing::HttpResult rule = hs_.request("PUT", "/_matrix/client/v3/pushrules/global/override/encrypted-highlight",
                                         {{"conditions", json::array({{{"kind", "event_match"}, {"key", "type"}, {"pattern", "m.room.encrypted"}}})},
                                          {"actions", json::array({"notify", {{"set_tweak", "highlight"}}})}},
                                         alice.access_token);
  // Push rules are applied as events arrive, so the rule has to be in place before the encrypted
  // event is sent. Without this check a refused rule would only show later as a missing row.
  ASSERT_EQ(rule.status, 200) << rule.raw;
  // The event has the shape of a Megolm message but names a session whose key nobody ever shared,
  // so this device cannot decrypt it.
  const std::string locked = hs_.send_event(bob, room, "m.room.encrypted",
                                            {{"algorithm", "m.megolm.v1.aes-sha2"}, {"ciphertext", "AwgAEnAB"},
                                             {"session_id", "no-such-session"}, {"sender_key", "k"}, {"device_id", "BOBDEVICE"}});
  const std::string plain = hs_.send_event(bob, room, "m.room.message",
                                           {{"msgtype", "m.text"}, {"body", "alice: lunch?"}, {"m.mentions", {{"user_ids", json::array({alice.user_id})}}}});
  sync(session);

  auto page = test::run(ui::port::load_mentions(session, std::nullopt));
  ASSERT_TRUE(page.value) << page.value.error().full_text();
  // One undecryptable entry is no problem of the whole page: the notice stays empty and the row
  // alone shows it.
  EXPECT_FALSE(page.value->notice);
  std::vector<std::string> listed;
  for (const auto& entry : page.value->mentions) listed.push_back(entry.message.event_id);
  // The list is newest first: plain was sent after locked, so it leads.
  EXPECT_EQ(listed, (std::vector<std::string>{plain, locked}));
  auto row = std::find_if(page.value->mentions.begin(), page.value->mentions.end(),
                          [&](const ui::port::MentionEntry& e) { return e.message.event_id == locked; });
  ASSERT_NE(row, page.value->mentions.end());
  EXPECT_EQ(row->message.body, matrix::undecryptable_body);
}

TEST_F(SessionPortContext, ACachedMessageOpensFromTheCacheAndAFarOneFromTheHomeserver) {
  set_up_room();
  std::vector<std::string> sent;
  // The index in sent equals the number in the message text, here 0 to 39, so later checks can
  // name neighbours by index.
  for (int i = 0; i < 40; ++i) sent.push_back(hs_.send_message(bob, room, "message " + std::to_string(i)));
  sync(session);  // the homeserver sends the newest few; the rest is not on this device
  // Fourth from the end of the 40 messages sent so far, and so among the newest few that the first
  // sync brings.
  const std::string near = sent[36];
  // Messages 40 to 42 reach the device with the second sync, so the cached stretch runs on past
  // near and its newest event is sent[42].
  for (int i = 40; i < 43; ++i) sent.push_back(hs_.send_message(bob, room, "message " + std::to_string(i)));
  sync(session);

  auto cached = test::run(ui::port::open_message_context(session, room, near));
  ASSERT_TRUE(cached.value) << cached.value.error().full_text();
  EXPECT_EQ(cached.value->older, std::optional<std::string>(std::string())) << "from the cache: paging starts at the stretch's end";
  // Present but empty means that there is no homeserver token yet. The context fetched from the
  // homeserver below must have non-empty tokens in both directions instead.
  EXPECT_EQ(cached.value->newer, std::optional<std::string>(std::string()));
  const std::vector<std::string> shown = ids(cached.value->page.messages);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), sent.back()) << "the cache window ends at the cache's newest event";
  EXPECT_NE(std::find(shown.begin(), shown.end(), near), shown.end());

  // Message 15 has 27 newer ones after it, too many for the two short syncs to have covered, and
  // it has neighbours on both sides to check.
  const std::string far = sent[15];
  auto fetched = test::run(ui::port::open_message_context(session, room, far));
  ASSERT_TRUE(fetched.value) << fetched.value.error().full_text();
  ASSERT_TRUE(fetched.value->older && !fetched.value->older->empty()) << "the homeserver's tokens page on";
  ASSERT_TRUE(fetched.value->newer && !fetched.value->newer->empty());
  const std::vector<std::string> around = ids(fetched.value->page.messages);
  auto at = std::find(around.begin(), around.end(), far);
  ASSERT_NE(at, around.end());
  EXPECT_EQ(*(at - 1), sent[14]) << "oldest first, its neighbours in order";
  EXPECT_EQ(*(at + 1), sent[16]);

  // Older from the homeserver's token, then newer from the cached stretch's newest message.
  auto older = test::run(ui::port::page_server_history(session, room, around.front(), *fetched.value->older, false));
  ASSERT_TRUE(older.value) << older.value.error().full_text();
  std::vector<std::string> before;  // the page's messages that Bob sent, leaving out the room's set-up
  for (const std::string& id : ids(older.value->page.messages))
    if (std::find(sent.begin(), sent.end(), id) != sent.end()) before.push_back(id);
  // The page's length is not fixed, so the expected list is cut to match it: if 11 of Bob's
  // messages came back, they must be sent[0] to sent[10]. A page that missed the first message or
  // skipped one in between would differ.
  EXPECT_EQ(before, std::vector<std::string>(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before.size())))
      << "the page is the oldest messages, oldest first";
  // Needed beside the comparison above, which an empty list would pass, being equal to an empty
  // prefix.
  EXPECT_FALSE(before.empty());
  auto newer = test::run(ui::port::page_server_history(session, room, sent[20], std::string(), true));
  ASSERT_TRUE(newer.value) << newer.value.error().full_text();
  const std::vector<std::string> after = ids(newer.value->page.messages);
  ASSERT_FALSE(after.empty());
  // With an empty token the event id alone gives the position. Going forward from sent[20], the
  // page starts at sent[21], so the anchor is not repeated.
  EXPECT_EQ(after.front(), sent[21]) << "forward pages come oldest first too";

  struct Case {
    const char* what;
    std::string room_id;
    std::string event_id;
    // Null where the test asks only that opening fails and leaves the wording open.
    const char* error;
  };
  // The first case pairs the unknown room with an event that does exist elsewhere, so the room is
  // what is refused.
  const Case failures[] = {
      {"a room this session does not hold", "!unknown:localhost", far, "This conversation is no longer joined"},
      {"an event the room does not have", room, "$missing:localhost", nullptr},
      {"a malformed event id", room, "not-an-id", nullptr},
  };
  for (const Case& c : failures) {
    auto failed = test::run(ui::port::open_message_context(session, c.room_id, c.event_id));
    ASSERT_FALSE(failed.value) << c.what;
    if (c.error) {
      EXPECT_EQ(failed.value.error().text, c.error) << c.what;
    }
  }
}

TEST_F(SessionPortContext, TheHomeserversSearchFindsMessagesByTheirWords) {
  set_up_room();
  // A second room shows that a search without a room list covers more than one conversation.
  const std::string other = hs_.create_room(bob, {{"name", "Other"}, {"preset", "public_chat"}});
  hs_.join_room(alice, other);
  const std::string first = hs_.send_message(bob, room, "the harbour at dawn");
  hs_.send_message(bob, room, "nothing to see");
  const std::string second = hs_.send_message(bob, other, "a harbour again");
  sync(session);

  auto everywhere = test::run(ui::port::search_messages(session, "harbour", {}, 50));
  ASSERT_TRUE(everywhere.value) << everywhere.value.error().full_text();
  std::vector<std::string> found;
  for (const auto& hit : everywhere.value->hits) found.push_back(hit.message.event_id);
  // The message between the two lacks the word and must not appear; the hit from the other room
  // was sent last and leads.
  EXPECT_EQ(found, (std::vector<std::string>{second, first})) << "newest first";
  EXPECT_EQ(everywhere.value->total, 2u);
  // The last hit is the older one, so its room and body must be those of the first message.
  EXPECT_EQ(everywhere.value->hits.back().room_id, room);
  EXPECT_EQ(everywhere.value->hits.back().message.body, "the harbour at dawn");

  // The same word with a room list: the hit in the other room drops out and one of the two
  // remains.
  auto one_room = test::run(ui::port::search_messages(session, "harbour", {room}, 50));
  ASSERT_TRUE(one_room.value) << one_room.value.error().full_text();
  ASSERT_EQ(one_room.value->hits.size(), 1u);
  EXPECT_EQ(one_room.value->hits.front().message.event_id, first);

  // A limit of 1 cuts the hits to one while the total stays at 2, so the two numbers must not be
  // used for each other.
  auto limited = test::run(ui::port::search_messages(session, "harbour", {}, 1));
  ASSERT_TRUE(limited.value);
  EXPECT_EQ(limited.value->hits.size(), 1u);
  EXPECT_EQ(limited.value->total, 2u) << "the count covers every match";

  // The fault is limited to the search path and to one request. The search must therefore report
  // that single 500 as an error; a silent second try would succeed and fail this test.
  hs_.set_fault({{"fail_path", "/search"}, {"fail_count", 1}, {"fail_status", 500}, {"fail_errcode", "M_UNKNOWN"}});
  auto failed = test::run(ui::port::search_messages(session, "harbour", {}, 50));
  EXPECT_FALSE(failed.value);
}
