// An initial sync of 1,000 rooms and 100,000 timeline events (100 per room, each room with its
// creation, name and member state), in the shape a homeserver sends it:
//   ParseOnly            parsing the JSON body into the typed response;
//   TransactionOnly      the physical floor of storing it: the same events, already serialised,
//                        written by one SQLite transaction into a table of the event cache's shape
//                        (its pages, keys and index, its log folded in after the commit);
//   ParseAndApply        parsing plus applying to fresh stores (the real work of an initial sync),
//                        from the answer's text as the client reads it off the network, as the
//                        client does it (apply_sync_text: this body's rooms come in the order of
//                        their ids, so its rows are written while the answer is read; the test
//                        homeserver's answer below has its rooms in another order, read whole first);
//   ParseThenApply       the same, the answer read whole before anything is written: what the
//                        overlap of reading and writing saves;
//   ReadLatest50         reading back each room's latest 50 events;
//   Dispatch             handing the applied events to one timeline handler (each event as the
//                        handlers see it);
//   HomeserverSync       the same amount (1,000 rooms of 100 messages with the same texts) sent to
//                        the test homeserver through its client API, then one initial sync fetched
//                        over HTTP and applied (only when the test homeserver is built). Its body is
//                        the homeserver's own (its ids, timestamps and room state), so its size is
//                        reported beside the figures.
// Every time and rate is on the wall clock (UseRealTime): the time a user waits, whatever the
// process did meanwhile on other threads or in the kernel. Counters: events per second; the body's
// size; the resident memory when the benchmark began (the body already held), the process's peak,
// and the largest peak of one iteration above what was resident when it began (from the kernel's
// high-water mark, reset for each iteration). Compare ParseAndApply with ParseOnly +
// TransactionOnly for the cost the library adds.
//
// "Library was built as DEBUG" in the output is about libbenchmark itself: Debian's libbenchmark
// package is compiled without NDEBUG. It concerns the harness's own bookkeeping between
// iterations, not the code measured, which is built with the project's optimised flags.
//
// `bench_sync --write-body=FILE` writes the generated body to FILE and exits, so that another
// client (bench/sync/compare_js_sdk.mjs) can apply the very same bytes.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string_view>
#include <thread>

#include "bench_support.h"
#include "mx/client/client.h"
#include "mx/store/database.h"
#include "mx/store/stores.h"
#include "mx/sync/applier.h"

#if __has_include("test_homeserver.h")
#include "test_homeserver.h"
#define BENCH_WITH_HOMESERVER 1
#endif

using json = nlohmann::json;

namespace {

constexpr int rooms = 1000;
constexpr int events_per_room = 100;
constexpr const char* own_user = "@me:bench";

json state_event(const std::string& type, const std::string& key, const std::string& id, json content) {
  return json{{"type", type},           {"state_key", key},
              {"event_id", id},         {"sender", "@user0:bench"},
              {"origin_server_ts", 1700000000000}, {"content", std::move(content)},
              {"unsigned", {{"age", 1234}}}};
}

const std::string& sync_body() {
  static const std::string body = [] {
    json join = json::object();
    for (int r = 0; r < rooms; ++r) {
      std::string n = std::to_string(r);
      json timeline = json::array();
      for (int i = 0; i < events_per_room; ++i) {
        timeline.push_back({{"type", "m.room.message"},
                            {"event_id", "$e" + n + "_" + std::to_string(i)},
                            {"sender", "@user" + std::to_string(i % 7) + ":bench"},
                            {"origin_server_ts", 1700000000000 + i},
                            {"unsigned", {{"age", 1000 - i}}},
                            {"content", {{"msgtype", "m.text"}, {"body", "message number " + std::to_string(i) + " in a benchmark room"}}}});
      }
      json state = json::array({state_event("m.room.create", "", "$c" + n, {{"room_version", "11"}}),
                                state_event("m.room.name", "", "$n" + n, {{"name", "Room " + n}}),
                                state_event("m.room.member", own_user, "$m" + n, {{"membership", "join"}})});
      join["!room" + n + ":bench"] = {
          {"state", {{"events", state}}},
          {"timeline", {{"events", timeline}, {"limited", true}, {"prev_batch", "p" + n}}},
          {"ephemeral", {{"events", json::array()}}},
          {"account_data", {{"events", json::array()}}},
          {"summary", {{"m.joined_member_count", 7}, {"m.invited_member_count", 0}}},
          {"unread_notifications", {{"notification_count", 0}, {"highlight_count", 0}}}};
    }
    return json{{"next_batch", "s1"},
                {"rooms", {{"join", join}, {"invite", json::object()}, {"leave", json::object()}}},
                {"account_data", {{"events", json::array()}}},
                {"presence", {{"events", json::array()}}},
                {"to_device", {{"events", json::array()}}},
                {"device_one_time_keys_count", {{"signed_curve25519", 50}}}}
        .dump();
  }();
  return body;
}

std::filesystem::path fresh_dir() {
  std::random_device rd;
  auto dir = std::filesystem::temp_directory_path() / ("mx-bench-" + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  return dir;
}

// A line of /proc/self/status in MiB ("VmRSS", "VmHWM").
double status_mib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
  }
  return 0;
}

// The resident memory of each iteration: its peak above what was resident when it began (freed
// heap handed back first, so that what earlier iterations left behind neither hides nor inflates
// it), the largest over the iterations; and the process's own peak.
class PeakMeter {
 public:
  void begin() {
    malloc_trim(0);
    at_begin_ = status_mib("VmRSS");
    if (first_ < 0) first_ = at_begin_;
    std::ofstream("/proc/self/clear_refs") << "5";
  }
  void end() {
    const double peak = status_mib("VmHWM");
    work_ = std::max(work_, peak - at_begin_);
    process_ = std::max(process_, peak);
  }
  void report(benchmark::State& state) const {
    state.counters["start_rss_mib"] = first_;
    state.counters["peak_rss_mib"] = process_;
    state.counters["work_peak_mib"] = work_;
  }

 private:
  double first_ = -1;
  double at_begin_ = 0;
  double work_ = 0;
  double process_ = 0;
};

void report(benchmark::State& state, double events, const PeakMeter& meter, std::size_t body_bytes = sync_body().size()) {
  state.counters["events_per_second"] = benchmark::Counter(events, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["body_mib"] = double(body_bytes) / (1024.0 * 1024.0);
  meter.report(state);
}

void BM_ParseOnly(benchmark::State& state) {
  const auto& body = sync_body();
  PeakMeter meter;
  for (auto _ : state) {
    state.PauseTiming();
    meter.begin();
    state.ResumeTiming();
    {
      // The client's copy of the answer comes with it, as in the client.
      auto parsed = mx::api::parse_sync_response_text(mx::api::padded_sync_text(body));
      benchmark::DoNotOptimize(parsed);
      state.PauseTiming();
      meter.end();
    }
    state.ResumeTiming();
  }
  report(state, double(rooms) * events_per_room, meter);
}

void BM_TransactionOnly(benchmark::State& state) {
  // The rows as the event cache would store them, serialised before the clock runs.
  std::vector<std::pair<std::string, std::string>> rows;  // room id, event JSON
  {
    auto parsed = mx::api::parse_sync_response_text(mx::api::padded_sync_text(sync_body())).value();
    for (auto& [room_id, room] : parsed.join) {
      for (auto& e : room.timeline.events) rows.emplace_back(room_id, std::string(e.text));
    }
  }
  PeakMeter meter;
  for (auto _ : state) {
    state.PauseTiming();
    auto dir = fresh_dir();
    // SQLite set up as the stores set it up, whether a store opened it first or not: alone or
    // after other cases, the same library settings (no memory statistics).
    mx::store::configure_sqlite();
    sqlite3* db = nullptr;
    sqlite3_open((dir / "floor.sqlite3").c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA page_size=16384; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY;"
                 "PRAGMA wal_autocheckpoint=0;"  // the store folds its log in on a thread of its own
                 "CREATE TABLE events (place INTEGER PRIMARY KEY, room_id TEXT NOT NULL, event_id TEXT NOT NULL, event BLOB NOT NULL);"
                 "CREATE UNIQUE INDEX events_id ON events(room_id, event_id);",
                 nullptr, nullptr, nullptr);
    meter.begin();
    state.ResumeTiming();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO events(room_id, event_id, place, event) VALUES (?1, ?2, ?3, ?4)", -1, &st, nullptr);
    std::int64_t i = 0;
    for (const auto& [room_id, event] : rows) {
      auto id = std::to_string(i);
      sqlite3_bind_text(st, 1, room_id.data(), int(room_id.size()), SQLITE_STATIC);
      sqlite3_bind_text(st, 2, id.data(), int(id.size()), SQLITE_STATIC);
      // A place as the store makes it: the room's chunk in the high half, the position in the low.
      sqlite3_bind_int64(st, 3, (i / events_per_room + 1) * (std::int64_t{1} << 32) + i % events_per_room + (std::int64_t{1} << 31));
      sqlite3_bind_blob(st, 4, event.data(), int(event.size()), SQLITE_STATIC);
      sqlite3_step(st);
      sqlite3_reset(st);
      ++i;
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    state.PauseTiming();
    meter.end();
    sqlite3_close(db);
    std::filesystem::remove_all(dir);
    state.ResumeTiming();
  }
  report(state, double(rows.size()), meter);
}

// `overlap`: through apply_sync_text, as the client applies an answer; else parsed whole, then applied.
void parse_and_apply(benchmark::State& state, bool overlap) {
  const auto& body = sync_body();
  auto key = mx::store::random_store_key();
  PeakMeter meter;
  for (auto _ : state) {
    state.PauseTiming();
    auto dir = fresh_dir();
    auto stores = mx::store::Stores::open(dir, key).value();
    // The answer as the client holds it once fetched: read into the parser's padded text.
    auto text = mx::api::padded_sync_text(body);
    meter.begin();
    state.ResumeTiming();
    mx::Result<mx::sync::SyncChanges> changes;
    if (overlap) {
      changes = mx::sync::apply_sync_text(*stores, std::move(text), {nullptr, nullptr, own_user});
    } else {
      auto parsed = mx::api::parse_sync_response_text(std::move(text));
      changes = mx::sync::apply_sync_response(*stores, std::move(*parsed), {nullptr, nullptr, own_user});
    }
    if (!changes) state.SkipWithError(changes.error().text().c_str());
    state.PauseTiming();
    meter.end();
    changes = {};
    stores.reset();
    std::filesystem::remove_all(dir);
    state.ResumeTiming();
  }
  report(state, double(rooms) * events_per_room, meter);
}

void BM_ParseAndApply(benchmark::State& state) { parse_and_apply(state, true); }
void BM_ParseThenApply(benchmark::State& state) { parse_and_apply(state, false); }

void BM_ReadLatest50(benchmark::State& state) {
  auto dir = fresh_dir();
  auto stores = mx::store::Stores::open(dir, mx::store::random_store_key()).value();
  auto parsed = mx::api::parse_sync_response_text(mx::api::padded_sync_text(sync_body()));
  (void)mx::sync::apply_sync_response(*stores, std::move(*parsed), {nullptr, nullptr, own_user});
  PeakMeter meter;
  for (auto _ : state) {
    state.PauseTiming();
    meter.begin();
    state.ResumeTiming();
    std::size_t n = 0;
    for (int r = 0; r < rooms; ++r) n += stores->event_cache->latest_events("!room" + std::to_string(r) + ":bench", 50).value().size();
    benchmark::DoNotOptimize(n);
    state.PauseTiming();
    meter.end();
    state.ResumeTiming();
  }
  report(state, double(rooms) * 50, meter);
  stores.reset();
  std::filesystem::remove_all(dir);
}

void BM_Dispatch(benchmark::State& state) {
  auto dir = fresh_dir();
  auto stores = mx::store::Stores::open(dir, mx::store::random_store_key()).value();
  auto parsed = mx::api::parse_sync_response_text(mx::api::padded_sync_text(sync_body()));
  auto changes = mx::sync::apply_sync_response(*stores, std::move(*parsed), {nullptr, nullptr, own_user}).value();
  mx::EventHandlers handlers;
  std::size_t messages = 0;
  handlers.timeline.push_back([&](const std::string&, const mx::TimelineEvent& e) { messages += e.type() == "m.room.message"; });
  PeakMeter meter;
  for (auto _ : state) {
    state.PauseTiming();
    meter.begin();
    state.ResumeTiming();
    mx::sync::dispatch(handlers, changes);
    state.PauseTiming();
    meter.end();
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(messages);
  report(state, double(rooms) * events_per_room, meter);
  stores.reset();
  std::filesystem::remove_all(dir);
}

#ifdef BENCH_WITH_HOMESERVER

// The homeserver with 1,000 rooms of 100 messages each, filled once through its client API by
// several senders at a time. A request the homeserver refuses ends the filling: the first
// failure is thrown once every sender has stopped (thrown inside a sender, it would end the
// process, and each sender failing at once would be reported only as a recursive terminate).
struct FilledHomeserver {
  tovren::testing::TestHomeserver hs;
  tovren::testing::TestUser me;
  FilledHomeserver() {
    me = hs.register_user("me", "bench-password");
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::mutex failure_mutex;
    std::exception_ptr failure;
    std::vector<std::thread> senders;
    for (int t = 0; t < 8; ++t) {
      senders.emplace_back([&] {
        try {
          for (int r = next++; r < rooms && !failed; r = next++) {
            auto room = hs.create_room(me, {{"name", "Room " + std::to_string(r)}});
            for (int i = 0; i < events_per_room && !failed; ++i) {
              hs.send_message(me, room, "message number " + std::to_string(i) + " in a benchmark room");
            }
          }
        } catch (...) {
          std::lock_guard lock(failure_mutex);
          if (!failure) failure = std::current_exception();
          failed = true;
        }
      });
    }
    for (auto& s : senders) s.join();
    if (failure) std::rethrow_exception(failure);
  }
};

// The filled homeserver, made on first use; nullptr, with the reason, when it could not be made.
FilledHomeserver* filled_homeserver(std::string& why) {
  static std::string failure;
  static std::unique_ptr<FilledHomeserver> server = []() -> std::unique_ptr<FilledHomeserver> {
    try {
      return std::make_unique<FilledHomeserver>();
    } catch (const std::exception& e) {
      failure = e.what();
      return nullptr;
    }
  }();
  why = failure;
  return server.get();
}

void BM_HomeserverSync(benchmark::State& state) {
  static int argc = 1;
  static char name[] = "bench_sync";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  std::string why;
  FilledHomeserver* filled = filled_homeserver(why);
  if (!filled) {
    state.SkipWithError(("the test homeserver could not be filled: " + why).c_str());
    return;
  }
  FilledHomeserver& server = *filled;
  auto key = mx::store::random_store_key();
  json filter{{"room", {{"timeline", {{"limit", events_per_room}}}, {"state", {{"lazy_load_members", true}}}}}};
  std::size_t events = 0;
  double fetch_ms = 0;
  double apply_ms = 0;
  std::size_t body_bytes = 0;
  PeakMeter meter;
  for (auto _ : state) {
    state.PauseTiming();
    auto dir = fresh_dir();
    auto stores = mx::store::Stores::open(dir, key).value();
    mx::Client client({QUrl(QString::fromStdString(server.hs.base_url())), stores, nullptr, "bench", 0});
    client.restore_session({server.me.user_id, server.me.device_id, server.me.access_token, std::nullopt});
    state.ResumeTiming();
    mx::api::SyncRequest request;
    request.filter = filter.dump();
    auto http_request = mx::api::sync_request(request);
    http_request.timeout = std::chrono::minutes(30);  // the test homeserver builds a large answer slowly
    meter.begin();
    auto started = std::chrono::steady_clock::now();
    auto task = client.transport().send(http_request);
    auto response = QCoro::waitFor(std::move(task));
    auto fetched = std::chrono::steady_clock::now();
    if (!response) {
      state.SkipWithError(response.error().text().c_str());
      break;
    }
    body_bytes = response->text.size();
    // As the client does: the answer was read into the parser's padded text, and is parsed there.
    auto changes = mx::sync::apply_sync_text(*stores, std::move(response->text), {nullptr, nullptr, server.me.user_id});
    if (!changes) {
      state.SkipWithError(changes.error().text().c_str());
      break;
    }
    events = 0;
    for (const auto& room : changes->timeline) events += room.events.size();
    auto applied = std::chrono::steady_clock::now();
    fetch_ms += std::chrono::duration<double, std::milli>(fetched - started).count();
    apply_ms += std::chrono::duration<double, std::milli>(applied - fetched).count();
    state.PauseTiming();
    meter.end();
    changes = {};
    stores.reset();
    std::filesystem::remove_all(dir);
    state.ResumeTiming();
  }
  // On the wall clock: fetch, parse and apply (events_per_second), and parse and apply alone.
  report(state, double(events), meter, body_bytes);
  state.counters["timeline_events"] = double(events);
  state.counters["fetch_ms"] = benchmark::Counter(fetch_ms, benchmark::Counter::kAvgIterations);
  state.counters["parse_apply_ms"] = benchmark::Counter(apply_ms, benchmark::Counter::kAvgIterations);
  state.counters["parse_apply_events_per_second"] =
      apply_ms > 0 ? double(events) * double(state.iterations()) / (apply_ms / 1000.0) : 0.0;
}

#endif

}  // namespace

BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->Repetitions(tovren::bench::runs);
BENCHMARK(BM_TransactionOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()
    ->Repetitions(tovren::bench::runs);
BENCHMARK(BM_ParseAndApply)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()
    ->Repetitions(tovren::bench::runs);
BENCHMARK(BM_ParseThenApply)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()
    ->Repetitions(tovren::bench::runs);
BENCHMARK(BM_ReadLatest50)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()
    ->Repetitions(tovren::bench::runs);
BENCHMARK(BM_Dispatch)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->Repetitions(tovren::bench::runs);
#ifdef BENCH_WITH_HOMESERVER
BENCHMARK(BM_HomeserverSync)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime()
    ->Repetitions(tovren::bench::runs);
#endif

int main(int argc, char** argv) {
  constexpr std::string_view write_body = "--write-body=";
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (!arg.starts_with(write_body)) continue;
    std::ofstream out(std::string(arg.substr(write_body.size())), std::ios::binary | std::ios::trunc);
    out << sync_body();
    return out.good() ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  tovren::bench::run_benchmarks();
  benchmark::Shutdown();
  return 0;
}
