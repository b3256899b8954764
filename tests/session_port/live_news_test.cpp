// The open room's news read by name against the test homeserver: after each step of a scripted
// conversation (messages, an edit, reactions and a reaction's redaction, a message's redaction, a
// thread and its replies, a reply quoting an edited message, a state change, a limited sync), the messages the
// news gives, taken into the shown ones, are the messages the newest page read gives; the steps
// the news cannot settle say so and leave the page to be read.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <thread>

#include "matrix_session/session_fixture.h"
#include "ui/session_port/live_news.h"
#include "ui/session_port/loops.h"
#include "ui/threads/thread_summaries.h"
#include "ui/timeline/live_news_apply.h"
#include "ui/timeline/live_page.h"

using namespace tovren;
using nlohmann::json;

namespace {

class LiveNewsRead : public matrix::SessionTest {
 protected:
  void TearDown() override {
    session.reset();
    matrix::SessionTest::TearDown();
  }

  // The page read as the refresh takes it, merged onto the rows shown.
  std::vector<ChatMessage> page_onto(const std::vector<ChatMessage>& shown) {
    auto read = test::run(ui::load_live_page(session, room));
    EXPECT_TRUE(read.value) << read.value.error().full_text();
    if (!read.value) return shown;
    std::vector<ChatMessage> page = ui::timeline::without_duplicate_events(std::move(read.value->page.messages));
    ui::threads::keep_thread_roots_with_summaries(page);
    return ui::timeline::merge_live_page(shown, std::move(page));
  }

  // One sync, then the news of the room read by name; nothing when the notices leave it to the page.
  std::optional<ui::LiveNews> news_after_sync() {
    sync(session);
    ui::SessionNotices notices = ui::take_session_notices(session);
    auto ids = ui::live_news_event_ids(notices.items, room);
    if (!ids) return std::nullopt;
    auto read = test::run(ui::load_live_news(session, room, *ids, std::make_shared<const std::vector<ChatMessage>>(shown)));
    EXPECT_TRUE(read.value) << read.value.error().full_text();
    if (!read.value) return std::nullopt;
    return std::move(*read.value);
  }

  // The step's news taken in equals the page read; the shown rows move on to the page's.
  void expect_same_as_page(const std::string& step, bool settled = true) {
    SCOPED_TRACE(step);
    std::optional<ui::LiveNews> news = news_after_sync();
    std::vector<ChatMessage> page = page_onto(shown);
    ASSERT_TRUE(news || !settled) << "the notices left it to the page";
    if (news) EXPECT_EQ(news->could_not_tell, !settled);
    if (news && !news->could_not_tell) {
      auto merged = ui::timeline::merge_live_news(shown, *news);
      ASSERT_TRUE(merged);
      ASSERT_EQ(merged->messages.size(), page.size());
      for (std::size_t i = 0; i < page.size(); ++i) EXPECT_EQ(merged->messages[i], page[i]) << "row " << i << " " << page[i].event_id;
      // Every changed row is named, and only those.
      for (std::size_t i = 0; i < shown.size(); ++i) {
        const bool named = std::find(merged->changes.changed.begin(), merged->changes.changed.end(), i) != merged->changes.changed.end();
        EXPECT_EQ(named, !(shown[i] == page[i])) << "row " << i;
      }
    }
    shown = std::move(page);
  }

  std::string redact(const tovren::testing::TestUser& user, const std::string& event_id) {
    auto r = hs_.request("PUT",
                         "/_matrix/client/v3/rooms/" + tovren::testing::TestHomeserver::encode(room) + "/redact/" +
                             tovren::testing::TestHomeserver::encode(event_id) + "/t" + std::to_string(++txn),
                         json::object(), user.access_token);
    EXPECT_EQ(r.status, 200);
    return r.status == 200 ? r.body.value("event_id", std::string()) : std::string();
  }

  // A page read completes the room's member list beside it; the notice of that (about the room as a
  // whole) is taken once it came, 2 s at the most.
  void take_member_list_notice() {
    for (int i = 0; i < 200 && ui::take_session_notices(session).items.empty(); ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  matrix::SessionPtr session;
  std::string room;
  std::vector<ChatMessage> shown;
  int txn = 0;
};

}  // namespace

TEST_F(LiveNewsRead, EachStepTakenInByNameEqualsTheNewestPageRead) {
  session = signed_in("alice");
  ASSERT_TRUE(session);
  auto alice = hs_.login("alice", "pw-alice");
  auto bob = hs_.register_user("bob", "pw-bob");
  room = hs_.create_room(alice, {{"name", "Lobby"}});
  hs_.invite(alice, room, bob.user_id);
  hs_.join_room(bob, room);
  const std::string first = hs_.send_message(bob, room, "first");
  sync(session);
  ui::take_session_notices(session);
  shown = page_onto({});
  ASSERT_FALSE(shown.empty());
  // The first page read completes the room's whole member list beside it: a notice about the room
  // as a whole.
  take_member_list_notice();

  const std::string second = hs_.send_message(bob, room, "second");
  expect_same_as_page("a new message");

  hs_.send_message(bob, room, "third");
  hs_.send_message(alice, room, "fourth");
  expect_same_as_page("two new messages in one sync, in the store's order");

  hs_.send_event(bob, room, "m.room.message",
                 {{"msgtype", "m.text"},
                  {"body", "* second, edited"},
                  {"m.new_content", {{"msgtype", "m.text"}, {"body", "second, edited"}}},
                  {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", second}}}});
  expect_same_as_page("an edit of a shown message");

  auto react = [&](const tovren::testing::TestUser& user, const std::string& target, const char* key) {
    return hs_.send_event(user, room, "m.reaction", {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", target}, {"key", key}}}});
  };
  const std::string thumbs = react(alice, first, "👍");
  react(bob, first, "🎉");
  react(bob, first, "👍");
  react(bob, second, "🎉");
  expect_same_as_page("reactions to shown messages");

  // The chip's first reaction goes while another stays: the page orders chips by their first one.
  redact(alice, thumbs);
  expect_same_as_page("a reaction's redaction that may move its chip", false);
  const std::string eyes = react(alice, second, "👀");
  const std::string second_eyes = react(bob, second, "👀");
  expect_same_as_page("a second chip");
  redact(bob, second_eyes);
  expect_same_as_page("a chip's later reaction redacted");

  redact(alice, eyes);
  expect_same_as_page("the last chip's only reaction redacted");

  const std::string doomed = hs_.send_message(bob, room, "to be deleted");
  expect_same_as_page("a message to delete");
  redact(bob, doomed);
  expect_same_as_page("a message's redaction");

  const std::string root = hs_.send_message(bob, room, "thread root");
  expect_same_as_page("a thread root");
  hs_.send_event(alice, room, "m.room.message",
                 {{"msgtype", "m.text"}, {"body", "in the thread"}, {"m.relates_to", {{"rel_type", "m.thread"}, {"event_id", root}}}});
  expect_same_as_page("a thread reply moves its root's summary");
  hs_.send_event(bob, room, "m.room.message",
                 {{"msgtype", "m.text"}, {"body", "again"}, {"m.relates_to", {{"rel_type", "m.thread"}, {"event_id", root}}}});
  hs_.send_message(alice, room, "after the thread");
  expect_same_as_page("a second reply and a message in one sync");

  hs_.send_event(alice, room, "m.room.message",
                 {{"msgtype", "m.text"}, {"body", "quoting"}, {"m.relates_to", {{"m.in_reply_to", {{"event_id", second}}}}}});
  const std::string fresh = hs_.send_message(bob, room, "new and reacted to");
  hs_.send_event(alice, room, "m.reaction", {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", fresh}, {"key", "👀"}}}});
  expect_same_as_page("a reply, and a new message with its reaction in the same sync");

  hs_.set_state(bob, room, "m.room.member", bob.user_id, {{"membership", "join"}, {"displayname", "Bobby"}});
  expect_same_as_page("a member's new name changes every row of theirs", false);

  hs_.send_message(bob, room, "after the rename");
  expect_same_as_page("a message after it");

  // A limited sync skips ahead: the page read merges the new stretch (and the filled gap).
  hs_.set_config({{"sync_timeline_limit", 2}});
  for (int i = 0; i < 6; ++i) hs_.send_message(bob, room, "burst " + std::to_string(i));
  expect_same_as_page("a limited sync", false);
  // That page read stores the member list whole again beside it (a limited sync leaves it incomplete).
  take_member_list_notice();
  hs_.set_config({{"sync_timeline_limit", 50}});
  hs_.send_message(bob, room, "after the burst");
  expect_same_as_page("a message after the burst");
}
