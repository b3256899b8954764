// How long a text send waits for its link's preview: the time the send path's bundle builder takes
// for a page that answers at once, for one that answers only after 15 seconds, and for one that
// starts its answer and then trickles it out. A slow page costs the send at most the builder's
// 8 seconds; the counters say what each kind of page cost.
#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <thread>

#include "bench_support.h"
#include "link_preview/preview_server.h"
#include "link_preview/test_seams.h"
#include "matrix/send/link_preview_bundle.h"
#include "ui/session_port/link_previews.h"

namespace {

using namespace tovren;
using namespace tovren::link_preview;
using namespace tovren::link_preview::testing;
using Clock = std::chrono::steady_clock;

class Pages {
 public:
  Pages() {
    ensure_app();
    httplib::Server& h = server_.http();
    h.Get("/story", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><head><meta property=\"og:title\" content=\"Lanterns over the harbour\">"
                      "<meta property=\"og:description\" content=\"A thousand paper lanterns.\"></head></html>",
                      "text/html");
    });
    h.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::seconds(15));
      res.set_content("<title>late</title>", "text/html");
    });
    h.Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/html", [](std::size_t, httplib::DataSink& sink) {
        for (int i = 0; i < 150 && sink.is_writable(); ++i) {
          sink.write("<p>.</p>", 8);
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        sink.done();
        return true;
      });
    });
    server_.start();
    set_preview_network(test_network({{"news.test", {page_address}}}, {page_address}));
    ui::port::install_link_preview_services();
  }
  std::string url(const std::string& path) const { return "http://news.test:" + std::to_string(server_.port()) + path; }

 private:
  PreviewServer server_;
};

Pages& pages() {
  static Pages served;
  return served;
}

// The homeserver is never reached: none of these pages offers a picture to upload.
mx::Client& client() {
  static mx::Client unused(mx::Client::Options{QUrl(QStringLiteral("http://127.0.0.1:9")), nullptr, nullptr, "bench"});
  return unused;
}

void send_with_link(benchmark::State& state, const char* path) {
  const std::string body = "worth a look " + pages().url(path);
  double ms = 0;
  std::size_t previews = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto bundle = QCoro::waitFor(matrix::build_link_preview_bundle(body, client(), "!room:localhost"));
    ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    previews = bundle ? bundle->size() : 0;
    state.SetIterationTime(ms / 1000.0);
  }
  state.counters["send_wait_ms"] = ms;
  state.counters["previews"] = static_cast<double>(previews);
  state.counters["bound_ms"] = std::chrono::duration<double, std::milli>(matrix::link_preview_generation_limit).count();
}

void BM_SendWithAFastPage(benchmark::State& state) { send_with_link(state, "/story"); }
void BM_SendWithAPageThatAnswersAfter15s(benchmark::State& state) { send_with_link(state, "/slow"); }
void BM_SendWithATricklingPage(benchmark::State& state) { send_with_link(state, "/trickle"); }
BENCHMARK(BM_SendWithAFastPage)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond)
    ->Repetitions(tovren::bench::runs);
BENCHMARK(BM_SendWithAPageThatAnswersAfter15s)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond)
    ->Repetitions(tovren::bench::runs);
BENCHMARK(BM_SendWithATricklingPage)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond)
    ->Repetitions(tovren::bench::runs);

}  // namespace

int main(int argc, char** argv) { return tovren::bench::benchmark_main(argc, argv); }
