// A hostile event leaves the workspace syncing: after it, an ordinary message still reaches the
// open room, and the connection banner stays away. Each row gets a window of its own, so a row that
// stops the sync does not hide what the others do. An event too large for any homeserver leaves
// the other messages of its sync in view.
#include <QQuickItem>

#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "signed_in_window.h"

namespace tovren::testing {
namespace hostile_event_window_test {

using nlohmann::json;

struct Scene {
  TestHomeserver& hs;
  TestUser alice, bob, mallory;
  std::string room;

  // A to-device message from `from` to every device of Alice's.
  void send_to_device(const TestUser& from, const std::string& type, const json& content) {
    auto sent = hs.request("PUT", "/_matrix/client/v3/sendToDevice/" + hs.encode(type) + "/hostile",
                           json{{"messages", {{alice.user_id, {{"*", content}}}}}}, from.access_token);
    if (sent.status != 200) throw WindowTestFailure("the to-device message was refused: " + sent.raw);
  }
};

struct HostileRow {
  const char* name;
  std::function<void(Scene&)> send;
};

void PrintTo(const HostileRow& row, std::ostream* out) { *out << row.name; }

json nested(int depth) {
  json deep = json::array();
  for (int i = 0; i < depth; ++i) deep = json::array({std::move(deep)});
  return deep;
}

const HostileRow hostile_rows[] = {
    {"StrangerOlmWithNumericAlgorithm",
     [](Scene& s) {
       s.send_to_device(s.mallory, "m.room.encrypted", {{"algorithm", 5}, {"sender_key", "c2VuZGVy"}, {"ciphertext", json::object()}});
     }},
    {"MessageNestedThreeHundredLevelsDeep",
     [](Scene& s) { s.hs.send_event(s.bob, s.room, "m.room.message", {{"msgtype", "m.text"}, {"body", "deep"}, {"n", nested(300)}}); }},
    {"MessageWithNumericMsgtypeAndObjectBody",
     [](Scene& s) { s.hs.send_event(s.bob, s.room, "m.room.message", {{"msgtype", 5}, {"body", {{"text", "hi"}}}}); }},
};

class HostileEventWindow : public ::testing::TestWithParam<HostileRow> {};

TEST_P(HostileEventWindow, AnOrdinaryMessageSentAfterItStillAppearsInTheOpenRoom) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  Scene scene{hs, {}, hs.register_user("bob", "pw-bob"), hs.register_user("mallory", "pw-mallory"), {}};
  scene.room = hs.create_room(scene.bob, {{"name", "Lobby"}});
  scene.alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.invite(scene.bob, scene.room, scene.alice.user_id);
  hs.join_room(scene.alice, scene.room);
  open_room(session, scene.room, QStringLiteral("Lobby"));
  wait_for_message(session, hs.send_message(scene.bob, scene.room, "Before it."));

  GetParam().send(scene);
  wait_for_message(session, hs.send_message(scene.bob, scene.room, "After it."));
  session.wait_for_text(QStringLiteral("After it."));
  QQuickItem* banner = session.item(QStringLiteral("connection-banner"));
  EXPECT_TRUE(!banner || !banner->isVisible()) << "the connection banner shows";
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// A 16 MB poll (a few kilobytes as the homeserver sends it, gzipped) among other messages of one
// sync: the poll is left out, the messages before and after it in that sync show, and the
// connection banner stays away.
TEST(LargeEventWindow, TheOtherMessagesOfASyncCarryingAnEventTooLargeStillShow) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  open_room(session, room, QStringLiteral("Lobby"));
  wait_for_message(session, hs.send_message(bob, room, "Earlier."));

  std::string question;
  while (question.size() < 16'400'000) question += "Which of these do you take? ";
  std::string earlier;
  hold_syncs(session, [&] { earlier = hs.send_message(bob, room, "Just now."); });
  wait_for_message(session, earlier);
  const std::string before = hs.send_message(bob, room, "Before the poll.");
  hs.send_event(bob, room, "m.poll.start",
                {{"m.poll", {{"kind", "m.disclosed"}, {"max_selections", 1}, {"question", {{"m.text", {{{"body", question}}}}}},
                             {"answers", {{{"m.id", "a"}, {"m.text", {{{"body", "A"}}}}}}}}}});
  const std::string after = hs.send_message(bob, room, "After the poll.");
  hs.clear_faults();
  wait_for_message(session, after);
  wait_for_message(session, before);
  session.wait_for_text(QStringLiteral("Before the poll."));
  session.wait_for_text(QStringLiteral("After the poll."));
  QQuickItem* banner = session.item(QStringLiteral("connection-banner"));
  EXPECT_TRUE(!banner || !banner->isVisible()) << "the connection banner shows";
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileEventWindow, ::testing::ValuesIn(hostile_rows),
                         [](const ::testing::TestParamInfo<HostileRow>& row) { return std::string(row.param.name); });

}  // namespace hostile_event_window_test
}  // namespace tovren::testing
