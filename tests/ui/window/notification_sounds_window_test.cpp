// The message and invitation cues through the real window, heard on the speakers of a PulseAudio
// daemon of the test's own: a message in a room the user does not look at plays the message cue, a
// message in the room on screen plays nothing unless search results hide it, an invitation plays
// the invitation cue, and the Sounds page's two switches silence them. A speaker that went away is
// said on the Voice & Video page as the notification sound device's failure.
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "../../audio/pulse_server.h"
#include "../../audio/sink_recorder.h"
#include "call/call_media.h"
#include "signed_in_window.h"
#include "three_users.h"
#include "ui/pickers/menu_entry_item.h"
#include "ui/root/tovren.h"
#include "ui/settings/voice_settings_view.h"

namespace tovren::testing {
namespace notification_sounds_window_test {

// The message cue ends on 988 Hz; the invitation cue on 784 Hz (no call rings in these tests).
constexpr double message_tone = 988.0;
constexpr double invitation_tone = 784.0;

void press(WindowSession& session, const QString& name) { click_in_view(session, QStringLiteral("settings-content"), name); }

void open_sounds_page(WindowSession& session) {
  session.click(QStringLiteral("profile-settings"));
  session.wait_for(QStringLiteral("settings-window"), "visible", true);
  session.click(QStringLiteral("settings-tab-Sounds"));
  session.wait_for(QStringLiteral("settings-title"), "text", QStringLiteral("Sounds"));
}

void close_settings(WindowSession& session) {
  session.click(QStringLiteral("close-settings"));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* card = session.item(QStringLiteral("settings-window"));
    return !card || !card->isVisible();
  }, 10000)) << "the settings window stays open";
}

// Whether the speakers play `hz` after sample `from` within the time.
bool heard(Recorder& speakers, double hz, std::size_t from, int within_ms = 20000) {
  return QTest::qWaitFor([&] { return holds_tone(speakers, hz, from); }, within_ms);
}

// Whether the engine for sounds is closed (nothing played for a while).
bool sounds_at_rest(WindowSession& session) {
  auto adapter = session.root()->call_controller().adapter();
  auto* media = adapter ? dynamic_cast<MediaCallAdapter*>(adapter->get()) : nullptr;
  if (!media) return false;
  std::lock_guard lock(media->media()->mutex);
  return !media->media()->feedback_engine && !media->media()->feedback_thread_running;
}

class NotificationSoundsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    pulse = std::make_unique<test::PulseServer>();
    ASSERT_TRUE(pulse->ready()) << pulse->log();
    pulse->pactl({"set-default-sink", "speakers"});
    window = std::make_unique<WindowSession>(WindowOptions{.homeserver = true});
    rooms = alice_in_bobs_lobby_and_games(*window);
    window->homeserver().send_message(rooms.bob, rooms.lobby, "Hello in the lobby.");
    open_room(*window, rooms.lobby, QStringLiteral("Lobby"));
    window->wait_for_text(QStringLiteral("Hello in the lobby."));
    window->window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));
    // The invitations of the set-up may have played their cue: the recording starts after it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sounds_at_rest(*window); }, 30000)) << "an engine for sounds stayed open";
    speakers = std::make_unique<Recorder>("speakers.monitor");
  }
  void TearDown() override {
    speakers.reset();
    window.reset();
  }

  // Bob writes in the games room, which the user is not looking at; its unread mark shows.
  void bob_writes_in_games(const std::string& text) {
    window->homeserver().send_message(rooms.bob, rooms.games, text);
    window->wait_for(QStringLiteral("room-unread-") + q(rooms.games), "visible", true);
  }

  std::unique_ptr<test::PulseServer> pulse;
  std::unique_ptr<WindowSession> window;
  BobsTwoRooms rooms;
  std::unique_ptr<Recorder> speakers;
};

TEST_F(NotificationSoundsWindow, MessagesAndInvitationsPlayTheirCuesUnlessTheirSwitchIsOff) {
  WindowSession& session = *window;
  TestHomeserver& hs = session.homeserver();

  // A message elsewhere: the message cue, not the invitation's.
  std::size_t mark = speakers->samples().size();
  bob_writes_in_games("Anyone for a game?");
  EXPECT_TRUE(heard(*speakers, message_tone, mark)) << "the message cue was not heard";
  EXPECT_FALSE(holds_tone(*speakers, invitation_tone, mark)) << "a message played the invitation cue";

  // A message in the room on screen is silent; behind search results it is not on screen.
  mark = speakers->samples().size();
  const std::string seen = hs.send_message(rooms.bob, rooms.lobby, "Right in front of you");
  wait_for_message(session, seen);
  EXPECT_FALSE(heard(*speakers, message_tone, mark, 3000)) << "a message in the room on screen played the cue";
  session.key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  session.wait_for(QStringLiteral("message-search-panel"), "visible", true);
  mark = speakers->samples().size();
  hs.send_message(rooms.bob, rooms.lobby, "Behind the search results");
  EXPECT_TRUE(heard(*speakers, message_tone, mark)) << "a message hidden by the search panel was silent";
  session.key(Qt::Key_Escape);
  session.wait_for(QStringLiteral("message-search-panel"), "visible", false);

  // An invitation: the invitation cue (one cue at most every 650 ms: this one comes a while later).
  QTest::qWait(1000);
  const std::string den = hs.create_room(rooms.bob, {{"name", "Den"}});
  mark = speakers->samples().size();
  hs.invite(rooms.bob, den, rooms.alice.user_id);
  EXPECT_TRUE(heard(*speakers, invitation_tone, mark)) << "the invitation cue was not heard";

  // The Sounds page's switches silence each.
  open_sounds_page(session);
  session.wait_for(QStringLiteral("message-sounds"), "checked", true);
  session.wait_for(QStringLiteral("invite-sounds"), "checked", true);
  press(session, QStringLiteral("message-sounds"));
  session.wait_for(QStringLiteral("message-sounds"), "checked", false);
  press(session, QStringLiteral("invite-sounds"));
  session.wait_for(QStringLiteral("invite-sounds"), "checked", false);
  session.screenshot(QStringLiteral("sounds-page-cues-off"));
  close_settings(session);
  open_room(session, rooms.lobby, QStringLiteral("Lobby"));
  mark = speakers->samples().size();
  bob_writes_in_games("Still nobody for a game?");
  const std::string loft = hs.create_room(rooms.bob, {{"name", "Loft"}});
  hs.invite(rooms.bob, loft, rooms.alice.user_id);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const RoomSummary* invited = session.root()->state().room_by_id(loft);
    return invited && invited->kind == RoomKind::Invite;
  }, 20000)) << "the invitation did not arrive";
  EXPECT_FALSE(heard(*speakers, message_tone, mark, 3000)) << "the message cue played with its switch off";
  EXPECT_FALSE(holds_tone(*speakers, invitation_tone, mark)) << "the invitation cue played with its switch off";
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST_F(NotificationSoundsWindow, ASpeakerThatWentAwayIsSaidAsTheNotificationSoundDevicesFailure) {
  WindowSession& session = *window;
  const std::string module = pulse->pactl({"load-module", "module-null-sink", "sink_name=headphones", "rate=48000",
                                           "sink_properties=device.description=Headphones"});
  ASSERT_FALSE(module.empty());
  session.click(QStringLiteral("profile-settings"));
  session.wait_for(QStringLiteral("settings-window"), "visible", true);
  session.wait_for(QStringLiteral("settings-title"), "text", QStringLiteral("Voice & Video"));
  session.wait_for(QStringLiteral("device-choice-1"), "enabled", true);
  ui::VoiceSettingsView* view = session.root()->voice_settings();
  int headphones = -1;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const QVariantList entries = view->speaker().entries;
    for (int i = 0; i < entries.size(); ++i)
      if (entries[i].value<ui::MenuEntryItem>().label == QStringLiteral("Headphones")) headphones = i;
    return headphones >= 0;
  }, 20000)) << "the headphones are not listed";
  press(session, QStringLiteral("device-choice-1"));
  const QString option = QStringLiteral("device-choice-1-option-") + QString::number(headphones);
  session.wait_for(option, "visible", true);
  session.click(option);
  session.wait_for(QStringLiteral("device-choice-1"), "label", QStringLiteral("Headphones"));
  pulse->pactl({"unload-module", QString::fromStdString(module).trimmed()});
  // No engine for sounds stays open at rest: the next cue opens one on the chosen speaker.
  ASSERT_TRUE(QTest::qWaitFor([&] { return sounds_at_rest(session); }, 30000)) << "an engine for sounds stayed open";

  // With the page still open the room is not on screen: its message asks for the cue, whose speaker
  // is gone.
  session.homeserver().send_message(rooms.bob, rooms.games, "Anyone for a game?");
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* problem = session.item(QStringLiteral("audio-problem"));
    return problem && problem->isVisible() &&
           problem->property("text").toString().startsWith(QStringLiteral("Notification sound device: "));
  }, 30000)) << session.root()->state().voice_settings.media_error.value_or("no problem said");
  session.screenshot(QStringLiteral("notification-sound-device-failed"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace notification_sounds_window_test
}  // namespace tovren::testing
