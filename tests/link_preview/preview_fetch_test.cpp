/*
 * Runs fetch_preview_url against a real HTTP server on the loopback interface and checks the body,
 * the headers sent, the redirects followed and the exact error texts. The fixture registers the
 * routes, starts the server and installs a network whose resolver answers from a fixed table and
 * whose connector sends the public page address to loopback. The tests build URLs with the
 * server's port, block on the coroutine through fetch() and compare the result with the requests
 * the server recorded. The network is set apart from the fetch call, so it has to be put back
 * after each test.
 */
#include "link_preview/preview_fetch.h"

#include <QHostInfo>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include "link_preview/test_seams.h"
#include "preview_server.h"

namespace tovren::link_preview {
namespace {
using namespace testing;

class PreviewFetch : public ::testing::Test {
 protected:
  // The application object comes first because waiting on a coroutine runs a Qt event loop. The
  // routes are registered before start(), so the listening thread never sees a half-filled table.
  void SetUp() override {
    ensure_app();
    auto& h = server_.http();
    h.Get("/page", [](const httplib::Request&, httplib::Response& res) { res.set_content("<html>hello</html>", "text/html"); });
    // /hop/n gives n + 1 redirects before the page: /hop/2 leads to /hop/1, /hop/0 and then /page,
    // which is three.
    h.Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      const int n = std::stoi(req.matches[1]);
      res.status = 302;
      res.set_header("Location", n == 0 ? "/page" : "/hop/" + std::to_string(n - 1));
    });
    h.Get("/x/y", [](const httplib::Request&, httplib::Response& res) {
      res.status = 301;
      res.set_header("Location", "/next");
    });
    h.Get("/next", [](const httplib::Request&, httplib::Response& res) { res.set_content("next", "text/plain"); });
    h.Get("/to-private", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "http://10.0.0.1/inside");
    });
    // 304 lies in the 3xx range but carries no Location header here, which makes it the case of a
    // redirect without a target.
    h.Get("/not-modified", [](const httplib::Request&, httplib::Response& res) { res.status = 304; });
    h.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    h.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    h.Get("/teapot", [](const httplib::Request&, httplib::Response& res) { res.status = 299; });
    h.Get("/ten", [](const httplib::Request&, httplib::Response& res) { res.set_content(std::string(10, 'a'), "text/plain"); });
    // A chunked answer declares no length, so the cap can only be noticed while the body arrives.
    // The provider is called with the count of bytes already written: offsets 0 to 10 write one
    // byte each, and offset 11 ends the body at 11 bytes.
    h.Get("/eleven-chunked", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
        if (offset < 11) sink.write("a", 1);
        else sink.done();
        return true;
      });
    });
    h.Get("/lying-length", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Length", "abc");
      res.set_content(std::string(10, 'a'), "text/plain");
    });
    // The bytes C3 A9 are é in UTF-8, so this header value is not plain ASCII.
    h.Get("/odd-type", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("x", "text/plain");
      res.set_header("Content-Type", "text/pl\xc3\xa9in");
    });
    // The sleep must stay longer than the total timeout of the fetch, or the timeout test would
    // receive "late" as a normal body.
    h.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::seconds(9));
      res.set_content("late", "text/plain");
    });
    server_.start();
    set_preview_network(test_network({{"page.test", {page_address}},
                                      {"mixed.test", {page_address, QHostAddress(QStringLiteral("192.168.1.20"))}},
                                      {"nat64.test", {QHostAddress(QStringLiteral("64:ff9b::7f00:1"))}},
                                      {"nothing.test", {}}},
                                     {page_address}));
  }
  void TearDown() override { set_preview_network(system_preview_network()); }

  // The port has to be in the URL because the test network replaces the address of a connection
  // but not its port.
  QUrl url(const std::string& host, const std::string& path) const {
    return QUrl(QString::fromStdString("http://" + host + ":" + std::to_string(server_.port()) + path));
  }
  // Blocks until the task ends. The kind picks the Accept header and is also put into error texts,
  // which is why the default kind gives messages such as "preview preview exceeds the byte limit".
  static Result<FetchedResource> fetch(QUrl u, std::string kind = "preview", std::uint64_t cap = 1'000'000) {
    return QCoro::waitFor(fetch_preview_url(std::move(u), std::move(kind), cap));
  }
  // The marker for success matches no expected error, so a fetch that should have failed shows up
  // as a readable mismatch, and error() is not called on a result that holds a value.
  static std::string error_of(const Result<FetchedResource>& r) { return r ? std::string("<fetched>") : r.error().text; }

  PreviewServer server_;
};

TEST_F(PreviewFetch, FetchesThroughTheTestedAddressWithItsOwnHeaders) {
  auto page = fetch(url("page.test", "/page"));
  ASSERT_TRUE(page) << page.error().full_text();
  EXPECT_EQ(page->body.toStdString(), "<html>hello</html>");
  EXPECT_EQ(page->content_type, std::optional<std::string>("text/html"));
  EXPECT_EQ(page->final_url, url("page.test", "/page"));
  ASSERT_EQ(server_.hosts().size(), 1u);
  // The Host header keeps the name and port of the URL although the connection itself went to
  // 127.0.0.1.
  EXPECT_EQ(server_.hosts()[0], "page.test:" + std::to_string(server_.port()));
  EXPECT_EQ(server_.agents()[0], "Tovren/0.1 link-preview");
  EXPECT_EQ(server_.accepts()[0], "text/html,application/xhtml+xml,image/*;q=0.9,*/*;q=0.8");
  ASSERT_TRUE(fetch(url("page.test", "/page"), "image"));
  EXPECT_EQ(server_.accepts()[1], "image/avif,image/webp,image/png,image/jpeg;q=0.9");
  ASSERT_TRUE(fetch(url("page.test", "/page"), "JSON"));
  EXPECT_EQ(server_.accepts()[2], "application/json");
}

// Refusals before any request: none of these reaches the server.
TEST_F(PreviewFetch, RefusesHostileAddressesBeforeAnyRequest) {
  const std::string port = std::to_string(server_.port());
  // The localhost names are refused by name: the test resolver does not know them and would have
  // answered "could not resolve preview host". Literal addresses are judged without the table too.
  // IPv6 forms that carry an IPv4 address count as that address, for example 2002:7f00:1::1 holds
  // 127.0.0.1. For mixed.test a single private address among the answers is enough.
  const std::pair<std::string, const char*> refused[] = {
      {"ftp://page.test/file", "preview URL must use HTTP or HTTPS"},
      {"https://user@page.test/", "preview URL cannot contain credentials"},
      {"https://:secret@page.test/", "preview URL cannot contain credentials"},
      {"http://localhost:" + port + "/page", "local preview hosts are blocked"},
      {"http://localhost/page", "local preview hosts are blocked"},
      {"http://app.localhost:" + port + "/page", "local preview hosts are blocked"},
      {"http://127.0.0.1:" + port + "/page", "preview host resolved to a non-public address"},
      {"http://[::1]:" + port + "/page", "preview host resolved to a non-public address"},
      {"http://[::ffff:192.168.1.1]/", "preview host resolved to a non-public address"},
      {"http://[fd00::1]/", "preview host resolved to a non-public address"},
      {"http://[64:ff9b::7f00:1]:" + port + "/page", "preview host resolved to a non-public address"},
      {"http://[2002:7f00:1::1]:" + port + "/page", "preview host resolved to a non-public address"},
      {"http://mixed.test:" + port + "/page", "preview host resolved to a non-public address"},
      {"http://nat64.test:" + port + "/page", "preview host resolved to a non-public address"},
      {"http://nothing.test/", "preview host resolved to no addresses"},
      {"http://unknown.test/", "could not resolve preview host"},
  };
  for (const auto& [text, expected] : refused) EXPECT_EQ(error_of(fetch(QUrl(QString::fromStdString(text)))), expected) << text;
  EXPECT_TRUE(server_.paths().empty());
}

// The program's own resolver: a name the system resolves to this machine is refused like a literal.
TEST_F(PreviewFetch, TheSystemResolversLoopbackAnswerIsRefused) {
  // Replaces the network SetUp installed, so real name lookup is used here. The test needs a
  // machine whose own name resolves to a non-public address.
  set_preview_network(system_preview_network());
  const QString local_name = QHostInfo::localHostName();
  const QHostInfo info = QHostInfo::fromName(local_name);
  ASSERT_EQ(info.error(), QHostInfo::NoError) << "this machine's own name does not resolve";
  auto answer = fetch(QUrl(QStringLiteral("http://%1:%2/page").arg(local_name).arg(server_.port())));
  EXPECT_EQ(error_of(answer), "preview host resolved to a non-public address");
  // The test's name for the server is unknown to the system.
  EXPECT_EQ(error_of(fetch(url("page.test", "/page"))), "could not resolve preview host");
  EXPECT_TRUE(server_.paths().empty());
}

TEST_F(PreviewFetch, FollowsThreeRedirectsAndRefusesTheFourth) {
  auto three = fetch(url("page.test", "/hop/2"));
  ASSERT_TRUE(three) << three.error().full_text();
  EXPECT_EQ(three->final_url, url("page.test", "/page"));
  EXPECT_EQ(server_.paths(), (std::vector<std::string>{"/hop/2", "/hop/1", "/hop/0", "/page"}));
  // This adds four requests, /hop/3 down to /hop/0. The answer of /hop/0 is the fourth redirect,
  // so /page is not requested and the total is 4 + 4 = 8.
  EXPECT_EQ(error_of(fetch(url("page.test", "/hop/3"))), "preview URL redirected too many times");
  EXPECT_EQ(server_.paths().size(), 8u);  // the fourth redirect's target is never asked for

  auto relative = fetch(url("page.test", "/x/y"));
  ASSERT_TRUE(relative);
  EXPECT_EQ(relative->final_url, url("page.test", "/next"));
}

// The first address passes and the server answers, so the refusal can only come from checking the
// redirect's target by the same rule as the first URL.
TEST_F(PreviewFetch, ARedirectToAPrivateAddressIsTestedAgain) {
  EXPECT_EQ(error_of(fetch(url("page.test", "/to-private"))), "preview host resolved to a non-public address");
}

TEST_F(PreviewFetch, StatusesOtherThan200Fail) {
  EXPECT_EQ(error_of(fetch(url("page.test", "/not-modified"))), "preview redirect had no location");
  EXPECT_EQ(error_of(fetch(url("page.test", "/empty"))), "preview preview returned HTTP 204 No Content");
  EXPECT_EQ(error_of(fetch(url("page.test", "/missing"), "image")), "preview image returned HTTP 404 Not Found");
  EXPECT_EQ(error_of(fetch(url("page.test", "/teapot"))), "preview preview returned HTTP 299 <unknown status code>");
}

TEST_F(PreviewFetch, TheBodyStaysWithinTheCap) {
  // The cap is inclusive: ten bytes pass with a cap of 10 and fail with a cap of 9.
  auto exact = fetch(url("page.test", "/ten"), "preview", 10);
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->body.size(), 10);
  EXPECT_EQ(error_of(fetch(url("page.test", "/ten"), "preview", 9)), "preview preview exceeds the byte limit");
  EXPECT_EQ(error_of(fetch(url("page.test", "/eleven-chunked"), "JSON", 10)), "preview JSON exceeds the byte limit");
  // Two outcomes are accepted for a length that is no number: the body is fetched, or reading it
  // fails. A byte limit error would fail the test.
  auto unparsed_length = fetch(url("page.test", "/lying-length"), "preview", 10);
  EXPECT_TRUE(unparsed_length || unparsed_length.error().text == "could not read preview preview") << error_of(unparsed_length);
}

TEST_F(PreviewFetch, AContentTypeWithOtherBytesIsLeftOut) {
  auto answer = fetch(url("page.test", "/odd-type"));
  ASSERT_TRUE(answer) << answer.error().full_text();
  // The unusable type does not fail the fetch; the field is just empty.
  EXPECT_EQ(answer->content_type, std::nullopt);
}

TEST_F(PreviewFetch, ASlowAnswerEndsAtTheTotalTimeout) {
  auto answer = fetch(url("page.test", "/slow"));
  ASSERT_FALSE(answer);
  // full_text() is compared here, not text, because the cause "operation timed out" is what tells
  // a timeout from other failures.
  EXPECT_EQ(answer.error().full_text(), "could not fetch preview preview: operation timed out");
}

}  // namespace
}  // namespace tovren::link_preview
