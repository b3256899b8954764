// livekit-ffi loaded for real: the pinned library, its request and event layer and its handles.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "livekit/ffi_client.h"
#include "livekit/ffi_library.h"
#include "livekit/room.h"

namespace {

TEST(FfiLibrary, LoadsThePinnedLibraryWithItsFourEntryPoints) {
  auto entry = lk::load_ffi_library(lk::default_ffi_library_path());
  ASSERT_TRUE(entry.has_value()) << entry.error().full_text();
  EXPECT_NE(entry->initialize, nullptr);
  EXPECT_NE(entry->request, nullptr);
  EXPECT_NE(entry->drop_handle, nullptr);
  EXPECT_NE(entry->dispose, nullptr);
}

// Without a usable library calls say why, and nothing else is touched.
TEST(FfiLibrary, AMissingOrBrokenLibraryIsAnErrorThatSaysWhy) {
  const auto dir = std::filesystem::temp_directory_path() / "tovren-livekit-missing";
  std::filesystem::create_directories(dir);
  const auto not_a_library = dir / "rtc-node.linux-x64-gnu.node";
  std::ofstream(not_a_library) << "not an ELF file\n";
  struct Case {
    std::string path;
    std::string says;
  };
  for (const Case& c : {Case{(dir / "absent.node").string(), "is not installed at " + (dir / "absent.node").string()},
                        Case{not_a_library.string(), "could not be loaded from " + not_a_library.string()}}) {
    auto entry = lk::load_ffi_library(c.path);
    ASSERT_FALSE(entry.has_value()) << c.path;
    const std::string text = lk::calls_unavailable_text(entry.error());
    EXPECT_TRUE(text.starts_with("Calls are unavailable: livekit-ffi ")) << text;
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
  }
  std::filesystem::remove_all(dir);
}

// A request answered at once (a native audio source), an asynchronous one finished by its callback
// event (a captured frame), and the source's handle dropped exactly once.
TEST(FfiClient, RequestsRoundTripAndHandlesAreDroppedOnce) {
  auto client = lk::FfiClient::shared();
  ASSERT_TRUE(client.has_value()) << client.error().full_text();
  auto source = lk::AudioSource::create(*client);
  ASSERT_TRUE(source.has_value()) << source.error().full_text();
  const lk::FfiHandleId id = (*source)->handle_id();
  EXPECT_NE(id, 0u);

  std::array<std::int16_t, lk::AudioSource::frame_samples> tone{};
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440.0 * i / 48'000.0));
  for (int frame = 0; frame < 3; ++frame) {
    auto captured = (*source)->capture(tone);
    EXPECT_TRUE(captured.has_value()) << captured.error().full_text();
  }

  source->reset();
  EXPECT_FALSE((*client)->drop_handle(id)) << "the handle was already dropped by its owner";
}

TEST(FfiClient, AMalformedRequestIsRefusedWithoutHarm) {
  auto client = lk::FfiClient::shared();
  ASSERT_TRUE(client.has_value()) << client.error().full_text();
  lk::proto::FfiRequest empty;
  auto answer = (*client)->request(empty);
  EXPECT_FALSE(answer.has_value());
  // The client still works after it.
  auto source = lk::AudioSource::create(*client);
  EXPECT_TRUE(source.has_value());
}

}  // namespace

namespace {

// The library logs a failed request whole; its records come to the client instead of standard
// error, so a frame key in a refused request is never printed.
TEST(FfiClient, AFailedRequestDoesNotPrintItsContent) {
  auto client = lk::FfiClient::shared();
  ASSERT_TRUE(client.has_value()) << client.error().full_text();
  lk::proto::FfiRequest request;
  request.mutable_e2ee()->set_room_handle(987'654'321);
  auto* set = request.mutable_e2ee()->mutable_set_key();
  set->set_participant_identity("@someone:localhost:DEV");
  set->set_key("SECRET-KEY-BYTES");
  set->set_key_index(0);
  ::testing::internal::CaptureStderr();
  auto answer = (*client)->request(request);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(answer.has_value()) << "a room that does not exist";
  EXPECT_EQ(printed.find("SetKey"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("83, 69, 67, 82, 69, 84"), std::string::npos) << printed;
}

}  // namespace
