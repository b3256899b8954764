// Another member sends in bursts while the room is open: 500 messages at about 50 a second each
// show once and in order, and a message followed at once by 20 reactions shows with them, also
// when the sync that brings the reactions skips ahead of the message. The sender is a second
// client on its own thread, sending to the test homeserver over HTTP as the window syncs.
#include <QQuickItem>
#include <QTest>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ui/root/tovren.h"
#include "ui/timeline/timeline_view.h"
#include "signed_in_window.h"

namespace tovren::testing {
namespace message_bursts_window_test {

std::string burst_body(int i) { return "Burst message " + std::to_string(i); }

// The bodies of the open room's rows, in the order the timeline lists them.
std::vector<std::string> row_bodies(WindowSession& session) {
  std::vector<std::string> bodies;
  for (const auto& row : session.root()->timeline()->row_model().rows()) bodies.push_back(row.message.body);
  return bodies;
}

// The reactions the row of the event shows, all chips counted; -1 without its row.
int reactions_on(WindowSession& session, const std::string& event_id) {
  for (const auto& row : session.root()->timeline()->row_model().rows()) {
    if (row.message.event_id != event_id) continue;
    int count = 0;
    for (const auto& chip : row.message.reactions) count += static_cast<int>(chip.event_ids.size());
    return count;
  }
  return -1;
}

const char* const reaction_keys[] = {"👍", "🎉", "❤️", "😀", "😂", "😮", "😢", "🙏", "👀", "🔥",
                                     "✅", "🚀", "🌟", "🍕", "☕", "🎵", "📌", "💡", "🐱", "🌈"};

void send_typing(TestHomeserver& hs, const TestUser& user, const std::string& room) {
  const std::string path = "/_matrix/client/v3/rooms/" + TestHomeserver::encode(room) + "/typing/" + TestHomeserver::encode(user.user_id);
  hs.request("PUT", path, {{"typing", true}, {"timeout", 30000}}, user.access_token);
}

void send_reactions(TestHomeserver& hs, const TestUser& user, const std::string& room, const std::string& message) {
  for (const char* key : reaction_keys)
    hs.send_event(user, room, "m.reaction", {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", message}, {"key", key}}}});
}

TEST(MessageBurstsWindow, FiveHundredMessagesAtFiftyASecondEachShowOnceInOrder) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  // Every sync brings all that is new: a sync that skips ahead is the gap filling's to test.
  hs.set_config({{"sync_timeline_default_limit", 1000}});
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Burst");
  hs.send_message(bob, room, "Before the burst");
  open_room(session, room, QStringLiteral("Burst"));
  session.wait_for_text(QStringLiteral("Before the burst"));

  constexpr int count = 500;
  std::atomic<bool> sent{false};
  std::string failure;
  std::thread sender([&, bob = bob, room = room] {
    try {
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < count; ++i) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(20) * i);  // the pace, not a check
        hs.send_message(bob, room, burst_body(i));
      }
    } catch (const std::exception& e) {
      failure = e.what();
    }
    sent = true;
  });
  const bool last_shown = QTest::qWaitFor(
      [&] {
        if (!sent) return false;
        auto bodies = row_bodies(session);
        return std::find(bodies.begin(), bodies.end(), burst_body(count - 1)) != bodies.end();
      },
      120000);
  sender.join();
  ASSERT_TRUE(failure.empty()) << failure;
  ASSERT_TRUE(last_shown) << "the last message of the burst never showed";
  session.wait_for_text(QString::fromStdString(burst_body(count - 1)));

  std::vector<std::string> burst;
  for (const std::string& body : row_bodies(session))
    if (body.starts_with("Burst message ")) burst.push_back(body);
  ASSERT_EQ(burst.size(), static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) ASSERT_EQ(burst[i], burst_body(i)) << "row " << i;
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(MessageBurstsWindow, AMessageFollowedAtOnceByTwentyReactionsShowsWithThem) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  hs.set_config({{"sync_timeline_default_limit", 1000}});
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Reacted");
  hs.send_message(bob, room, "Before the reactions");
  open_room(session, room, QStringLiteral("Reacted"));
  session.wait_for_text(QStringLiteral("Before the reactions"));

  std::string message;
  std::thread sender([&, bob = bob, room = room] {
    message = hs.send_message(bob, room, "React to this");
    send_reactions(hs, bob, room, message);
  });
  sender.join();
  QQuickItem* row = wait_for_message(session, message);
  ASSERT_TRUE(QTest::qWaitFor([&] { return reactions_on(session, message) == 20; }, 30000)) << reactions_on(session, message);
  EXPECT_EQ(row->property("body").toString(), QStringLiteral("React to this"));
  session.wait_for_text(QStringLiteral("React to this"));
  session.screenshot(QStringLiteral("message-with-twenty-reactions"));
}

// The sync after the message is held (a typing notice ends the one waiting) while the reactions
// come, so that the one answering brings more than a sync holds: the store begins its newest stretch with the last reactions alone. The
// message keeps its row, its place and the reactions that sync brought.
TEST(MessageBurstsWindow, AMessageKeepsItsRowWhenTheSyncWithItsReactionsSkipsAhead) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Skipped");
  const std::string before = hs.send_message(bob, room, "Before the reactions");
  open_room(session, room, QStringLiteral("Skipped"));
  session.wait_for_text(QStringLiteral("Before the reactions"));
  const std::string message = hs.send_message(bob, room, "React to this");
  wait_for_message(session, message);

  hold_syncs(session, [&] { send_typing(hs, bob, room); });
  send_reactions(hs, bob, room, message);
  hs.clear_faults();
  // The sync's timeline holds the last ten reactions (the homeserver's limit for the filter).
  ASSERT_TRUE(QTest::qWaitFor([&] { return reactions_on(session, message) >= 10; }, 30000)) << reactions_on(session, message);
  const std::vector<std::string> bodies = row_bodies(session);
  const std::vector<std::string> expected{"Before the reactions", "React to this"};
  ASSERT_GE(bodies.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(bodies.end() - 2, bodies.end()), expected);
  QQuickItem* row = wait_for_message(session, message);
  EXPECT_EQ(row->property("body").toString(), QStringLiteral("React to this"));
  EXPECT_TRUE(wait_for_message(session, before));
  session.screenshot(QStringLiteral("message-after-a-skipping-sync"));
}

}  // namespace message_bursts_window_test
}  // namespace tovren::testing
