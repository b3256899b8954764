// The camera and the screen share of a call through the real window, with real media: the test
// homeserver, the loopback SFU and its focus service, an rtc-node peer in the channel's call, a
// PulseAudio daemon of the test's own and the generated-frame camera (the suite's machines have no
// camera device). The camera control publishes the camera and the own tile shows its bars; turning
// it off withdraws the track. The share control opens the share picker, whose stream settings are
// saved and whose start shares the X11 screen as a tile of its own; the control then ends it.
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <variant>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "call/voice_session.h"
#include "call_focus.h"
#include "generated_camera.h"
#include "network_namespace.h"
#include "pulse_server.h"
#include "rtc_peer.h"
#include "signed_in_window.h"
#include "ui/root/tovren.h"
#include "ui/call/call_stage_view.h"
#include "ui/sidebar/sidebar_view.h"
#include "ui/user_widget/user_widget_view.h"
#include "video/camera.h"

namespace tovren::testing {
namespace {

constexpr const char* member_type = "org.matrix.msc3401.call.member";

struct InstalledCamera {
  explicit InstalledCamera(std::shared_ptr<video::CameraLayer> layer) { video::install_camera_layer(std::move(layer)); }
  ~InstalledCamera() { video::install_camera_layer(nullptr); }
};

std::shared_ptr<VoiceSession> voice_of(WindowSession& session) {
  return session.root()->call_controller().with_state(
      [](CallState& s) { return s.active_call ? s.active_call->voice : std::shared_ptr<VoiceSession>(); });
}

// The colours drawn at the middle of each bar of a 16:9 picture fitted into the item.
std::vector<QColor> drawn_bars(WindowSession& session, QQuickItem* item) {
  const QImage frame = session.window()->grabWindow();
  const double dpr = frame.devicePixelRatio();
  const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  const double w = std::min(box.width(), box.height() * 16.0 / 9.0);
  const double left = box.x() + (box.width() - w) / 2;
  std::vector<QColor> bars;
  for (int i = 0; i < 4; ++i)
    bars.push_back(frame.pixelColor(int((left + w * (i + 0.5) / 4) * dpr), int(box.center().y() * dpr)));
  return bars;
}

// Waits up to `ms` for the item's property (media steps outlast wait_for's own limit).
bool holds(WindowSession& session, const QString& name, const char* property, const QVariant& value, int ms) {
  return QTest::qWaitFor([&] {
    QQuickItem* item = session.item(name);
    return item && item->property(property) == value;
  }, ms);
}

bool near(const QColor& c, const std::array<std::uint8_t, 3>& rgb) {
  return std::abs(c.red() - rgb[0]) <= 40 && std::abs(c.green() - rgb[1]) <= 40 && std::abs(c.blue() - rgb[2]) <= 40;
}

// The call channel "Lounge" of bob's, whose call the peer (bob's device PEERDEV) is in; alice
// signs in through the form, joins the room and, by its sidebar row, its call.
struct Lounge {
  TestUser bob;
  TestUser alice;
  std::string room_id;
  std::unique_ptr<RtcPeer> peer;
};

void join_lounge_call(WindowSession& session, CallFocus& focus, Lounge& lounge) {
  TestHomeserver& hs = session.homeserver();
  focus.trust_certificate_in_qt();
  focus.advertise_on(hs);
  lounge.bob = hs.register_user("bob", "pw-bob");
  const TestUser& bob = lounge.bob;
  lounge.room_id = hs.create_room(
      bob, {{"name", "Lounge"}, {"preset", "public_chat"}, {"creation_content", {{"type", "org.matrix.msc3417.call"}}},
            {"power_level_content_override", {{"events", {{member_type, 0}}}}}});
  hs.request("PUT",
             "/_matrix/client/v3/rooms/" + TestHomeserver::encode(lounge.room_id) + "/state/" + member_type + "/" +
                 TestHomeserver::encode("_" + bob.user_id + "_PEERDEV_m.call"),
             {{"application", "m.call"}, {"call_id", ""}, {"device_id", "PEERDEV"}, {"scope", "m.room"},
              {"foci_active", {{{"type", "livekit"}, {"livekit_service_url", focus.focus_url()}}}}},
             bob.access_token);
  lounge.peer = std::make_unique<RtcPeer>(
      RtcPeerOptions{focus.sfu_url(), focus.access_token(bob.user_id + ":PEERDEV", lounge.room_id), 440, false});
  ASSERT_TRUE(lounge.peer->wait_joined()) << "the peer did not join";

  lounge.alice = sign_in_through_the_form(session, "alice", "pw-alice");
  hs.join_room(lounge.alice, lounge.room_id);
  ui::ChannelSidebar* sidebar = session.root()->channel_sidebar();
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const auto& rows = sidebar->snapshot().voice_rows;
    return rows.size() == 1 && session.root()->state().call_session_ready;
  }, 30000));
  session.click(QString::fromStdString(sidebar->snapshot().voice_rows.front().element_id));
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->call_controller().snapshot_call_state().phase == CallPhase::Connected; },
                              90000))
      << "the call did not connect: " << session.root()->state().status_text;
}

// The pop-out viewer's window, while the root holds one that is shown.
QQuickWindow* viewer_window(WindowSession& session) {
  auto* window = qobject_cast<QQuickWindow*>(session.root()->call_viewer_window());
  return window && window->isVisible() ? window : nullptr;
}

QQuickItem* viewer_item(WindowSession& session, const QString& name) {
  QQuickWindow* window = viewer_window(session);
  return window ? ui::find_item_by_name(window->contentItem(), name, /*shown_only=*/true) : nullptr;
}

// Clicks the viewer's control once its window shows it.
void click_in_viewer(WindowSession& session, const QString& name) {
  QQuickItem* target = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    target = viewer_item(session, name);
    return target && target->isEnabled() && target->width() > 0 && viewer_window(session)->isExposed();
  }, 30000)) << "no control \"" << name.toStdString() << "\" in the viewer";
  const QPoint point = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
  QTest::mouseClick(viewer_window(session), Qt::LeftButton, Qt::NoModifier, point);
}

// The colours drawn in the middle of each quadrant of a picture of `aspect` (width / height)
// letter-boxed into the item, in the order top-left, top-right, bottom-left, bottom-right.
Quadrants drawn_quadrants(QQuickWindow* window, QQuickItem* item, double aspect) {
  const QImage frame = window->grabWindow();
  const double dpr = frame.devicePixelRatio();
  const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  const double w = std::min(box.width(), box.height() * aspect), h = w / aspect;
  const double left = box.x() + (box.width() - w) / 2, top = box.y() + (box.height() - h) / 2;
  Quadrants quadrants{};
  for (int i = 0; i < 4; ++i) {
    const QColor c = frame.pixelColor(int((left + w * (i % 2 == 0 ? 0.25 : 0.75)) * dpr), int((top + h * (i < 2 ? 0.25 : 0.75)) * dpr));
    quadrants[i] = {c.red(), c.green(), c.blue()};
  }
  return quadrants;
}

std::string describe(const Quadrants& q) {
  std::string text;
  for (const Rgb& c : q) text += " (" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + ")";
  return text;
}

TEST(CallVideoWindow, TheCameraAndTheScreenShareArePublishedShownAndWithdrawn) {
  TOVREN_REQUIRE_NETWORK_NAMESPACE();
  test::PulseServer pulse;
  ASSERT_TRUE(pulse.ready()) << pulse.log();
  video::GeneratedCameraOptions options;
  options.width = 640;
  options.height = 360;
  options.format = video::CameraSourceFormat::Yuyv;
  InstalledCamera camera(video::generated_camera_layer(options));

  WindowSession session({.homeserver = true});
  CallFocus focus(session.homeserver());
  Lounge lounge;
  ASSERT_NO_FATAL_FAILURE(join_lounge_call(session, focus, lounge));
  const TestUser& alice = lounge.alice;
  std::shared_ptr<VoiceSession> voice = voice_of(session);
  ASSERT_TRUE(voice);

  // The camera: published, and the own tile draws its bars.
  const QString own_video = QString::fromStdString("participant-" + alice.user_id + "-video");
  session.click(QStringLiteral("turn-on-camera"));
  ASSERT_TRUE(holds(session, own_video, "hasPicture", true, 60000)) << session.root()->state().status_text;
  session.wait_for(own_video, "visible", true);
  EXPECT_TRUE(session.root()->call_controller().snapshot_call_state().camera_on);
  EXPECT_TRUE(voice->camera_track_sid().has_value()) << "the camera was not published";
  const std::vector<QColor> bars = drawn_bars(session, session.item(own_video));
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_TRUE(near(bars[i], video::kGeneratedCameraBars[i])) << "bar " << i << ": " << bars[i].name().toStdString();
  session.screenshot(QStringLiteral("call-video-camera"));
  // Off again: the track is withdrawn and the tile shows the avatar.
  session.click(QStringLiteral("turn-on-camera"));
  EXPECT_TRUE(holds(session, own_video, "visible", false, 30000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !voice->camera_track_sid(); }, 30000)) << "the camera track stayed";

  // The share picker: its summary, a saved frame rate, and the start.
  session.click(QStringLiteral("share-screen"));
  session.wait_for(QStringLiteral("share-picker-panel"), "visible", true);
  session.wait_for(QStringLiteral("share-summary"), "text", QStringLiteral("Original resolution · 15 fps"));
  session.click(QStringLiteral("share-settings"));
  session.click(QStringLiteral("share-frame-rate"));
  session.wait_for(QStringLiteral("share-frame-rate-option-1"), "visible", true);
  session.click(QStringLiteral("share-frame-rate-option-1"));
  session.wait_for(QStringLiteral("share-summary"), "text", QStringLiteral("Original resolution · 30 fps"));
  EXPECT_EQ(session.root()->state().settings.media_preferences.share_options.frame_rate, ShareFrameRate::Fps30);
  session.click(QStringLiteral("share-continue"));
  const QString screen_video = QString::fromStdString("screen-" + alice.user_id + "-video");
  ASSERT_TRUE(holds(session, screen_video, "hasPicture", true, 90000)) << session.root()->state().status_text;
  EXPECT_TRUE(voice->screen_share_track_sid().has_value()) << "the screen share was not published";
  EXPECT_FALSE(session.root()->user_widget()->share_picker_open()) << "the picker closes as the share starts";
  // The control ends the share: the track is withdrawn and its tile goes.
  session.click(QStringLiteral("share-screen"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !session.root()->call_controller().snapshot_call_state().screen_sharing; }, 30000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !voice->screen_share_track_sid(); }, 30000)) << "the screen track stayed";
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.item(screen_video) == nullptr || !session.item(screen_video)->isVisible(); }, 30000));

  session.click(QStringLiteral("voice-disconnect"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.root()->call_controller().snapshot_call_state().phase == CallPhase::Idle; }, 30000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !session.root()->state().call_video.refresh_running; }, 30000))
      << "the video refresh went on after the call";
}


// The pop-out viewer: the call bar opens it for the call, a second click only raises it, and its
// stage draws the very frames of the main stage, the peer's camera with its colours (red above
// blue on the left, so a swap of the two shows). Its buttons act on the call; once the peer stops
// its camera the tile shows the avatar; closed by the user it opens anew, and it closes with the call.
TEST(CallVideoWindow, ThePopOutViewerShowsThePeersCameraAndFollowsTheCall) {
  TOVREN_REQUIRE_NETWORK_NAMESPACE();
  test::PulseServer pulse;
  ASSERT_TRUE(pulse.ready()) << pulse.log();
  WindowSession session({.homeserver = true});
  CallFocus focus(session.homeserver());
  Lounge lounge;
  ASSERT_NO_FATAL_FAILURE(join_lounge_call(session, focus, lounge));
  ui::Tovren& root = *session.root();
  const QString bob_video = QString::fromStdString("participant-" + lounge.bob.user_id + "-video");

  lounge.peer->camera(true);
  ASSERT_TRUE(holds(session, bob_video, "hasPicture", true, 60000)) << "the peer's camera did not reach the stage";

  session.click(QStringLiteral("call-popout"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return viewer_window(session) && viewer_window(session)->isExposed(); }, 30000))
      << "no viewer window: " << root.state().status_text;
  QQuickWindow* viewer = viewer_window(session);
  EXPECT_EQ(viewer->title(), QStringLiteral("Lounge — Tovren call"));
  EXPECT_LE(viewer->width(), 960);
  EXPECT_LE(viewer->height(), 640);
  // A second click raises the same window.
  session.click(QStringLiteral("call-popout"));
  QCoreApplication::processEvents();
  EXPECT_EQ(viewer_window(session), viewer);

  // The peer's tile in the viewer draws its camera, with the same frame objects as the main stage.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* tile = viewer_item(session, bob_video);
    return tile && tile->property("hasPicture").toBool();
  }, 30000)) << "the viewer's tile shows no video";
  {
    const auto frame_of = [&](const ui::CallStage& stage) -> const QImage* {
      for (const ui::CallTile& tile : stage.snapshot().tiles)
        if (const auto* video = std::get_if<std::shared_ptr<const ui::VideoSource>>(&tile.media);
            video && *video && tile.element_id == "participant-" + lounge.bob.user_id)
          return (*video)->image.get();
      return nullptr;
    };
    const ui::CallStage* viewer_stage = viewer->findChild<ui::CallStage*>();
    ASSERT_TRUE(viewer_stage);
    EXPECT_TRUE(frame_of(*viewer_stage));
    EXPECT_EQ(frame_of(*viewer_stage), frame_of(*root.call_stage())) << "the viewer decoded or copied a frame of its own";
  }
  Quadrants seen{};
  EXPECT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* tile = viewer_item(session, bob_video);
    if (!tile) return false;
    seen = drawn_quadrants(viewer, tile, 320.0 / 240.0);
    return shows_colours(seen, peer_camera_colours);
  }, 30000)) << "the viewer drew" << describe(seen);
  // Beside the main window's screenshot, the viewer's own.
  const std::filesystem::path shot = session.screenshot(QStringLiteral("call-viewer-main"));
  viewer->grabWindow().save(QString::fromStdString((shot.parent_path() / "call-viewer.png").string()));

  // F11 and the full-screen control switch full screen; Escape leaves it.
  const auto full_screen_control = [&](bool on) {
    return QTest::qWaitFor([&] {
      QQuickItem* control = viewer_item(session, QStringLiteral("popout-fullscreen"));
      return control && control->property("active").toBool() == on &&
             control->property("label").toString() == (on ? QStringLiteral("Exit full screen") : QStringLiteral("Full screen"));
    }, 30000);
  };
  ASSERT_TRUE(full_screen_control(false));
  click_in_viewer(session, QStringLiteral("popout-fullscreen"));
  EXPECT_TRUE(full_screen_control(true)) << "the control did not go full screen";
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* content = viewer_item(session, QStringLiteral("call-viewer"));
    if (content && !content->hasActiveFocus()) content->forceActiveFocus();
    return content && content->hasActiveFocus();
  }, 30000)) << "the viewer took no keyboard focus";
  QTest::keyClick(viewer, Qt::Key_Escape);
  EXPECT_TRUE(full_screen_control(false)) << "Escape did not leave full screen";
  QTest::keyClick(viewer, Qt::Key_F11);
  EXPECT_TRUE(full_screen_control(true)) << "F11 did not go full screen";
  QTest::keyClick(viewer, Qt::Key_F11);
  EXPECT_TRUE(full_screen_control(false)) << "F11 did not leave full screen";

  // Its microphone button mutes the call, as the main window's bar shows.
  click_in_viewer(session, QStringLiteral("popout-mute"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return root.call_controller().snapshot_call_state().effective_mute; }, 30000));
  session.wait_for(QStringLiteral("call-mute"), "active", true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return viewer_item(session, "popout-mute") && viewer_item(session, "popout-mute")->property("active").toBool(); }, 30000));
  click_in_viewer(session, QStringLiteral("popout-mute"));
  session.wait_for(QStringLiteral("call-mute"), "active", false);

  // The peer stops its camera: the tile shows the avatar again.
  lounge.peer->camera(false);
  EXPECT_TRUE(QTest::qWaitFor([&] { return viewer_item(session, bob_video) == nullptr; }, 30000))
      << "the viewer still shows the withdrawn camera";

  // Closed by the user, the viewer goes; the bar opens a new one.
  click_in_viewer(session, QStringLiteral("popout-close"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return root.call_viewer_window() == nullptr; }, 30000)) << "the viewer did not close";
  session.click(QStringLiteral("call-popout"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return viewer_window(session) != nullptr; }, 30000)) << "the viewer did not open again";

  // Its leave button ends the call, and the viewer closes with it.
  click_in_viewer(session, QStringLiteral("popout-leave"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return root.call_controller().snapshot_call_state().phase == CallPhase::Idle; }, 30000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return root.call_viewer_window() == nullptr; }, 30000)) << "the viewer outlived its call";
}

}  // namespace
}  // namespace tovren::testing
