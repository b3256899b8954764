// An incoming call in a direct chat, with real media: bob (his media from an rtc-node peer in the
// test's network namespace, through the loopback SFU and its focus service) calls alice, who is
// signed in through the form and has the chat open; the ring is heard on the speakers of the
// test's own PulseAudio daemon. She answers and hangs up, rejects, or bob gives up.
#include <QColor>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>

#include "call_focus.h"
#include "call_membership.h"
#include "matrix/session/call_notices.h"
#include "network_namespace.h"
#include "pulse_server.h"
#include "rtc_peer.h"
#include "signed_in_window.h"
#include "sink_recorder.h"
#include "tone.h"
#include "ui/app/room_rules.h"
#include "ui/root/tovren.h"
#include "ui/settings/voice_settings_view.h"
#include "ui/session_port/devices.h"

namespace tovren::testing {
namespace incoming_call_window_test {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Alice in her direct chat with bob, its conversation open, her calls connected to the session.
class IncomingCallWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    TOVREN_REQUIRE_NETWORK_NAMESPACE();
    pulse = std::make_unique<test::PulseServer>();
    ASSERT_TRUE(pulse->ready()) << pulse->log();
    pulse->pactl({"set-default-sink", "speakers"});
    window = std::make_unique<WindowSession>(WindowOptions{.homeserver = true});
    TestHomeserver& hs = window->homeserver();
    focus = std::make_unique<CallFocus>(hs);
    focus->trust_certificate_in_qt();
    focus->advertise_on(hs);
    bob = hs.register_user("bob", "pw-bob");
    alice = sign_in_through_the_form(*window, "alice", "pw-alice");
    // Both members may join the chat's call (its membership is a state event).
    chat = hs.create_room(bob, {{"preset", "trusted_private_chat"}, {"is_direct", true},
                                {"power_level_content_override", {{"events", {{member_type, 0}}}}}});
    hs.invite(bob, chat, alice.user_id);
    hs.join_room(alice, chat);
    hs.request("PUT", "/_matrix/client/v3/user/" + TestHomeserver::encode(alice.user_id) + "/account_data/m.direct",
               {{bob.user_id, {chat}}}, alice.access_token);
    device = ui::port::session_device_id(window->root()->state().session);
    ASSERT_FALSE(device.empty());
    window->click(QStringLiteral("direct-activity"));
    window->wait_for(q("room-" + chat), "visible", true);
    window->click(q("room-" + chat));
    ASSERT_TRUE(QTest::qWaitFor([&] {
      const RoomSummary* room = window->root()->state().room_by_id(chat);
      return window->root()->state().selected_room_id == chat && room && room->kind == RoomKind::Direct &&
             window->root()->state().call_session_ready;
    }, 30000)) << "the direct chat is open and calls are ready";
    speakers = std::make_unique<Recorder>("speakers.monitor");
  }

  // Bob starts the chat's call as a caller does: his membership, his media, then the ring.
  void bob_calls() {
    TestHomeserver& hs = window->homeserver();
    const std::string membership = set_membership(hs, bob, "PEERDEV", chat, focus->focus_url());
    ASSERT_FALSE(membership.empty());
    peer = std::make_unique<RtcPeer>(RtcPeerOptions{focus->sfu_url(), focus->access_token(bob.user_id + ":PEERDEV", chat), 440, false});
    ASSERT_TRUE(peer->wait_joined()) << "the peer did not join";
    notification = hs.send_event(bob, chat, matrix::call_notification_type,
                                 nlohmann::json::parse(matrix::call_notification_content(membership, true, false,
                                                                                         matrix::wall_clock_ms()).dump()));
    ASSERT_FALSE(notification.empty());
  }

  // The card shows who calls and where; the ring is heard on the speakers.
  void the_call_rings() {
    window->wait_for(QStringLiteral("incoming-call-dialog-card"), "visible", true);
    HttpResult profile = window->homeserver().request(
        "GET", "/_matrix/client/v3/profile/" + TestHomeserver::encode(bob.user_id) + "/displayname", nullptr, bob.access_token);
    const std::string bob_name = profile.status == 200 ? profile.body.value("displayname", bob.user_id) : bob.user_id;
    window->wait_for(QStringLiteral("incoming-call-caller"), "text", q(bob_name));
    window->wait_for(QStringLiteral("incoming-call-kind"), "text", QStringLiteral("Incoming call"));
    window->wait_for(QStringLiteral("decline-call"), "text", QStringLiteral("Reject"));
    window->wait_for(QStringLiteral("answer-call"), "text", QStringLiteral("Answer"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return holds_tone(*speakers, 784.0) && holds_tone(*speakers, 988.0); }, 30000))
        << "the ring was not heard on the speakers";
  }

  bool card_gone(int limit_ms = 30000) {
    return QTest::qWaitFor([&] { return window->item(QStringLiteral("incoming-call-dialog-card")) == nullptr; }, limit_ms);
  }
  CallSnapshot call() const { return window->root()->call_controller().snapshot_call_state(); }
  // Answers from the card and waits for the call to connect.
  void answer_until_connected() {
    window->click(QStringLiteral("answer-call"));
    EXPECT_TRUE(card_gone()) << "the card stayed after answering";
    ASSERT_TRUE(QTest::qWaitFor([&] { return call().phase == CallPhase::Connected; }, 90000))
        << "the call did not connect: " << window->root()->state().status_text;
  }

  // The chat's join face: the call bar alone at its own height, no stage over it, a join button
  // of a real size inside it, and the timeline taking the rest of the column under it.
  void expect_the_bar_alone() {
    WindowSession& session = *window;
    session.wait_for(QStringLiteral("call-join"), "visible", true);
    QQuickItem* area = session.item(QStringLiteral("call-area"));
    QQuickItem* join = session.item(QStringLiteral("call-join"));
    QQuickItem* messages = session.item(QStringLiteral("messages"));
    ASSERT_TRUE(area && join && messages);
    const auto bottom = [](QQuickItem* item) { return item->mapToScene(QPointF(0, item->height())).y(); };
    const auto top = [](QQuickItem* item) { return item->mapToScene(QPointF(0, 0)).y(); };
    // The bar: the button with the row's margins above and below it, and the area's 1 px border.
    const auto bar_alone = [&] {
      return join->height() >= 24 && area->height() >= join->height() + 1 && area->height() <= join->height() + 2.5 * 16 + 1 &&
             top(join) >= top(area) && bottom(join) <= bottom(area) - 1;
    };
    ASSERT_TRUE(QTest::qWaitFor(bar_alone, 15000))
        << "the join face is " << area->height() << " px high, its button " << join->height() << " px";
    EXPECT_FALSE(shown(session, QStringLiteral("call-stage"))) << "a stage over the join face";
    EXPECT_TRUE(shown(session, QStringLiteral("messages")));
    EXPECT_TRUE(shown(session, QStringLiteral("composer-input")));
    EXPECT_GE(top(messages), bottom(area));
    EXPECT_GT(messages->height(), 4 * area->height()) << "the timeline does not take the column under the bar";
  }
  nlohmann::json membership() { return own_membership(window->homeserver(), alice, device, chat); }

  // The events of one type in the chat, newest first, as bob reads them.
  std::vector<nlohmann::json> chat_events(const std::string& type) {
    HttpResult got = window->homeserver().request(
        "GET", "/_matrix/client/v3/rooms/" + TestHomeserver::encode(chat) + "/messages?dir=b&limit=50", nullptr,
        bob.access_token);
    std::vector<nlohmann::json> found;
    if (got.status != 200) return found;
    for (const auto& event : got.body.value("chunk", nlohmann::json::array()))
      if (event.value("type", "") == type) found.push_back(event);
    return found;
  }

  std::unique_ptr<test::PulseServer> pulse;
  std::unique_ptr<WindowSession> window;
  std::unique_ptr<CallFocus> focus;
  std::unique_ptr<RtcPeer> peer;
  std::unique_ptr<Recorder> speakers;
  TestUser bob, alice;
  std::string chat, device, notification;
};

TEST_F(IncomingCallWindow, AnsweringJoinsTheCallAndHangingUpLeavesNoMembership) {
  WindowSession& session = *window;
  bob_calls();
  the_call_rings();

  ASSERT_NO_FATAL_FAILURE(answer_until_connected());
  EXPECT_EQ(call().call_room_id, chat);
  EXPECT_TRUE(QTest::qWaitFor([&] { return membership().value("device_id", "") == device; }, 30000))
      << "no membership after answering: " << membership().dump();
  session.wait_for(QStringLiteral("call-hangup"), "visible", true);
  EXPECT_TRUE(peer->wait_event("participant_connected", alice.user_id + ":" + device)) << "the peer did not see Tovren";
  const std::size_t answered_at = speakers->samples().size();
  EXPECT_TRUE(QTest::qWaitFor([&] { return holds_tone(*speakers, 440.0, answered_at); }, 60000))
      << "bob's tone was not heard";
  EXPECT_TRUE(chat_events(matrix::call_decline_type).empty()) << "an answered call was declined";

  session.click(QStringLiteral("call-hangup"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return membership().empty(); }, 30000))
      << "the membership was not withdrawn: " << membership().dump();
  // Outside its call the chat's bar has no call controls; bob is still in the call, so it offers to join.
  session.wait_for(QStringLiteral("call-hangup"), "visible", false);
  ASSERT_NO_FATAL_FAILURE(expect_the_bar_alone());
  EXPECT_EQ(call().phase, CallPhase::Idle);
}

// A speaker chosen on the Voice & Video page during a call stays in force after it: bob is heard on
// it during the call, and once alice has hung up, bob's next ring is heard there too, not on the
// speaker the first ring came from.
TEST_F(IncomingCallWindow, AfterACallTheNextRingIsHeardOnTheSpeakerChosenDuringIt) {
  WindowSession& session = *window;
  ASSERT_FALSE(pulse->pactl({"load-module", "module-null-sink", "sink_name=headphones", "rate=48000",
                             "sink_properties=device.description=Headphones"}).empty());
  Recorder headphones("headphones.monitor");
  bob_calls();
  the_call_rings();
  ASSERT_NO_FATAL_FAILURE(answer_until_connected());

  // The headphones, chosen during the call: bob is heard there.
  session.key(Qt::Key_Comma, Qt::ControlModifier);
  session.wait_for(QStringLiteral("settings-window"), "visible", true);
  session.click(QStringLiteral("settings-tab-Voice & Video"));
  session.wait_for(QStringLiteral("settings-title"), "text", QStringLiteral("Voice & Video"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.root()->voice_settings()->speaker().entries.size() == 4; }, 30000));
  session.wait_for(QStringLiteral("device-choice-1"), "enabled", true);
  click_in_view(session, QStringLiteral("settings-content"), QStringLiteral("device-choice-1"));
  session.wait_for(QStringLiteral("device-choice-1-option-3"), "visible", true);
  session.click(QStringLiteral("device-choice-1-option-3"));
  session.wait_for(QStringLiteral("device-choice-1"), "label", QStringLiteral("Headphones"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !session.root()->state().media_change_in_progress; }, 40000));
  ASSERT_FALSE(session.root()->state().voice_settings.media_error.has_value())
      << *session.root()->state().voice_settings.media_error;
  const std::size_t chosen_at = headphones.samples().size();
  EXPECT_TRUE(QTest::qWaitFor([&] { return holds_tone(headphones, 440.0, chosen_at); }, 60000))
      << "bob was not heard on the headphones";
  session.click(QStringLiteral("close-settings"));
  session.wait_for(QStringLiteral("call-hangup"), "visible", true);

  session.click(QStringLiteral("call-hangup"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return membership().empty(); }, 30000))
      << "the membership was not withdrawn: " << membership().dump();
  EXPECT_EQ(call().phase, CallPhase::Idle);

  // Bob hangs up and calls again: the ring is heard on the headphones.
  set_membership(session.homeserver(), bob, "PEERDEV", chat, "");
  peer->leave();
  session.wait_for(QStringLiteral("call-join"), "visible", false);
  const std::size_t on_headphones = headphones.samples().size();
  const std::size_t on_speakers = speakers->samples().size();
  bob_calls();
  session.wait_for(QStringLiteral("incoming-call-dialog-card"), "visible", true);
  EXPECT_TRUE(QTest::qWaitFor([&] {
    return holds_tone(headphones, 784.0, on_headphones) && holds_tone(headphones, 988.0, on_headphones);
  }, 30000)) << "the ring after the call was not heard on the speaker chosen during it";
  EXPECT_FALSE(holds_tone(*speakers, 784.0, on_speakers)) << "the ring after the call came from the old speaker";
}

// Bob is in the chat's call without ringing (he rang earlier, or just went in): the chat shows the
// call bar with "Join Voice", which joins his call; once he has left, the bar goes.
TEST_F(IncomingCallWindow, TheChatOffersToJoinACallTheOtherPersonIsIn) {
  WindowSession& session = *window;
  // The call bar is made the first time it shows.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shown(session, QStringLiteral("call-join")); }, 15000));
  TestHomeserver& hs = session.homeserver();
  ASSERT_FALSE(set_membership(hs, bob, "PEERDEV", chat, focus->focus_url()).empty());
  peer = std::make_unique<RtcPeer>(RtcPeerOptions{focus->sfu_url(), focus->access_token(bob.user_id + ":PEERDEV", chat), 440, false});
  ASSERT_TRUE(peer->wait_joined()) << "the peer did not join";

  ASSERT_NO_FATAL_FAILURE(expect_the_bar_alone());
  session.screenshot(QStringLiteral("incoming-call-join-face"));
  QQuickItem* join = session.item(QStringLiteral("call-join"));
  EXPECT_EQ(join->property("text").toString(), QStringLiteral("Join Voice"));
  EXPECT_EQ(accessible_name(join), QStringLiteral("Join Voice"));
  EXPECT_FALSE(session.item(QStringLiteral("call-hangup"))->isVisible());
  EXPECT_EQ(session.item(QStringLiteral("incoming-call-dialog-card")), nullptr) << "a call without a ring rang";

  session.click(QStringLiteral("call-join"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return call().phase == CallPhase::Connected; }, 90000))
      << "the call did not connect: " << session.root()->state().status_text;
  EXPECT_EQ(call().call_room_id, chat);
  EXPECT_TRUE(QTest::qWaitFor([&] { return membership().value("device_id", "") == device; }, 30000))
      << "no membership after joining: " << membership().dump();
  session.wait_for(QStringLiteral("call-hangup"), "visible", true);
  EXPECT_FALSE(session.item(QStringLiteral("call-join"))->isVisible());
  // In the call the stage stands over the bar.
  session.wait_for(QStringLiteral("call-stage"), "visible", true);
  EXPECT_TRUE(peer->wait_event("participant_connected", alice.user_id + ":" + device)) << "the peer did not see Tovren";
  // Joining a call that was going on notifies nobody.
  EXPECT_TRUE(chat_events(matrix::call_notification_type).empty()) << "joining bob's call rang him";

  session.click(QStringLiteral("call-hangup"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return membership().empty(); }, 30000))
      << "the membership was not withdrawn: " << membership().dump();
  ASSERT_NO_FATAL_FAILURE(expect_the_bar_alone());
  // Bob leaves too: nobody is in the chat's call, and the bar goes.
  set_membership(hs, bob, "PEERDEV", chat, "");
  peer->leave();
  session.wait_for(QStringLiteral("call-join"), "visible", false);
  EXPECT_EQ(call().phase, CallPhase::Idle);
}

// A join in the chat whose focus cannot be reached: the window's notice says which call could not
// be joined and why, and offers "Retry join"; once the focus is back, the retry joins and the notice
// goes.
TEST_F(IncomingCallWindow, AJoinThatCannotReachItsFocusSaysSoInANoticeAndItsRetryJoins) {
  WindowSession& session = *window;
  TestHomeserver& hs = session.homeserver();
  ASSERT_FALSE(set_membership(hs, bob, "PEERDEV", chat, focus->focus_url()).empty());
  session.wait_for(QStringLiteral("call-join"), "visible", true);
  focus.reset();  // bob's membership still names it

  session.click(QStringLiteral("call-join"));
  session.wait_for(QStringLiteral("call-failure-action"), "visible", true);
  const RoomSummary* room = session.root()->state().room_by_id(chat);
  ASSERT_NE(room, nullptr);
  session.wait_for(QStringLiteral("error-notice-title"), "text", q("Could not join " + ui::room_display_name(session.root()->state(), *room)));
  const std::string why = session.item(QStringLiteral("error-notice-text"))->property("text").toString().toStdString();
  EXPECT_TRUE(why.starts_with("Could not join the call: ") && why.size() > std::string("Could not join the call: ").size()) << why;
  EXPECT_EQ(session.item(QStringLiteral("call-failure-action"))->property("text").toString(), QStringLiteral("Retry join"));
  // The notice's close mark stands out from the notice it closes.
  const QVariant close_colour = session.item(QStringLiteral("dismiss-error-notice"))->property("labelColor");
  ASSERT_TRUE(close_colour.isValid());
  EXPECT_NE(close_colour.value<QColor>(), session.item(QStringLiteral("error-notice"))->property("color").value<QColor>());
  EXPECT_EQ(call().phase, CallPhase::Idle);
  EXPECT_TRUE(membership().empty()) << "a failed join left a membership: " << membership().dump();
  session.screenshot(QStringLiteral("call-failure-notice"));

  // The focus is back under a new address, which bob's membership names.
  focus = std::make_unique<CallFocus>(hs);
  focus->trust_certificate_in_qt();
  focus->advertise_on(hs);
  ASSERT_FALSE(set_membership(hs, bob, "PEERDEV", chat, focus->focus_url()).empty());
  peer = std::make_unique<RtcPeer>(RtcPeerOptions{focus->sfu_url(), focus->access_token(bob.user_id + ":PEERDEV", chat), 440, false});
  ASSERT_TRUE(peer->wait_joined()) << "the peer did not join";
  // A retry before the window has synced bob's new membership fails like the first try, and puts
  // up a notice of its own: the user retries until it works.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    if (call().phase == CallPhase::Connected) return true;
    QQuickItem* retry = session.item(QStringLiteral("call-failure-action"));
    if (call().phase == CallPhase::Idle && retry && retry->isVisible()) session.click(QStringLiteral("call-failure-action"));
    return false;
  }, 120000)) << "the call did not connect on retry: " << session.root()->state().status_text;
  EXPECT_EQ(call().call_room_id, chat);
  session.wait_for(QStringLiteral("error-notice"), "visible", false);
  EXPECT_TRUE(peer->wait_event("participant_connected", alice.user_id + ":" + device)) << "the peer did not see Tovren";
  EXPECT_TRUE(QTest::qWaitFor([&] { return membership().value("device_id", "") == device; }, 30000)) << membership().dump();
}

TEST_F(IncomingCallWindow, RejectingDeclinesToTheCallerAndJoinsNothing) {
  WindowSession& session = *window;
  bob_calls();
  the_call_rings();

  session.click(QStringLiteral("decline-call"));
  EXPECT_TRUE(card_gone()) << "the card stayed after rejecting";
  EXPECT_TRUE(QTest::qWaitFor([&] {
    const auto declines = chat_events(matrix::call_decline_type);
    return declines.size() == 1 && declines[0].value("sender", "") == alice.user_id &&
           declines[0]["content"]["m.relates_to"].value("event_id", "") == notification;
  }, 30000)) << "no decline of bob's ring reached the chat";
  EXPECT_EQ(call().phase, CallPhase::Idle);
  EXPECT_FALSE(call().incoming_call);
  EXPECT_TRUE(membership().empty()) << "rejecting left a membership: " << membership().dump();
  // The ring stops: nothing of it is played once the card has gone and the queued cue has ended.
  const std::size_t after = speakers->samples().size() + 48000 * 2;
  ASSERT_TRUE(QTest::qWaitFor([&] { return speakers->samples().size() > after + 48000 * 3; }, 30000));
  EXPECT_FALSE(holds_tone(*speakers, 784.0, after)) << "it still rang after rejecting";
}

TEST_F(IncomingCallWindow, TheRingEndsWhenTheCallerGivesUp) {
  bob_calls();
  the_call_rings();

  // Bob hangs up: his membership goes and his media leave; the ring ends by itself.
  set_membership(window->homeserver(), bob, "PEERDEV", chat, "");
  peer->leave();
  EXPECT_TRUE(card_gone(60000)) << "it kept ringing after the caller left";
  EXPECT_EQ(call().phase, CallPhase::Idle);
  EXPECT_TRUE(membership().empty()) << membership().dump();
  EXPECT_TRUE(chat_events(matrix::call_decline_type).empty()) << "a call nobody answered was declined";
}

}  // namespace incoming_call_window_test
}  // namespace tovren::testing
