/*
 * Checks the report sent when the app stops, against a loopback HTTP service, and which events the
 * queue refuses. A config with a key and an address gives a handle; report_app_stopped uses that
 * handle to send one event, and its future tells when the flush is over. The tests wait on that
 * future before they read what the server's threads stored under the mutex.
 */
#include "program/telemetry.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <thread>

#include "accounts/test_support.h"

namespace tovren {
namespace {

using namespace std::chrono_literals;

// A loopback usage-report service that keeps every request it receives.
class UsageReports : public ::testing::Test {
 protected:
  struct Received {
    std::string path;
    std::string app_key;
    nlohmann::json body;
  };

  void SetUp() override {
    test::app();
    server_.set_keep_alive_max_count(1);
    server_.set_read_timeout(1, 0);
    server_.Post(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      // Parsing without exceptions turns a malformed body into a discarded value, which then fails
      // the test's array check instead of throwing inside the handler.
      received_.push_back({req.path, req.get_header_value("App-Key"), nlohmann::json::parse(req.body, nullptr, false)});
      res.status = 200;
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();  // stop() must not come before listening
  }
  void TearDown() override {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }

  // Valid only after SetUp, which sets the port.
  UsageReportConfig config() const {
    UsageReportConfig c;
    c.service_url = "http://127.0.0.1:" + std::to_string(port_);
    c.app_key = "A-DEV-0000000000";
    c.app_version = "1.2.3";
    c.build_number = "20240101T000000Z-01234567";
    return c;
  }

  // Qt events keep running during the wait, so work that needs this thread's event loop can
  // finish.
  static void wait(QFuture<void> done) {
    while (!done.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }

  std::vector<Received> received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Received> received_;
};

TEST_F(UsageReports, NoKeyOrAddressMeansNoHandle) {
  UsageReportConfig no_key = config();
  no_key.app_key.clear();
  UsageReportConfig no_url = config();
  no_url.service_url.clear();
  EXPECT_FALSE(make_usage_report_handle(no_key));
  EXPECT_FALSE(make_usage_report_handle(no_url));
  // An empty slot must still give a future that finishes, or the wait would hang.
  std::optional<UsageReportHandle> none;
  wait(report_app_stopped(none));
  EXPECT_TRUE(received().empty());
}

TEST_F(UsageReports, AppStoppedIsSentOnceWithWholeSeconds) {
  struct Case {
    std::chrono::milliseconds ran;
    std::uint64_t expected;
  };
  // Seconds are cut, not rounded: 3900 ms gives 3, where rounding would give 4.
  const Case cases[] = {{3900ms, 3}, {0ms, 0}};
  for (const auto& c : cases) {
    // The start is moved into the past instead of sleeping. The first case has 100 ms to spare
    // before it would count as 4 seconds.
    auto slot = make_usage_report_handle(config(), std::chrono::steady_clock::now() - c.ran);
    ASSERT_TRUE(slot);
    // Requests pile up over the cases, so each case counts from here.
    const std::size_t before = received().size();
    wait(report_app_stopped(slot));  // window close
    wait(report_app_stopped(slot));  // then quit: nothing more
    auto got = received();
    ASSERT_EQ(got.size(), before + 1);
    const auto& r = got.back();
    EXPECT_EQ(r.path, "/api/v0/events");
    EXPECT_EQ(r.app_key, "A-DEV-0000000000");
    ASSERT_TRUE(r.body.is_array() && r.body.size() == 1) << r.body.dump();
    EXPECT_EQ(r.body[0]["eventName"], "app_stopped");
    EXPECT_EQ(r.body[0]["props"], (nlohmann::json{{"duration_seconds", c.expected}}));
    EXPECT_EQ(r.body[0]["systemProps"]["appVersion"], "1.2.3");
  }
}

TEST_F(UsageReports, UnreachableServiceEndsTheFlushQuietly) {
  UsageReportConfig unreachable = config();
  unreachable.service_url = "http://127.0.0.1:1";
  auto handle = make_usage_report_handle(unreachable);
  ASSERT_TRUE(handle);
  testing::internal::CaptureStderr();
  // Queueing and flushing are called separately here; the failed connection must still finish the
  // future and print nothing.
  track_app_stopped(*handle);
  wait(start_usage_report_thread(*handle));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(AptabaseQueue, RefusesMalformedEvents) {
  // An empty config will do, since these events are only queued and not flushed. A name must not
  // be empty and the properties must be an object.
  AptabaseClient client(UsageReportConfig{});
  EXPECT_FALSE(client.track_event("", nlohmann::json::object()));
  EXPECT_FALSE(client.track_event("x", nlohmann::json::array()));
  EXPECT_TRUE(client.track_event("x", nlohmann::json::object()));
}

}  // namespace
}  // namespace tovren
