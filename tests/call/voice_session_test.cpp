// The voice session's failures that need no SFU: an unreachable focus and a missing livekit-ffi.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <cstdlib>

#include "call/voice_session.h"
#include "livekit/ffi_library.h"

using namespace tovren;

namespace {

TEST(VoiceSession, AnUnreachableFocusFailsWithTheConnectionText) {
  // Port 9 of the loopback address: nothing listens, the connection is refused.
  FocusGrant grant{"ws://127.0.0.1:9", "not-a-token", "@me:localhost", "DEV", true};
  auto session = VoiceSession::connect(grant, nullptr, nullptr);
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error().text, "could not connect to the Element Call LiveKit focus");
  EXPECT_FALSE(session.error().causes.empty()) << "the library's error is kept as the cause";
}

// The library is loaded once per process, so the missing case runs in a child of this test with
// TOVREN_LIVEKIT_FFI_LIBRARY naming a file that does not exist.
TEST(VoiceSession, WithoutTheLibraryCallsSayTheyAreUnavailable) {
  const char* chosen = std::getenv(lk::ffi_library_variable);
  if (chosen == nullptr || std::string(chosen) != "/nonexistent/rtc-node.linux-x64-gnu.node") {
    static int argc = 1;
    static char name[] = "voice_session_test";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(lk::ffi_library_variable, "/nonexistent/rtc-node.linux-x64-gnu.node");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QString("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name())});
    ASSERT_TRUE(child.waitForStarted(10'000));
    child.waitForFinished(-1);
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    return;
  }
  FocusGrant grant{"ws://127.0.0.1:9", "token", "@me:localhost", "DEV", true};
  auto session = VoiceSession::connect(grant, nullptr, nullptr);
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error().text,
            "Calls are unavailable: livekit-ffi 0.12.73 is not installed at /nonexistent/rtc-node.linux-x64-gnu.node "
            "(run scripts/setup or set TOVREN_LIVEKIT_FFI_LIBRARY)");
}

}  // namespace
