/*
 * Checks how a release record is judged against the running build, first as plain text and then
 * over HTTP. The table test passes each body through parse_release and release_is_update; the
 * fixture's tests run the whole check against a loopback server. That server picks its behaviour
 * from the path in the base URL, to which the check adds "/latest-<platform>.json". Handlers run
 * on the server's threads while the checks run on the test's own, so the list of requested paths
 * is guarded by a mutex.
 */
#include "program/release.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <httplib.h>

#include <gtest/gtest.h>

#include <thread>

#include "accounts/test_support.h"

namespace tovren {
namespace {

// Both have 40 hex digits, the length a record's commit must have: the table sees 39 and 41
// refused.
const std::string own_revision = "0123456789abcdef0123456789abcdef01234567";
const std::string other_revision = "89abcdef0123456789abcdef0123456789abcdef";
// 2023-11-14 22:13:20 UTC, the same moment the build time test parses.
constexpr std::uint64_t own_time = 1700000000;

// Nothing is escaped, so the arguments must not contain quotes or backslashes.
std::string record(const std::string& platform, std::uint64_t timestamp, const std::string& commit) {
  return "{\"platform\":\"" + platform + "\",\"timestamp\":" + std::to_string(timestamp) + ",\"commit\":\"" + commit +
         "\"}";
}

// Timeout and interval keep their defaults; tests that depend on them set their own.
UpdateCheckConfig config_for(const std::string& base) {
  UpdateCheckConfig c;
  c.base_url = base;
  c.own_revision = own_revision;
  c.own_build_time = own_time;
  return c;
}

TEST(ReleaseRecord, DecidesWhetherItIsAnUpdate) {
  // Upper-case hex digits are accepted in a commit, just as lower-case ones are.
  const std::string upper = "ABCDEF0123456789ABCDEF0123456789ABCDEF01";
  struct Case {
    std::string body;
    std::string platform;
    std::optional<bool> answer;  // nullopt: refused with `error` (empty: a JSON reader's error)
    std::string error;
  };
  const std::string flat = "linux-flatpak", app = "linux-appimage";
  // An update needs both a later timestamp and another commit: own_time + 1000 with the own
  // revision is none, nor is another revision at own_time exactly. A record may also be an array
  // in the order platform, timestamp, commit. Unknown keys and trailing white space pass; a second
  // JSON value, a negative or missing timestamp and a repeated key are refused.
  const Case cases[] = {
      {record(app, own_time + 1000, own_revision), app, false, ""},
      {record(app, own_time, other_revision), app, false, ""},
      {record(app, own_time + 1, other_revision), app, true, ""},
      {record(app, own_time - 1, other_revision), app, false, ""},
      {record(app, own_time + 1, upper), app, true, ""},
      {record(app, own_time, upper), app, false, ""},
      {record(app, own_time + 1, other_revision.substr(1)), app, std::nullopt, "Invalid release metadata"},
      {record(app, own_time + 1, other_revision + "0"), app, std::nullopt, "Invalid release metadata"},
      {record(app, own_time + 1, "g" + other_revision.substr(1)), app, std::nullopt, "Invalid release metadata"},
      {record(app, own_time + 1, other_revision), flat, std::nullopt, "Invalid release metadata"},
      {"[\"" + app + "\"," + std::to_string(own_time + 1) + ",\"" + other_revision + "\"]", app, true, ""},
      {"{\"commit\":\"" + other_revision + "\",\"x\":null,\"timestamp\":" + std::to_string(own_time + 1) +
           ",\"platform\":\"" + app + "\"}",
       app, true, ""},
      {record(app, own_time + 1, other_revision) + " \n\r\t", app, true, ""},
      {record(app, own_time + 1, other_revision) + "{}", app, std::nullopt, ""},
      {"", app, std::nullopt, ""},
      {"{\"platform\":\"" + app + "\",\"timestamp\":-5,\"commit\":\"" + other_revision + "\"}", app, std::nullopt, ""},
      {"{\"platform\":\"" + app + "\",\"commit\":\"" + other_revision + "\"}", app, std::nullopt, ""},
      {"{\"platform\":\"a\",\"platform\":\"" + app + "\",\"timestamp\":1,\"commit\":\"" + other_revision + "\"}", app,
       std::nullopt, ""},
  };
  const UpdateCheckConfig config = config_for("");
  for (const auto& c : cases) {
    auto release = parse_release(c.body);
    // Errors from parsing and from judging end up in one result, so a case need not say which step
    // refuses it.
    Result<bool> answer = release ? release_is_update(*release, c.platform, config) : std::unexpected(release.error());
    if (c.answer) {
      ASSERT_TRUE(answer) << c.body << ": " << answer.error().full_text();
      EXPECT_EQ(*answer, *c.answer) << c.body;
    } else {
      ASSERT_FALSE(answer) << c.body;
      if (!c.error.empty()) {
        EXPECT_EQ(answer.error(), Error(c.error)) << c.body;
      }
    }
  }
}

TEST(ReleaseRecord, BuildTimeOfTheBuildSettings) {
  EXPECT_EQ(build_time_seconds("20231114T221320Z"), 1700000000u);
  // Text in another format gives 0, not an error.
  EXPECT_EQ(build_time_seconds("2023-11-14"), 0u);
  // Fails for a build whose settings carry no usable time (which reads as 0) or a shortened
  // revision.
  EXPECT_GT(default_update_check_config().own_build_time, 1700000000u);
  EXPECT_EQ(default_update_check_config().own_revision.size(), 40u);
}

// A loopback release server: "/<status>/..." answers that status with the record, "/size/<n>/..." a
// valid record padded with spaces to n bytes, "/redirect/..." redirects to "/200/...".
class ReleaseServer : public ::testing::Test {
 protected:
  void SetUp() override {
    test::app();
    auto client = ImageHttpClient::create();
    ASSERT_TRUE(client);
    client_ = *client;
    const std::string body = record("linux-appimage", own_time + 1, other_revision);
    // The body names linux-appimage whatever platform the path asks for, so tests using this route
    // must ask for that one.
    server_.Get(R"(/(\d+)/latest-(.+)\.json)", [body](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      // HTTP allows no body with 204 and 304.
      if (res.status != 204 && res.status != 304) res.set_content(body, "application/json");
    });
    server_.Get(R"(/size/(\d+)/latest-linux-appimage\.json)", [body](const httplib::Request& req, httplib::Response& res) {
      std::string padded = body;
      // Spaces after the JSON keep the record valid, so size alone decides the outcome. A size
      // below the record's own length would cut it short instead.
      padded.resize(std::stoul(req.matches[1]), ' ');
      res.set_content(padded, "application/json");
    });
    server_.Get(R"(/redirect/latest-linux-appimage\.json)", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/200/latest-linux-appimage.json", 302);
    });
    server_.Get(R"(/count/latest-(.+)\.json)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      requested_.push_back(req.path);
      // The record repeats the platform from the path, so it passes the platform check whichever
      // kind was asked for.
      res.set_content(record(req.matches[1], own_time + 1, other_revision), "application/json");
    });
    // One request per connection and a short idle read, so that stop() never waits long for a worker.
    server_.set_keep_alive_max_count(1);
    server_.set_read_timeout(1, 0);
    // The system picks a free port. Binding before the thread starts makes port_ known to the
    // tests without any locking.
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    // This call blocks until stop(), hence a thread of its own.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();  // stop() must not come before listening
  }
  void TearDown() override {
    server_.stop();
    // If SetUp failed early there is no thread to join; a started one must be joined, as
    // destroying a joinable std::thread ends the program.
    if (thread_.joinable()) thread_.join();
  }
  std::string base(const std::string& path) { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  std::shared_ptr<ImageHttpClient> client_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> requested_;
};

TEST_F(ReleaseServer, StatusSizeAndRedirectTable) {
  struct Case {
    std::string base;
    std::optional<bool> answer;
    std::string error;  // empty: any error
  };
  // The size limit is inclusive: 8192 bytes pass and 8193 do not.
  const Case cases[] = {
      {"/200", true, ""},
      {"/299", true, ""},
      {"/204", std::nullopt, ""},  // inside 200..299: its empty body is parsed and fails
      {"/304", std::nullopt, "Release metadata unavailable"},
      {"/404", std::nullopt, "Release metadata unavailable"},
      {"/500", std::nullopt, "Release metadata unavailable"},
      {"/size/8192", true, ""},
      {"/size/8193", std::nullopt, "Release metadata too large"},
      {"/size/100000", std::nullopt, "Release metadata too large"},
      {"/redirect", true, ""},
  };
  for (const auto& c : cases) {
    auto answer = test::run(update_check_with_timeout("linux-appimage", client_, config_for(base(c.base))));
    if (c.answer) {
      ASSERT_TRUE(answer) << c.base << ": " << answer.error().full_text();
      EXPECT_EQ(*answer, *c.answer) << c.base;
    } else {
      ASSERT_FALSE(answer) << c.base;
      if (!c.error.empty()) {
        EXPECT_EQ(answer.error(), Error(c.error)) << c.base;
      }
    }
  }
  auto refused = test::run(check_for_update("linux-appimage", client_, config_for("http://127.0.0.1:1"), std::nullopt));
  EXPECT_FALSE(refused) << "a transport error is the check's error";
}

TEST_F(ReleaseServer, ServerThatNeverAnswersIsCancelled) {
  // Accepts the connection but writes nothing, so the check can end only by its timeout.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  QTcpSocket* accepted = nullptr;
  bool disconnected = false;
  QObject::connect(&silent, &QTcpServer::newConnection, [&] {
    accepted = silent.nextPendingConnection();
    QObject::connect(accepted, &QTcpSocket::disconnected, [&] { disconnected = true; });
  });
  UpdateCheckConfig config = config_for("http://127.0.0.1:" + std::to_string(silent.serverPort()));
  // Short, to keep the test quick; nothing here depends on the exact value.
  config.timeout = std::chrono::milliseconds(300);
  auto answer = test::run(update_check_with_timeout("linux-appimage", client_, config));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), Error("Release check timed out"));
  // The request was cancelled, so the client closes its connection.
  while (!disconnected) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  EXPECT_NE(accepted, nullptr);
}

TEST_F(ReleaseServer, PeriodicTaskAsksForThePackageKindAndEndsWithTheRoot) {
  ::setenv("FLATPAK_ID", "", 1);
  // A plain pointer, because the callback below deletes it; the task's QPointer then reads null.
  auto* root = new QObject();
  std::vector<bool> answers;
  UpdateCheckConfig config = config_for(base("/count"));
  // No pause between checks, so the second answer follows at once.
  config.interval = std::chrono::milliseconds(0);
  test::run(run_update_checks(QPointer<QObject>(root), client_,
                              [&](bool answer) {
                                answers.push_back(answer);
                                if (answers.size() == 2) delete root;  // the task ends once the root is gone
                              },
                              config));
  ::unsetenv("FLATPAK_ID");
  EXPECT_EQ(answers, (std::vector<bool>{true, true}));
  std::lock_guard lock(mutex_);
  // Exactly two requests: none went out after the root was deleted. The variable's presence, even
  // when empty, selects the flatpak record.
  EXPECT_EQ(requested_, (std::vector<std::string>(2, "/count/latest-linux-flatpak.json")));
}

}  // namespace
}  // namespace tovren
