// An initial sync of 1,000 rooms and 100,000 timeline events, generated here as the JSON body a
// homeserver sends: parsing alone, parsing plus applying to fresh stores (one transaction per
// store), and reading back each room's latest 50 events. Reports events per second and the
// process's peak memory; compare "parse" with "apply" for the cost the stores add.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <random>

#include "matrix/store/stores.h"
#include "matrix/sync/applier.h"

using json = nlohmann::json;

namespace {

constexpr int rooms = 1000;
constexpr int events_per_room = 100;

const std::string& sync_body() {
  static const std::string body = [] {
    json join = json::object();
    for (int r = 0; r < rooms; ++r) {
      std::string room = "!room" + std::to_string(r) + ":bench";
      json timeline = json::array();
      for (int i = 0; i < events_per_room; ++i) {
        timeline.push_back({{"type", "m.room.message"},
                            {"event_id", "$e" + std::to_string(r) + "_" + std::to_string(i)},
                            {"sender", "@user" + std::to_string(i % 7) + ":bench"},
                            {"origin_server_ts", 1700000000000 + i},
                            {"content", {{"msgtype", "m.text"}, {"body", "message number " + std::to_string(i) + " in a benchmark room"}}}});
      }
      json state = json::array({json{{"type", "m.room.name"}, {"state_key", ""}, {"event_id", "$n" + std::to_string(r)}, {"sender", "@user0:bench"}, {"content", {{"name", "Room " + std::to_string(r)}}}},
                                json{{"type", "m.room.member"}, {"state_key", "@me:bench"}, {"event_id", "$m" + std::to_string(r)}, {"sender", "@me:bench"}, {"content", {{"membership", "join"}}}}});
      join[room] = {{"state", {{"events", state}}}, {"timeline", {{"events", timeline}, {"limited", true}, {"prev_batch", "p" + std::to_string(r)}}}};
    }
    return json{{"next_batch", "s1"}, {"rooms", {{"join", join}}}}.dump();
  }();
  return body;
}

std::filesystem::path fresh_dir() {
  std::random_device rd;
  auto dir = std::filesystem::temp_directory_path() / ("mx-bench-" + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  return dir;
}

void report(benchmark::State& state) {
  state.counters["events_per_second"] = benchmark::Counter(double(rooms) * events_per_room, benchmark::Counter::kIsIterationInvariantRate);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_mib"] = double(usage.ru_maxrss) / 1024.0;
}

void BM_ParseOnly(benchmark::State& state) {
  const auto& body = sync_body();
  for (auto _ : state) {
    auto j = json::parse(body);
    auto parsed = mx::api::parse_sync_response(std::move(j));
    benchmark::DoNotOptimize(parsed);
  }
  report(state);
}

void BM_ParseAndApply(benchmark::State& state) {
  const auto& body = sync_body();
  auto key = mx::store::random_store_key();
  for (auto _ : state) {
    state.PauseTiming();
    auto dir = fresh_dir();
    auto stores = mx::store::Stores::open(dir, key).value();
    state.ResumeTiming();
    auto parsed = mx::api::parse_sync_response(json::parse(body));
    auto changes = mx::sync::apply_sync_response(*stores, std::move(*parsed), {nullptr, nullptr, "@me:bench"});
    if (!changes) state.SkipWithError(changes.error().text().c_str());
    state.PauseTiming();
    stores.reset();
    std::filesystem::remove_all(dir);
    state.ResumeTiming();
  }
  report(state);
}

void BM_ReadLatest50(benchmark::State& state) {
  auto dir = fresh_dir();
  auto stores = mx::store::Stores::open(dir, mx::store::random_store_key()).value();
  auto parsed = mx::api::parse_sync_response(json::parse(sync_body()));
  (void)mx::sync::apply_sync_response(*stores, std::move(*parsed), {nullptr, nullptr, "@me:bench"});
  for (auto _ : state) {
    std::size_t n = 0;
    for (int r = 0; r < rooms; ++r) n += stores->event_cache->latest_events("!room" + std::to_string(r) + ":bench", 50).value().size();
    benchmark::DoNotOptimize(n);
  }
  state.counters["events_per_second"] = benchmark::Counter(double(rooms) * 50, benchmark::Counter::kIsIterationInvariantRate);
  stores.reset();
  std::filesystem::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ParseAndApply)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadLatest50)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
