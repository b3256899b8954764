// The camera and the screen share of a call through the real window, with real media: the test
// homeserver, the loopback SFU and its focus service, the other participant as an rtc-node peer in
// the channel's call with a matrix-js-sdk device of its own for the media keys, a PulseAudio daemon
// of the test's own and the generated-frame camera (the suite's machines have no camera device).
// In an encrypted channel the media keys go both ways as Olm-encrypted to-device events: the camera
// control publishes the camera (as H.264), the own tile shows its bars and the peer decodes them (not while it
// holds a wrong key); turning it off withdraws the track on both sides. The share control opens the
// share picker, whose stream settings are saved and whose start shares the X11 screen, showing a
// pattern of known colours, as a tile of its own and to the peer; the control then ends it. The
// peer's camera shows on its tile with its colours.
#include <QByteArray>
#include <QColor>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <variant>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "call/voice_session.h"
#include "call_focus.h"
#include "call_key_peer.h"
#include "call_viewer_window.h"
#include "generated_camera.h"
#include "network_namespace.h"
#include "pulse_server.h"
#include "rtc_peer.h"
#include "signed_in_window.h"
#include "sink_recorder.h"
#include "ui/root/tovren.h"
#include "ui/session_port/devices.h"
#include "ui/call/call_stage_view.h"
#include "ui/sidebar/sidebar_view.h"
#include "ui/user_widget/user_widget_view.h"
#include "video/camera.h"
#include "video/camera_layer.h"

namespace tovren::testing {
namespace call_video_window_test {

constexpr const char* member_type = "org.matrix.msc3401.call.member";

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

std::string random_media_key() {
  QByteArray bytes(16, '\0');
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
  return bytes.toBase64().toStdString();
}

// The call channel "Lounge" of bob's, whose call the peer (bob's device PEERDEV) is in; alice
// signs in through the form, joins the room and, by its sidebar row, its call. An encrypted
// lounge's call encrypts its media: PEERDEV is then also a Matrix device (keys), which receives
// alice's media key and sends bob's own.
struct Lounge {
  TestUser bob;
  TestUser alice;
  std::string room_id;
  std::string alice_identity;  // the LiveKit identity of alice's device
  std::string bob_key = random_media_key();
  std::unique_ptr<CallKeyPeer> keys;
  std::unique_ptr<RtcPeer> peer;
  std::size_t keys_passed = 0;  // alice's keys handed to the peer
  bool passing_keys = false;    // hand them on while waiting for the peer
  bool bob_key_unpadded = false;  // bob's key sent without its "=" padding, as some clients send it
};

void join_lounge_call(WindowSession& session, CallFocus& focus, Lounge& lounge, bool encrypted = false) {
  TestHomeserver& hs = session.homeserver();
  focus.trust_certificate_in_qt();
  focus.advertise_on(hs);
  lounge.bob = hs.register_user("bob", "pw-bob");
  const TestUser& bob = lounge.bob;
  nlohmann::json room = {{"name", "Lounge"}, {"preset", "public_chat"}, {"creation_content", {{"type", "org.matrix.msc3417.call"}}},
                         {"power_level_content_override", {{"events", {{member_type, 0}}}}}};
  if (encrypted)
    room["initial_state"] = {{{"type", "m.room.encryption"}, {"state_key", ""}, {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}};
  lounge.room_id = hs.create_room(bob, room);
  hs.request("PUT",
             "/_matrix/client/v3/rooms/" + TestHomeserver::encode(lounge.room_id) + "/state/" + member_type + "/" +
                 TestHomeserver::encode("_" + bob.user_id + "_PEERDEV_m.call"),
             {{"application", "m.call"}, {"call_id", ""}, {"device_id", "PEERDEV"}, {"scope", "m.room"},
              {"foci_active", {{{"type", "livekit"}, {"livekit_service_url", focus.focus_url()}}}}},
             bob.access_token);
  const std::string bob_identity = bob.user_id + ":PEERDEV";
  if (encrypted) {
    lounge.keys = std::make_unique<CallKeyPeer>(hs.base_url(), "bob", "pw-bob", "PEERDEV");
    ASSERT_TRUE(lounge.keys->wait_ready()) << "the peer's Matrix device did not start: " << lounge.keys->error().value_or("");
  }
  lounge.peer = std::make_unique<RtcPeer>(RtcPeerOptions{focus.sfu_url(), focus.access_token(bob_identity, lounge.room_id), 440,
                                                         encrypted, {}});
  if (encrypted) lounge.peer->set_key(bob_identity, lounge.bob_key);  // its own frames' key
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
  lounge.alice_identity = lounge.alice.user_id + ":" + ui::port::session_device_id(session.root()->state().session);
  // Bob's key goes to alice's device as Matrix sends it.
  if (encrypted) {
    std::string sent = lounge.bob_key;
    if (lounge.bob_key_unpadded) sent.erase(sent.find_last_not_of('=') + 1);
    lounge.keys->send_key(lounge.alice.user_id, ui::port::session_device_id(session.root()->state().session), lounge.room_id, 0,
                          sent);
  }
}

// Hands the peer every media key alice's device sent the peer's Matrix device since the last
// call (a rotation sends a new one); the number handed so far.
std::size_t pass_alice_keys(Lounge& lounge) {
  const std::string device = lounge.alice_identity.substr(lounge.alice.user_id.size() + 1);
  const auto keys = lounge.keys->keys_from(lounge.alice.user_id, device, lounge.room_id);
  for (std::size_t i = lounge.keys_passed; i < keys.size(); ++i) lounge.peer->set_key(lounge.alice_identity, keys[i].key_base64, keys[i].index);
  lounge.keys_passed = keys.size();
  return lounge.keys_passed;
}

// What a failure shows: the indexes of alice's keys the peer was handed and the peer's latest
// reports about alice's video and its encryption.
std::string peer_story(Lounge& lounge) {
  std::string text = "; alice's key indexes:";
  const std::string device = lounge.alice_identity.substr(lounge.alice.user_id.size() + 1);
  for (const auto& key : lounge.keys->keys_from(lounge.alice.user_id, device, lounge.room_id)) text += " " + std::to_string(key.index);
  std::vector<std::string> lines;
  for (const auto& r : lounge.peer->reports().reports()) {
    const std::string event = r.value("event", "");
    if (event == "seeing" || event == "error" || event == "encryption" || event.starts_with("track_")) lines.push_back(r.dump().substr(0, 240));
  }
  for (std::size_t i = lines.size() > 12 ? lines.size() - 12 : 0; i < lines.size(); ++i) text += "\n  peer: " + lines[i];
  return text;
}

// Waits, with the window running, for the peer's report of alice's track `name` that `match` accepts.
std::optional<Seen> peer_sees(Lounge& lounge, const std::string& name, const std::function<bool(const Seen&)>& match, int ms = 60000) {
  std::optional<Seen> seen;
  QTest::qWaitFor(
      [&] {
        if (lounge.passing_keys) pass_alice_keys(lounge);
        return (seen = lounge.peer->wait_seen(lounge.alice_identity, name, match, std::chrono::milliseconds(0))).has_value();
      },
      ms);
  return seen;
}

bool peer_reports(Lounge& lounge, const std::string& event, const std::string& track_sid, int ms = 60000) {
  return QTest::qWaitFor(
      [&] {
        if (lounge.passing_keys) pass_alice_keys(lounge);
        return lounge.peer->wait_track_event(event, lounge.alice_identity, track_sid, std::chrono::milliseconds(0));
      },
      ms);
}

// The pattern the screen shows while it is shared: an override-redirect window over the whole
// screen in four quadrants of solid colour, raised over the test's own window when that shows there.
constexpr Quadrants screen_pattern{{{0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}}};

class ScreenPattern {
 public:
  ScreenPattern() {
    connection_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection_)) return;
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    window_ = xcb_generate_id(connection_);
    const std::uint32_t values[] = {0x000000, 1};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen_->root, 0, 0, screen_->width_in_pixels,
                      screen_->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(connection_, window_);
    paint();
  }
  ~ScreenPattern() { xcb_disconnect(connection_); }
  bool ready() const { return screen_ != nullptr; }

  // Puts the pattern above every other window (the test's own window may show on the screen).
  void raise() {
    if (!screen_) return;
    const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
    xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_STACK_MODE, above);
    paint();
  }

  // Draws the quadrants (again after another window was drawn over it).
  void paint() {
    if (!screen_) return;
    const std::uint16_t w = screen_->width_in_pixels / 2, h = screen_->height_in_pixels / 2;
    const xcb_gcontext_t gc = xcb_generate_id(connection_);
    xcb_create_gc(connection_, gc, window_, 0, nullptr);
    for (int q = 0; q < 4; ++q) {
      const Rgb& c = screen_pattern[q];
      const std::uint32_t colour[] = {std::uint32_t(c[0]) << 16 | std::uint32_t(c[1]) << 8 | std::uint32_t(c[2])};
      xcb_change_gc(connection_, gc, XCB_GC_FOREGROUND, colour);
      const xcb_rectangle_t box{std::int16_t(q % 2 ? w : 0), std::int16_t(q < 2 ? 0 : h), w, h};
      xcb_poly_fill_rectangle(connection_, window_, gc, 1, &box);
    }
    xcb_free_gc(connection_, gc);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  }

 private:
  xcb_connection_t* connection_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
  xcb_window_t window_ = 0;
};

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

// With the colours of a generated camera bar each (coding shifts them a little).
bool shows_bars(const Quadrants& bars) {
  for (std::size_t i = 0; i < 4; ++i) {
    for (std::size_t c = 0; c < 3; ++c)
      if (std::abs(bars[i][c] - int(video::kGeneratedCameraBars[i][c])) > 40) return false;
  }
  return true;
}

TEST(CallVideoWindow, TheCameraAndTheScreenShareArePublishedShownAndWithdrawn) {
  TOVREN_REQUIRE_NETWORK_NAMESPACE();
  test::PulseServer pulse;
  ASSERT_TRUE(pulse.ready()) << pulse.log();
  video::InstalledCamera camera(video::generated_camera_layer(video::call_camera_options()));
  ScreenPattern pattern;
  ASSERT_TRUE(pattern.ready()) << "no X server to draw the screen's pattern on";

  WindowSession session({.homeserver = true});
  CallFocus focus(session.homeserver());
  Lounge lounge;
  ASSERT_NO_FATAL_FAILURE(join_lounge_call(session, focus, lounge, /*encrypted=*/true));
  const TestUser& alice = lounge.alice;
  std::shared_ptr<VoiceSession> voice = voice_of(session);
  ASSERT_TRUE(voice);
  EXPECT_TRUE(voice->encrypts_media()) << "the call of an encrypted room sends its media unencrypted";
  session.wait_for(QStringLiteral("call-encryption-notice"), "text", QStringLiteral("End-to-end encrypted"));
  // Green, with the lock; its tooltip says what is encrypted.
  QQuickItem* notice = session.item(QStringLiteral("call-encryption-notice"));
  EXPECT_EQ(notice->property("colour").value<QColor>(), QColor(0x57C7A1));
  EXPECT_EQ(notice->property("iconName").toString(), QStringLiteral("lock"));
  EXPECT_EQ(notice->property("tooltip").toString(), QStringLiteral("Voice media is end-to-end encrypted for this call."));
  // Until it is handed alice's key the peer holds a wrong one for her.
  lounge.peer->set_key(lounge.alice_identity, random_media_key(), 0);

  // The camera: published, and the own tile draws its bars.
  const QString own_video = QString::fromStdString("participant-" + alice.user_id + "-video");
  session.click(QStringLiteral("turn-on-camera"));
  ASSERT_TRUE(holds(session, own_video, "hasPicture", true, 60000)) << session.root()->state().status_text;
  session.wait_for(own_video, "visible", true);
  EXPECT_TRUE(session.root()->call_controller().snapshot_call_state().camera_on);
  // The own tile draws the camera as soon as its frames come, before the SFU has taken the track;
  // the track counts as published once the room has answered the publication.
  std::optional<std::string> camera_sid;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (camera_sid = voice->camera_track_sid()).has_value(); }, 60000))
      << "the camera was not published: " << session.root()->state().status_text;
  EXPECT_EQ(focus.forwarded_codec(*camera_sid), "video/H264");
  const std::vector<QColor> bars = drawn_bars(session, session.item(own_video));
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_TRUE(near(bars[i], video::kGeneratedCameraBars[i])) << "bar " << i << ": " << bars[i].name().toStdString();
  session.screenshot(QStringLiteral("call-video-camera"));

  // With the wrong key the peer is handed the track but decodes none of its bars while five
  // seconds of alice's sound reports pass (longer than the SFU goes on asking for key frames).
  ASSERT_TRUE(peer_reports(lounge, "track_subscribed", *camera_sid)) << "the peer did not get the camera" << peer_story(lounge);
  const std::size_t heard_before = lounge.peer->heard(lounge.alice_identity).size();
  EXPECT_TRUE(QTest::qWaitFor([&] { return lounge.peer->heard(lounge.alice_identity).size() >= heard_before + 10; }, 30000));
  EXPECT_FALSE(lounge.peer->wait_seen(lounge.alice_identity, "camera", [](const Seen& seen) { return shows_bars(seen.bars); },
                                      std::chrono::milliseconds(0)))
      << "the peer decoded the camera without alice's key";

  // Alice's key, as her device sent it to the peer's Matrix device, decodes the camera's bars.
  ASSERT_TRUE(QTest::qWaitFor([&] { return pass_alice_keys(lounge) > 0; }, 60000))
      << "alice's device sent the peer's device no media key: " << lounge.keys->error().value_or("");
  lounge.passing_keys = true;
  const std::optional<Seen> seen_camera = peer_sees(lounge, "camera", [](const Seen& seen) { return shows_bars(seen.bars); });
  ASSERT_TRUE(seen_camera) << "the peer did not decode the camera's bars" << peer_story(lounge);
  EXPECT_EQ(seen_camera->track, *camera_sid);
  EXPECT_EQ(seen_camera->width * 9, seen_camera->height * 16);

  // Off again: the track is withdrawn on both sides and the tile shows the avatar.
  session.click(QStringLiteral("turn-on-camera"));
  EXPECT_TRUE(holds(session, own_video, "visible", false, 30000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !voice->camera_track_sid(); }, 30000)) << "the camera track stayed";
  EXPECT_TRUE(peer_reports(lounge, "track_unpublished", *camera_sid)) << "the peer still has the camera";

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
  pattern.raise();
  session.click(QStringLiteral("share-continue"));
  const QString screen_video = QString::fromStdString("screen-" + alice.user_id + "-video");
  ASSERT_TRUE(holds(session, screen_video, "hasPicture", true, 90000)) << session.root()->state().status_text;
  // As the camera: the share's own tile draws before its track is published.
  std::optional<std::string> screen_sid;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (screen_sid = voice->screen_share_track_sid()).has_value(); }, 60000))
      << "the screen share was not published";
  EXPECT_EQ(focus.forwarded_codec(*screen_sid), "video/H264");
  EXPECT_FALSE(session.root()->user_widget()->share_picker_open()) << "the picker closes as the share starts";
  // The peer decodes the screen's pattern, encrypted with the same key.
  Quadrants shared{};
  EXPECT_TRUE(QTest::qWaitFor([&] {
    pattern.paint();
    pass_alice_keys(lounge);
    const auto seen = lounge.peer->wait_seen(lounge.alice_identity, "screenshare", [&](const Seen& s) {
      shared = s.quadrants;
      return s.track == *screen_sid && shows_colours(s.quadrants, screen_pattern);
    }, std::chrono::milliseconds(0));
    return seen.has_value();
  }, 60000)) << "the peer did not decode the screen's pattern; it saw" << describe(shared) << peer_story(lounge);
  session.screenshot(QStringLiteral("call-video-share"));
  // The shared screen leads the stage: its tile first in the grid, then alice's own, then bob's.
  {
    const QString screen_tile = QString::fromStdString("screen-" + alice.user_id);
    const QString own_tile = QString::fromStdString("participant-" + alice.user_id);
    const QString bob_tile = QString::fromStdString("participant-" + lounge.bob.user_id);
    std::vector<std::string> order;
    for (const ui::CallStageTile& t : session.root()->call_stage()->shown_tiles()) order.push_back(t.tile.element_id);
    EXPECT_EQ(order, (std::vector<std::string>{screen_tile.toStdString(), own_tile.toStdString(), bob_tile.toStdString()}));
    const auto comes_before = [&](const QString& first, const QString& second) {
      QQuickItem* a = session.item(first);
      QQuickItem* b = session.item(second);
      if (!a || !b) return false;
      const QPointF at = a->mapToScene(QPointF(0, 0)), bt = b->mapToScene(QPointF(0, 0));
      return at.y() + 1 < bt.y() || (std::abs(at.y() - bt.y()) <= 1 && at.x() < bt.x());
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return comes_before(screen_tile, own_tile) && comes_before(own_tile, bob_tile); }, 15000))
        << "the grid does not show the screen, then alice, then bob";
  }
  // The control ends the share: the track is withdrawn on both sides and its tile goes.
  session.click(QStringLiteral("share-screen"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !session.root()->call_controller().snapshot_call_state().screen_sharing; }, 30000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !voice->screen_share_track_sid(); }, 30000)) << "the screen track stayed";
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.item(screen_video) == nullptr || !session.item(screen_video)->isVisible(); }, 30000));
  EXPECT_TRUE(peer_reports(lounge, "track_unpublished", *screen_sid)) << "the peer still has the screen share";

  // The peer's camera, encrypted with bob's key that his device sent alice's, shows on its tile
  // with its colours.
  EXPECT_TRUE(QTest::qWaitFor([&] { return lounge.keys->key_sent(alice.user_id, lounge.alice_identity.substr(alice.user_id.size() + 1)); },
                              60000))
      << "bob's key did not go to alice's device: " << lounge.keys->error().value_or("");
  const QString bob_video = QString::fromStdString("participant-" + lounge.bob.user_id + "-video");
  lounge.peer->camera(true);
  EXPECT_TRUE(holds(session, bob_video, "hasPicture", true, 60000)) << "the peer's camera did not reach the stage";
  Quadrants drawn{};
  EXPECT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* tile = session.item(bob_video);
    if (!tile) return false;
    drawn = drawn_quadrants(session.window(), tile, 320.0 / 240.0);
    return shows_colours(drawn, peer_camera_colours);
  }, 30000)) << "the peer's tile drew" << describe(drawn);
  session.screenshot(QStringLiteral("call-video-peer-camera"));

  session.click(QStringLiteral("voice-disconnect"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.root()->call_controller().snapshot_call_state().phase == CallPhase::Idle; }, 30000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !session.root()->state().call_video.refresh_running; }, 30000))
      << "the video refresh went on after the call";
}


// A display number no X server answers on (no lock file, no socket).
std::string absent_display() {
  for (int n = 900;; ++n)
    if (!std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock") &&
        !std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)))
      return ":" + std::to_string(n);
}

// A machine without a camera and a screen that cannot be captured: "Turn on camera" and the
// share's start each say why in the status line, and the call goes on connected, its sound still
// reaching the peer. The cameras are the V4L2 devices of an empty folder (the suite's machines
// have none; this one need not be without); the screen is captured from an X display no server
// answers on.
TEST(CallVideoWindow, WithoutACameraOrACapturableScreenTheCallGoesOnAndSaysWhy) {
  TOVREN_REQUIRE_NETWORK_NAMESPACE();
  test::PulseServer pulse;
  ASSERT_TRUE(pulse.ready()) << pulse.log();
  QTemporaryDir no_devices;
  ASSERT_TRUE(no_devices.isValid());
  video::InstalledCamera no_camera(video::v4l2_camera_layer(no_devices.path().toStdString()));

  WindowSession session({.homeserver = true});
  CallFocus focus(session.homeserver());
  Lounge lounge;
  ASSERT_NO_FATAL_FAILURE(join_lounge_call(session, focus, lounge));
  const auto goes_on = [&](const char* after) {
    EXPECT_EQ(session.root()->call_controller().snapshot_call_state().phase, CallPhase::Connected) << "the call ended after " << after;
    EXPECT_TRUE(QTest::qWaitFor([&] { return session.root()->user_widget()->voice_status() == QStringLiteral("Voice Connected"); }, 10000))
        << "the voice panel says " << session.root()->user_widget()->voice_status().toStdString() << " after " << after;
    const std::size_t heard = lounge.peer->heard(lounge.alice_identity).size();
    EXPECT_TRUE(QTest::qWaitFor([&] { return lounge.peer->heard(lounge.alice_identity).size() >= heard + 6; }, 30000))
        << "the peer stopped hearing alice after " << after;
  };
  ASSERT_NO_FATAL_FAILURE(goes_on("joining"));

  // Twice: the first failure leaves the control as it was, ready for another try.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const QString no_camera_text = QStringLiteral(
        "Could not update camera: No camera found. Connect a camera and allow Tovren to use it in OS privacy settings.");
    session.root()->state().status_text.clear();  // so that the second try's answer is told from the first's
    session.click(QStringLiteral("turn-on-camera"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return session.root()->state().status_text == no_camera_text.toStdString(); }, 60000))
        << "try " << attempt + 1 << ": the status line says " << session.root()->state().status_text;
    session.wait_for(QStringLiteral("status-line"), "text", no_camera_text);
    EXPECT_FALSE(session.root()->call_controller().snapshot_call_state().camera_on);
    ASSERT_NO_FATAL_FAILURE(goes_on("a camera that could not be turned on"));
  }
  session.screenshot(QStringLiteral("call-video-no-camera"));

  // The share's start fails as the capture cannot reach its X server.
  const QByteArray display = qgetenv("DISPLAY");
  session.click(QStringLiteral("share-screen"));
  session.wait_for(QStringLiteral("share-picker-panel"), "visible", true);
  qputenv("DISPLAY", QByteArray::fromStdString(absent_display()));
  session.click(QStringLiteral("share-continue"));
  const bool said = QTest::qWaitFor([&] {
    return session.root()->state().status_text ==
           "Could not update screen share: could not start screen capture: could not create the desktop capturer: could not "
           "connect to the X server";
  }, 60000);
  qputenv("DISPLAY", display);
  EXPECT_TRUE(said) << "the status line says: " << session.root()->state().status_text;
  session.wait_for(QStringLiteral("status-line"), "text",
                   QString::fromStdString(session.root()->state().status_text));
  EXPECT_TRUE(QTest::qWaitFor([&] {
    const CallSnapshot call = session.root()->call_controller().snapshot_call_state();
    return !call.screen_sharing && !call.screen_share_starting;
  }, 30000)) << "the failed share stayed on";
  EXPECT_FALSE(lounge.peer->wait_seen(lounge.alice_identity, "screenshare", [](const Seen&) { return true; }, std::chrono::milliseconds(0)))
      << "the peer was sent a screen share";
  ASSERT_NO_FATAL_FAILURE(goes_on("a screen share that could not start"));
  session.screenshot(QStringLiteral("call-video-no-screen"));

  session.click(QStringLiteral("voice-disconnect"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.root()->call_controller().snapshot_call_state().phase == CallPhase::Idle; }, 30000));
}

// Bob's device sends his media key as unpadded Base64 (as Matrix writes Base64 elsewhere): the
// window installs it and plays bob's tone, decrypted, with no media problem shown.
TEST(CallVideoWindow, APeerWhoseMediaKeyComesWithoutPaddingIsHeard) {
  TOVREN_REQUIRE_NETWORK_NAMESPACE();
  test::PulseServer pulse;
  ASSERT_TRUE(pulse.ready()) << pulse.log();
  pulse.pactl({"set-default-sink", "speakers"});
  Recorder speakers("speakers.monitor");
  WindowSession session({.homeserver = true});
  CallFocus focus(session.homeserver());
  Lounge lounge;
  lounge.bob_key_unpadded = true;
  ASSERT_EQ(lounge.bob_key.back(), '=') << "a 16-byte key is padded in its full form";
  ASSERT_NO_FATAL_FAILURE(join_lounge_call(session, focus, lounge, /*encrypted=*/true));
  session.wait_for(QStringLiteral("call-encryption-notice"), "text", QStringLiteral("End-to-end encrypted"));
  const std::string device = ui::port::session_device_id(session.root()->state().session);
  ASSERT_TRUE(QTest::qWaitFor([&] { return lounge.keys->key_sent(lounge.alice.user_id, device); }, 60000))
      << "the peer's device did not send its key: " << lounge.keys->error().value_or("");
  EXPECT_TRUE(QTest::qWaitFor([&] { return holds_tone(speakers, 440.0); }, 60000))
      << "bob's tone was not heard: " << session.root()->state().status_text;
  const CallSnapshot call = session.root()->call_controller().snapshot_call_state();
  EXPECT_EQ(call.phase, CallPhase::Connected);
  EXPECT_FALSE(call.media_problem.has_value()) << *call.media_problem;
  EXPECT_EQ(session.root()->state().status_text.find("base64"), std::string::npos) << session.root()->state().status_text;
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
  session.wait_for(QStringLiteral("call-encryption-notice"), "text", QStringLiteral("Not end-to-end encrypted"));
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

}  // namespace call_video_window_test
}  // namespace tovren::testing
