// Push-to-talk on the Voice & Video settings page through the real window, with the real global
// backend on the test's X server: a binding is recorded by pressing it and shows its modifier
// names, the backend restarts with it, and the release delay changes without a restart; Escape
// ends a recording and nothing else; the push-to-talk tone switch shows under the block.
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

#include "signed_in_window.h"
#include "ui/layers/layer_dismissal.h"
#include "ui/ptt/ptt_services.h"
#include "ui/app/root_services.h"
#include "ui/ptt/ptt_handlers.h"
#include "ui/root/tovren.h"

namespace tovren::testing {
namespace ptt_settings_window_test {

// The settings page scrolls; a control below its fold is brought into it before the click.
void press(WindowSession& session, const QString& name) { click_in_view(session, QStringLiteral("settings-content"), name); }

TEST(PttSettingsWindow, ABindingIsRecordedByPressingItAndTheDelayAppliesAtOnce) {
  const ui::RootServices saved = ui::root_services();
  ui::install_push_to_talk_services();
  {
    WindowSession session({.homeserver = true});
    sign_in_through_the_form(session, "alice", "pw-alice");

    session.click(QStringLiteral("profile-settings"));
    session.wait_for(QStringLiteral("settings-window"), "visible", true);
    session.click(QStringLiteral("settings-tab-Voice & Video"));
    session.wait_for(QStringLiteral("settings-title"), "text", QStringLiteral("Voice & Video"));
    // The X11 key grab took the saved binding.
    session.wait_for(QStringLiteral("ptt-status"), "text", QStringLiteral("Global push-to-talk active."));
    session.wait_for(QStringLiteral("ptt-binding-text-0"), "text", QStringLiteral("Ctrl + Space"));

    // Recording: Control held with K gives the modifier's name first.
    session.click(QStringLiteral("ptt-edit-0"));
    session.wait_for(QStringLiteral("ptt-edit-0"), "text", QStringLiteral("Stop Recording"));
    QTest::mouseMove(session.window(), QPoint(5, session.window()->height() - 5));
    session.screenshot(QStringLiteral("ptt-settings-recording"));
    session.key(Qt::Key_K, Qt::ControlModifier);
    session.wait_for(QStringLiteral("ptt-binding-text-0"), "text", QStringLiteral("CTRL + K"));
    session.wait_for(QStringLiteral("ptt-edit-0"), "text", QStringLiteral("Edit Keybind"));
    // The backend was restarted with the new binding and reports again.
    session.wait_for(QStringLiteral("ptt-status"), "text", QStringLiteral("Global push-to-talk active."));

    // A second row, recorded from Shift pressed and let go alone.
    session.click(QStringLiteral("ptt-add-binding"));
    session.wait_for(QStringLiteral("ptt-binding-text-1"), "text", QStringLiteral("Press Edit Keybind"));
    session.click(QStringLiteral("ptt-edit-1"));
    session.wait_for(QStringLiteral("ptt-edit-1"), "text", QStringLiteral("Stop Recording"));
    session.key(Qt::Key_Shift);
    session.wait_for(QStringLiteral("ptt-binding-text-1"), "text", QStringLiteral("SHIFT"));
    EXPECT_TRUE(shown(session, QStringLiteral("ptt-delete-1")));
    EXPECT_FALSE(shown(session, QStringLiteral("ptt-delete-0")));

    // "Stop Recording" keeps the row as it was.
    session.click(QStringLiteral("ptt-edit-1"));
    session.wait_for(QStringLiteral("ptt-edit-1"), "text", QStringLiteral("Stop Recording"));
    session.click(QStringLiteral("ptt-edit-1"));
    session.wait_for(QStringLiteral("ptt-edit-1"), "text", QStringLiteral("Edit Keybind"));
    EXPECT_EQ(text_of(session, QStringLiteral("ptt-binding-text-1")), QStringLiteral("SHIFT"));

    // The release delay.
    session.wait_for(QStringLiteral("ptt-release-value"), "text", QStringLiteral("0 ms"));
    // The wheel brings the slider up; a click on its middle moves it there: shown, and used from
    // the next release on.
    click_in_view(session, QStringLiteral("settings-content"), QStringLiteral("ptt-release"), {}, ScrollBy::Wheel);
    session.wait_for(QStringLiteral("ptt-release-value"), "text", QStringLiteral("1000 ms"));
    EXPECT_EQ(session.root()->state().settings.ptt_release_delay_ms, 1000u);
    EXPECT_EQ(text_of(session, QStringLiteral("ptt-binding-text-0")), QStringLiteral("CTRL + K"));
  }
  ui::install_root_services(saved);
}

TEST(PttSettingsWindow, EscapeEndsARecordingOnlyAndTheToneSwitchFollowsTheBlock) {
  const ui::RootServices saved = ui::root_services();
  ui::install_push_to_talk_services();
  {
    WindowSession session({.homeserver = true});
    sign_in_through_the_form(session, "alice", "pw-alice");
    session.click(QStringLiteral("profile-settings"));
    session.wait_for(QStringLiteral("settings-window"), "visible", true);
    session.click(QStringLiteral("settings-tab-Voice & Video"));
    session.wait_for(QStringLiteral("settings-title"), "text", QStringLiteral("Voice & Video"));
    session.wait_for(QStringLiteral("ptt-binding-text-0"), "text", QStringLiteral("Ctrl + Space"));

    // Escape while a row records: the recording ends, the binding and the settings window stay.
    press(session, QStringLiteral("ptt-edit-0"));
    session.wait_for(QStringLiteral("ptt-edit-0"), "text", QStringLiteral("Stop Recording"));
    session.key(Qt::Key_Escape);
    session.wait_for(QStringLiteral("ptt-edit-0"), "text", QStringLiteral("Edit Keybind"));
    EXPECT_TRUE(shown(session, QStringLiteral("settings-window")));
    EXPECT_FALSE(ui::is_layer_closing(session.root()->state(), "settings-overlay")) << "the window does not start closing";
    EXPECT_EQ(session.root()->state().main_view, ui::MainView::Settings);
    EXPECT_EQ(text_of(session, QStringLiteral("ptt-binding-text-0")), QStringLiteral("Ctrl + Space"));
    EXPECT_FALSE(session.root()->state().ptt.binding_recording.row.has_value());

    // The tone switch under the block is the Sounds page's: off here is off there.
    session.wait_for(QStringLiteral("push-to-talk-sounds"), "checked", true);
    press(session, QStringLiteral("push-to-talk-sounds"));
    session.wait_for(QStringLiteral("push-to-talk-sounds"), "checked", false);
    session.screenshot(QStringLiteral("ptt-settings-tone-switch"));
    EXPECT_FALSE(session.root()->state().settings.sound_switches.push_to_talk);
    session.click(QStringLiteral("settings-tab-Sounds"));
    session.wait_for(QStringLiteral("settings-title"), "text", QStringLiteral("Sounds"));
    session.wait_for(QStringLiteral("push-to-talk-sounds"), "checked", false);

    session.click(QStringLiteral("settings-tab-Voice & Video"));
    session.wait_for(QStringLiteral("settings-title"), "text", QStringLiteral("Voice & Video"));
    session.wait_for(QStringLiteral("push-to-talk-sounds"), "checked", false);

  }
  ui::install_root_services(saved);
}

// A push-to-talk key pressed while the quick switcher or the message search field has the keyboard
// types there and keys nothing; pressed anywhere else it holds push-to-talk while it is down.
TEST(PttWindow, TheSwitcherAndTheSearchFieldKeepTheirTypingFromPushToTalk) {
  WindowSession session({.homeserver = true});
  TwoUserRoom room = alice_joins_bobs_room(session, "Lounge");
  open_room(session, room.room, QStringLiteral("Lounge"));
  ui::Tovren& root = *session.root();
  root.update([](ui::RootUpdate& u) {
    ui::ptt::choose_voice_mode(u, VoiceInputMode::PushToTalk);
    u.state.settings.push_to_talk_keys = {"Space"};
  });
  root.call_controller().set_call_room_for_test(std::pair{room.room, std::string("Lounge")}, CallPhase::Connected);
  auto held = [&] { return root.call_controller().snapshot_call_state().push_to_talk_held; };
  auto press_space = [&] { QTest::keyPress(session.window(), Qt::Key_Space); };
  auto release_space = [&] { QTest::keyRelease(session.window(), Qt::Key_Space); };

  // In the composer the key holds push-to-talk until it is let go.
  session.click(QStringLiteral("composer-input"));
  session.wait_for(QStringLiteral("composer-input"), "activeFocus", true);
  press_space();
  EXPECT_TRUE(QTest::qWaitFor(held, 5000)) << "the key did not hold push-to-talk in the composer";
  release_space();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !held(); }, 5000)) << "letting go did not release push-to-talk";

  // In the quick switcher the space is part of what is typed.
  session.key(Qt::Key_K, Qt::ControlModifier);
  session.wait_for(QStringLiteral("quick-switch-input"), "activeFocus", true);
  session.type(QStringLiteral("Lo"));
  press_space();
  EXPECT_FALSE(held()) << "the switcher's typing keyed push-to-talk";
  release_space();
  session.type(QStringLiteral("u"));
  session.wait_for(QStringLiteral("quick-switch-input"), "text", QStringLiteral("Lo u"));
  EXPECT_FALSE(held());
  session.key(Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* card = session.item(QStringLiteral("quick-switch-dialog"));
    return !card || !card->isVisible();
  }, 10000)) << "the switcher stays open";

  // In the search field likewise.
  session.key(Qt::Key_F, Qt::ControlModifier);
  session.wait_for(QStringLiteral("search-query"), "activeFocus", true);
  session.type(QStringLiteral("quiet"));
  press_space();
  EXPECT_FALSE(held()) << "the search field's typing keyed push-to-talk";
  release_space();
  session.type(QStringLiteral("harbour"));
  session.wait_for(QStringLiteral("search-query"), "text", QStringLiteral("quiet harbour"));
  EXPECT_FALSE(held());
  root.call_controller().set_call_room_for_test(std::nullopt, CallPhase::Idle);
}

}  // namespace ptt_settings_window_test
}  // namespace tovren::testing
