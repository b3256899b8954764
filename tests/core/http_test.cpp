/*
 * Runs the image HTTP client against a real server on the loopback interface, so statuses,
 * redirects, headers and size limits travel over actual sockets. The fixture gives each test its
 * own server on a free port, while one Qt application object serves the whole process. Tests
 * create a client, send requests through a helper that blocks until the future finishes, and
 * inspect the result. The last test instead counts the process's threads to follow the client's
 * workers from creation to release.
 */
#include "base/http.h"

#include <QCoreApplication>

#include <gtest/gtest.h>
#include <httplib.h>

#include <dirent.h>
#include <fstream>
#include <string>
#include <thread>

namespace tovren {
namespace {

// A loopback HTTP server with the few answers the client's behaviours need.
class LoopbackServer {
 public:
  // Binding happens on the constructing thread, so port_ is set before url() can be called; only
  // the blocking listen loop moves to the other thread. The wait at the end ensures that the
  // server is running before a test sends a request or the destructor stops it.
  LoopbackServer() {
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("no such page", "text/plain");
    });
    // The redirect has a body of its own, so a test can tell the 302 answer itself from the page
    // it leads to.
    server_.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "/target");
      res.set_content("moved away", "text/plain");
    });
    server_.Get("/target", [](const httplib::Request&, httplib::Response& res) { res.set_content("arrived", "text/plain"); });
    server_.Get("/agent", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("User-Agent"), "text/plain");
    });
    server_.Get("/big", [](const httplib::Request&, httplib::Response& res) { res.set_content(std::string(5000, 'x'), "text/plain"); });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // stop() makes the listen loop return, which lets join() finish. Joining first would wait
  // forever, and destroying a thread still joinable would terminate the process.
  ~LoopbackServer() {
    server_.stop();
    thread_.join();
  }
  QString url(const char* path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(QLatin1String(path)); }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

class ImageHttpClientTest : public ::testing::Test {
 protected:
  // QCoreApplication keeps references to argc and argv, so they are static and outlive this
  // function. The application is made only if none exists and is never deleted.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "http_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }
  // Blocks the calling thread without running its event loop, so the request has to complete on
  // other threads.
  static Result<HttpResponse> get(ImageHttpClient& client, const QString& url, bool follow, HttpGetOptions options = {}) {
    auto future = client.http_get(url, follow, options);
    future.waitForFinished();
    return future.result();
  }
  LoopbackServer server_;
};

TEST_F(ImageHttpClientTest, StatusesAreAnswersNotErrors) {
  auto client = ImageHttpClient::create();
  ASSERT_TRUE(client);
  auto missing = get(**client, server_.url("/missing"), true);
  ASSERT_TRUE(missing) << missing.error().text;
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(missing->body, "no such page");

  auto unfollowed = get(**client, server_.url("/moved"), false);
  ASSERT_TRUE(unfollowed);
  EXPECT_EQ(unfollowed->status, 302);
  EXPECT_EQ(unfollowed->body, "moved away");

  // The same path now yields the target's status and body: the 302 is consumed on the way.
  auto followed = get(**client, server_.url("/moved"), true);
  ASSERT_TRUE(followed);
  EXPECT_EQ(followed->status, 200);
  EXPECT_EQ(followed->body, "arrived");
}

TEST_F(ImageHttpClientTest, SendsTheUserAgentAndRefusesOversizedBodies) {
  auto client = ImageHttpClient::create();
  ASSERT_TRUE(client);
  auto agent = get(**client, server_.url("/agent"), false);
  ASSERT_TRUE(agent);
  EXPECT_EQ(agent->body, "Tovren");

  // The 5000-byte body exceeds 4096 and becomes an error, not a shortened answer. With a limit of
  // exactly 5000 it passes, so the limit is inclusive.
  auto big = get(**client, server_.url("/big"), false, HttpGetOptions{4096, std::nullopt});
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().text, "response body larger than 4096 bytes");
  auto fits = get(**client, server_.url("/big"), false, HttpGetOptions{5000, std::nullopt});
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->body.size(), 5000);
}

TEST_F(ImageHttpClientTest, ABadUrlIsAnErrorOfTheRequestAndTheClientStaysUsable) {
  auto client = ImageHttpClient::create();
  ASSERT_TRUE(client);
  for (const char* bad : {"not a url", "http://", "://x", ""}) {
    auto result = get(**client, QString::fromLatin1(bad), true);
    EXPECT_FALSE(result) << bad;
  }
  // Unlike the strings above, this URL is well formed and fails only when connecting. The request
  // after it uses the same client, which has five failures behind it by then.
  auto refused = get(**client, QStringLiteral("http://127.0.0.1:1/"), true);
  EXPECT_FALSE(refused);
  EXPECT_TRUE(get(**client, server_.url("/target"), true));
}

TEST_F(ImageHttpClientTest, ADroppedFutureDoesNotStopItsRequest) {
  auto client = ImageHttpClient::create();
  ASSERT_TRUE(client);
  { auto dropped = (*client)->http_get(server_.url("/target"), true); }
  auto again = get(**client, server_.url("/target"), true);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->body, "arrived");
}

// Each numeric entry under /proc/self/task is one thread, and its comm file holds the name. A
// thread that ends during the scan yields an empty line and matches no real name.
int threads_named(const std::string& name) {
  int count = 0;
  DIR* dir = ::opendir("/proc/self/task");
  while (dirent* e = dir ? ::readdir(dir) : nullptr) {
    if (e->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string line;
    std::getline(comm, line);
    if (line == name) ++count;
  }
  if (dir) ::closedir(dir);
  return count;
}

TEST_F(ImageHttpClientTest, RunsOnTwoNamedWorkerThreads) {
  const std::string comm = std::string(image_http_thread_name).substr(0, 15);  // the kernel keeps 15 bytes
  // Counting beforehand makes the check a difference, so threads of that name already present do
  // not disturb it.
  int before = threads_named(comm);
  auto client = ImageHttpClient::create();
  ASSERT_TRUE(client);
  EXPECT_EQ(threads_named(comm) - before, 2);
  // Releases the client held in the result, which must end both workers. The polling below allows
  // about two seconds (200 times 10 ms) for the count to return to its start.
  client->reset();
  // QThread::wait returns once the thread has finished its work; the kernel may list it a moment longer.
  for (int i = 0; i < 200 && threads_named(comm) != before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(threads_named(comm), before);
}

}  // namespace
}  // namespace tovren
