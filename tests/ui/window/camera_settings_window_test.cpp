// The camera half of the Voice & Video page through the real window, over the generated-frame
// camera (this suite's machines have no camera device): the cameras are listed in the camera
// chooser and a choice is saved; "Test video" opens the chosen camera and draws its bars in their
// colours; "Stop preview" releases it; a camera that cannot be opened, or cameras that cannot be
// listed, show why.
#include <QDeadlineTimer>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "generated_camera.h"
#include "signed_in_window.h"
#include "ui/pickers/menu_entry_item.h"
#include "ui/root/tovren.h"
#include "ui/settings/voice_settings_view.h"
#include "video/camera.h"
#include "video/camera_layer.h"

namespace tovren::testing {
namespace camera_settings_window_test {

void press(WindowSession& session, const QString& name) { click_in_view(session, QStringLiteral("settings-content"), name); }

void open_voice_page(WindowSession& session) {
  session.click(QStringLiteral("profile-settings"));
  session.wait_for(QStringLiteral("settings-window"), "visible", true);
  session.click(QStringLiteral("settings-tab-Voice & Video"));
  session.wait_for(QStringLiteral("settings-title"), "text", QStringLiteral("Voice & Video"));
  session.wait_for(QStringLiteral("refresh-media-devices"), "text", QStringLiteral("Refresh devices"));
}

// The colour drawn at the middle of each bar of the preview, the picture being fitted into the item
// with its aspect kept.
std::vector<QColor> drawn_bars(WindowSession& session, QQuickItem* item, double aspect) {
  const QImage frame = session.window()->grabWindow();
  const double dpr = frame.devicePixelRatio();
  const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  const double w = std::min(box.width(), box.height() * aspect);
  const double left = box.x() + (box.width() - w) / 2;
  std::vector<QColor> bars;
  for (int i = 0; i < 4; ++i)
    bars.push_back(frame.pixelColor(int((left + w * (i + 0.5) / 4) * dpr), int(box.center().y() * dpr)));
  return bars;
}

// Spins the event loop until `done` holds; false when it did not within 15 s.
bool eventually(const std::function<bool()>& done) {
  QDeadlineTimer deadline(15000);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QTest::qWait(50);
  }
  return true;
}

bool near(const QColor& c, const std::array<std::uint8_t, 3>& rgb) {
  return std::abs(c.red() - rgb[0]) <= 40 && std::abs(c.green() - rgb[1]) <= 40 && std::abs(c.blue() - rgb[2]) <= 40;
}

TEST(CameraSettingsWindow, TheChosenCameraIsSavedAndItsPreviewShowsItsPicture) {
  auto captures = std::make_shared<std::atomic<int>>(0);
  video::GeneratedCameraOptions options;
  options.cameras = {{"Desk Camera", "Generated frames", "desk", 0}, {"Studio Camera", "Generated frames", "studio", 1}};
  options.width = 320;
  options.height = 180;
  options.format = video::CameraSourceFormat::Yuyv;
  options.on_capture = [captures] { ++*captures; };
  video::InstalledCamera camera(video::generated_camera_layer(options));

  WindowSession session({.homeserver = true});
  sign_in_through_the_form(session, "alice", "pw-alice");
  open_voice_page(session);
  ui::VoiceSettingsView* view = session.root()->voice_settings();
  QVariantList entries = view->camera().entries;
  ASSERT_EQ(entries.size(), 3);
  EXPECT_EQ(entries[1].value<ui::MenuEntryItem>().label, QStringLiteral("Desk Camera"));
  EXPECT_EQ(entries[2].value<ui::MenuEntryItem>().label, QStringLiteral("Studio Camera"));
  session.wait_for(QStringLiteral("device-choice-2"), "label", QStringLiteral("System default"));

  press(session, QStringLiteral("device-choice-2"));
  session.wait_for(QStringLiteral("device-choice-2-option-2"), "visible", true);
  session.click(QStringLiteral("device-choice-2-option-2"));
  session.wait_for(QStringLiteral("device-choice-2"), "label", QStringLiteral("Studio Camera"));
  const auto& chosen = session.root()->state().settings.media_preferences.camera;
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->id, "studio");

  session.wait_for(QStringLiteral("camera-preview"), "text", QStringLiteral("Test video"));
  press(session, QStringLiteral("camera-preview"));
  session.wait_for(QStringLiteral("camera-preview"), "text", QStringLiteral("Stop preview"));
  session.wait_for(QStringLiteral("camera-preview-frame"), "hasPicture", true);
  session.wait_for(QStringLiteral("camera-preview-starting"), "visible", false);
  scroll_into_view(session, QStringLiteral("settings-content"), QStringLiteral("camera-preview-area"));
  const std::vector<QColor> bars = drawn_bars(session, session.item(QStringLiteral("camera-preview-frame")), 320.0 / 180.0);
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_TRUE(near(bars[i], video::kGeneratedCameraBars[i])) << "bar " << i << ": " << bars[i].name().toStdString();
  session.screenshot(QStringLiteral("camera-settings-preview"));

  // Stopping releases the camera: no more captures arrive once the area is gone.
  press(session, QStringLiteral("camera-preview"));
  session.wait_for(QStringLiteral("camera-preview"), "text", QStringLiteral("Test video"));
  session.wait_for(QStringLiteral("camera-preview-area"), "visible", false);
  // The release runs on a cleanup thread: the count settles once it is done.
  EXPECT_TRUE(eventually([&] {
    const int before = captures->load();
    QTest::qWait(300);
    return !session.root()->state().voice_settings.camera_preview.stream && captures->load() == before;
  }));
}

TEST(CameraSettingsWindow, ACameraThatIsGoneShowsWhyUnderTheButton) {
  video::GeneratedCameraOptions options;
  options.cameras = {{"Desk Camera", "Generated frames", "desk", 0}};
  video::InstalledCamera camera(video::generated_camera_layer(options));

  WindowSession session({.homeserver = true});
  sign_in_through_the_form(session, "alice", "pw-alice");
  // A saved camera that is no longer there.
  session.root()->state().settings.media_preferences.camera = DeviceChoice{.id = "old", .name = "Old Camera"};
  open_voice_page(session);
  session.wait_for(QStringLiteral("device-choice-2"), "label", QStringLiteral("Old Camera (unavailable)"));
  press(session, QStringLiteral("camera-preview"));
  session.wait_for(QStringLiteral("camera-error"), "text",
                   QString::fromStdString(video::camera_unavailable_text("Old Camera")));
  session.wait_for(QStringLiteral("camera-preview"), "text", QStringLiteral("Test video"));
  session.wait_for(QStringLiteral("camera-preview-area"), "visible", false);
}

// A machine whose cameras cannot be listed.
class UnlistableCameras final : public video::CameraLayer {
 public:
  Result<std::vector<video::CameraInfo>> list() override { return fail("Permission denied"); }
  Result<std::unique_ptr<video::RunningCamera>> open(const video::CameraInfo&, std::span<const video::CameraSourceFormat>,
                                                     video::CameraBufferCallback) override {
    return fail("Permission denied");
  }
};

TEST(CameraSettingsWindow, ACameraListThatFailsSaysWhyInsteadOfListingNoCamera) {
  video::InstalledCamera camera(std::make_shared<UnlistableCameras>());
  WindowSession session({.homeserver = true});
  sign_in_through_the_form(session, "alice", "pw-alice");
  open_voice_page(session);
  session.wait_for(QStringLiteral("camera-error"), "text",
                   QStringLiteral("Could not list cameras; check OS camera permissions: Permission denied"));
  EXPECT_TRUE(session.item(QStringLiteral("camera-error"))->isVisible());
  EXPECT_EQ(session.root()->voice_settings()->camera().entries.size(), 1);  // the system default alone
  // The audio half of the same listing is shown beside it.
  EXPECT_EQ(session.root()->state().voice_settings.media_error, std::nullopt);
}

}  // namespace camera_settings_window_test
}  // namespace tovren::testing
