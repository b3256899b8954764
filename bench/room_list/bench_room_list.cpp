// The room-list snapshot for 1,000 (and up to 10,000) joined rooms with 50 members each, read from a real state store
// (sealed values, SQLite): the store read and summary builds, then the ordering and the cache file
// comparison. The refresh while running (none or one room changed since the previous one), the
// first snapshot of a process, and the start-up read of the cache file. Peak resident memory is
// reported as a counter, with what is resident and what the heap has handed out at a case's end.
// Times are on the wall clock (the CPU column counts only the timing thread, while the pool does
// the reads). "Library was built as DEBUG" in the output is about
// Debian's libbenchmark package (compiled without NDEBUG), the harness alone, not the code measured.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include <malloc.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <qcoro/qcorotask.h>
#include <random>

#include "base/heap_tops.h"
#include "matrix/rooms/room_list.h"
#include "matrix/test_seams.h"

namespace {

using json = nlohmann::json;

constexpr int default_room_count = 1000;
constexpr int members_per_room = 50;

json state(const std::string& type, const std::string& key, const std::string& sender, json content) {
  return json{{"type", type}, {"state_key", key}, {"sender", sender}, {"content", std::move(content)}, {"event_id", "$" + type + key}};
}

struct Fixture {
  std::filesystem::path dir;
  mx::store::StoreKey key = mx::store::random_store_key();
  std::unique_ptr<mx::Client> client;
  int room_count;

  explicit Fixture(int rooms = default_room_count) : room_count(rooms) {
    std::random_device rd;
    dir = std::filesystem::temp_directory_path() / ("bench-room-list-" + std::to_string(rd()));
    std::filesystem::create_directories(dir / "store");
    auto stores = mx::store::Stores::open(dir / "store", key).value();
    const std::string own = "@me:bench";
    (void)stores->state->write([&](mx::store::StateWriter& w) -> mx::Status {
      for (int r = 0; r < room_count; ++r) {
        const std::string id = "!room" + std::to_string(r) + ":bench";
        mx::store::RoomRecord rec{id, mx::store::Membership::join};
        rec.summary = json{{"m.joined_member_count", members_per_room}, {"m.invited_member_count", 0}};
        (void)w.set_room(rec);
        (void)w.put_state_event(id, state("m.room.create", "", own, {{"room_version", "10"}, {"creator", own}}));
        (void)w.put_state_event(id, state("m.room.name", "", own, {{"name", "Room " + std::to_string(r)}}));
        (void)w.put_state_event(id, state("m.room.join_rules", "", own, {{"join_rule", "invite"}}));
        (void)w.put_state_event(id, state("m.room.power_levels", "", own, {{"users", {{own, 100}}}}));
        for (int m = 0; m < members_per_room; ++m) {
          const std::string user = m == 0 ? own : "@user" + std::to_string(m) + ":bench";
          (void)w.put_state_event(id, state("m.room.member", user, user, {{"membership", "join"}, {"displayname", "User " + std::to_string(m)}}));
        }
      }
      return {};
    });
    open_client(std::move(stores));
  }
  // The store opened again, as a new process opens it: new connections, nothing remembered.
  void reopen() {
    client.reset();
    open_client(mx::store::Stores::open(dir / "store", key).value());
  }
  void open_client(std::shared_ptr<mx::store::Stores> stores) {
    client = std::make_unique<mx::Client>(mx::Client::Options{QUrl("http://127.0.0.1:9"), std::move(stores), nullptr, "bench", 0});
    client->restore_session(mx::Session{"@me:bench", "DEVICE", "token", std::nullopt});
  }
  ~Fixture() {
    client.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

long peak_rss_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// What the process holds resident now: beside the heap in use, the free memory the heap keeps.
double resident_MiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return static_cast<double>(std::stol(line.substr(6))) / 1024.0;
  }
  return 0;
}

// Bytes malloc has handed out and not had back, in small blocks and in mapped ones: what the
// process holds between cases.
double heap_in_use_MiB() {
  const struct mallinfo2 m = ::mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "bench_room_list";
  static char* argv[] = {name, nullptr};
  static QCoreApplication instance(argc, argv);
  return instance;
}

// The session's runtime, one for the process as a session has: the pool, one thread per core,
// that runs the store reads.
std::shared_ptr<mx::Runtime> session_runtime() {
  static auto runtime = mx::Runtime::create(mx::Runtime::Options{"tovren-matrix", 0});
  return runtime;
}

// The first room list of a process, as the session's first load reads it (registered first, so that
// in a full run it too meets a process that no other case has filled: the writer's files, the
// remembered reads and the timers of earlier cases' loads stay for the process's life, and the
// figure alone and in the full run is the same): the store just opened,
// every room built from it on the session's pool (inline with a null runtime), then ordered by the
// cache file the previous run left, which this process has not seen yet; the list is ready when
// the copy the window takes is made. The file's write is queued for the writer thread, as in the
// program, and finished outside the timing (BM_RoomListFileWrite measures it). Each run's file
// stays known to the writer, so the peak memory here grows with the runs.
void cold_snapshot(benchmark::State& st, std::shared_ptr<mx::Runtime> runtime) {
  app();
  st.counters["heap_before_MiB"] = heap_in_use_MiB();
  Fixture f;
  const auto previous = f.dir / "previous" / "rooms-v1.json";
  (void)QCoro::waitFor(tovren::matrix::load_room_list_task(previous, *f.client, nullptr, {}));
  tovren::matrix::wait_for_room_list_writes();
  int run = 0;
  std::size_t rooms = 0;
  for (auto _ : st) {
    st.PauseTiming();
    f.reopen();
    const auto cache = f.dir / "media" / std::to_string(run++) / "rooms-v1.json";
    std::filesystem::create_directories(cache.parent_path());
    std::filesystem::copy_file(previous, cache);
    st.ResumeTiming();
    auto list = QCoro::waitFor(tovren::matrix::load_room_list_task(cache, *f.client, runtime, {}));
    rooms = list ? tovren::copy_rooms(*list).size() : 0;
    benchmark::DoNotOptimize(rooms);
    st.PauseTiming();
    tovren::matrix::wait_for_room_list_writes();
    // Each run stands for a new process's first list: what the last one freed goes back to the
    // system, as a process's exit gives it back, rather than piling up in the pool threads' heaps.
    malloc_trim(0);
    st.ResumeTiming();
  }
  st.counters["rooms"] = static_cast<double>(rooms);
  st.counters["peak_rss_MiB"] = static_cast<double>(peak_rss_kib()) / 1024.0;
  st.counters["heap_MiB"] = heap_in_use_MiB();
  st.counters["rss_MiB"] = resident_MiB();
}
void BM_ColdSnapshot(benchmark::State& st) { cold_snapshot(st, session_runtime()); }
BENCHMARK(BM_ColdSnapshot)->Unit(benchmark::kMillisecond);
void BM_ColdSnapshotInline(benchmark::State& st) { cold_snapshot(st, nullptr); }
BENCHMARK(BM_ColdSnapshotInline)->Unit(benchmark::kMillisecond);

// Each iteration's wall-clock time, for the median and the 99th percentile beside the mean.
struct IterationTimes {
  std::vector<double> ms;
  std::chrono::steady_clock::time_point started;
  void start() { started = std::chrono::steady_clock::now(); }
  void stop() { ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count()); }
  void report(benchmark::State& st) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * static_cast<double>(ms.size())))]; };
    st.counters["p50_ms"] = at(0.5);
    st.counters["p99_ms"] = at(0.99);
  }
};

// The account of one case, kept for the case's next run: the harness runs a case several times
// (growing iteration counts, repetitions), and a 10,000-room store takes far longer to write than
// the case takes to measure. Another case's account is let go first, so one account at a time
// is held, alone or in a full run.
Fixture& case_fixture(const std::string& name, int rooms) {
  static std::string held;
  static std::unique_ptr<Fixture> fixture;
  if (!fixture || held != name) {
    fixture.reset();
    // What the cases before let go of goes back to the system (the pool threads' heaps keep it
    // otherwise), so that a case's peak is its own, alone and in a full run.
    malloc_trim(0);
    fixture = std::make_unique<Fixture>(rooms);
    held = name;
  }
  return *fixture;
}

// A new name for one room, as a sync applying an "m.room.name" event stores it.
void rename_room(mx::Client& client, int room, int round) {
  const std::string id = "!room" + std::to_string(room) + ":bench";
  (void)client.stores()->state->write([&](mx::store::StateWriter& w) -> mx::Status {
    return w.put_state_event(id, state("m.room.name", "", "@me:bench", {{"name", "Room " + std::to_string(room) + " #" + std::to_string(round)}}));
  });
}

// The refresh while the client runs: one room changed since the previous snapshot (first arg 1),
// or none (0), in an account of the second arg's rooms. The list is the shared one the session
// hands to the window; the cache file's write runs on the writer thread meanwhile.
void BM_RoomListSnapshot(benchmark::State& st) {
  app();
  st.counters["heap_before_MiB"] = heap_in_use_MiB();
  Fixture& f = case_fixture("snapshot/" + std::to_string(st.range(0)) + "/" + std::to_string(st.range(1)), static_cast<int>(st.range(1)));
  const auto cache = f.dir / "media" / "account" / "rooms-v1.json";
  // The list the window holds, dropped when the next one comes, as the window drops it.
  auto list = QCoro::waitFor(tovren::matrix::load_room_list_task(cache, *f.client, nullptr, {}));
  std::size_t rooms = 0;
  static int round = 0;
  IterationTimes times;
  for (auto _ : st) {
    if (st.range(0) != 0) {
      st.PauseTiming();
      rename_room(*f.client, round % f.room_count, round);
      ++round;
      st.ResumeTiming();
    }
    times.start();
    list = QCoro::waitFor(tovren::matrix::load_room_list_task(cache, *f.client, nullptr, {}));
    times.stop();
    rooms = list ? list->size() : 0;
    benchmark::DoNotOptimize(rooms);
  }
  tovren::matrix::wait_for_room_list_writes();
  times.report(st);
  st.counters["rooms"] = static_cast<double>(rooms);
  st.counters["peak_rss_MiB"] = static_cast<double>(peak_rss_kib()) / 1024.0;
  st.counters["heap_MiB"] = heap_in_use_MiB();
  st.counters["rss_MiB"] = resident_MiB();
}
BENCHMARK(BM_RoomListSnapshot)
    ->ArgsProduct({{0, 1}, {1000, 3000, 10000}})
    ->ArgNames({"changed", "rooms"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->Repetitions(tovren::bench::runs);

// The cache file's write on its own, as the writer thread does it after a first list: the list
// ordered and handed to the writer, every room serialised, the bytes compared with the file's
// and the file replaced.
void BM_RoomListFileWrite(benchmark::State& st) {
  Fixture f;
  const auto rooms = tovren::share_rooms(QCoro::waitFor(tovren::matrix::read_store_rooms_afresh(*f.client, nullptr, {})));
  const auto cache = f.dir / "media" / "account" / "rooms-v1.json";
  for (auto _ : st) {
    st.PauseTiming();
    std::filesystem::remove(cache);
    st.ResumeTiming();
    benchmark::DoNotOptimize(tovren::matrix::snapshot_shared_room_list(cache, rooms).size());
    tovren::matrix::wait_for_room_list_writes();
  }
}
BENCHMARK(BM_RoomListFileWrite)->Unit(benchmark::kMillisecond);

// The two halves on their own: the store read with the summary builds (every room), and the
// ordering with the cache file comparison.
void BM_StoreRead(benchmark::State& st) {
  Fixture f;
  for (auto _ : st) benchmark::DoNotOptimize(QCoro::waitFor(tovren::matrix::read_store_rooms_afresh(*f.client, nullptr, {})).size());
}
BENCHMARK(BM_StoreRead)->Unit(benchmark::kMillisecond);
void BM_StoreReadOnPool(benchmark::State& st) {
  app();
  Fixture f;
  auto runtime = session_runtime();
  for (auto _ : st) benchmark::DoNotOptimize(QCoro::waitFor(tovren::matrix::read_store_rooms_afresh(*f.client, runtime, {})).size());
}
BENCHMARK(BM_StoreReadOnPool)->Unit(benchmark::kMillisecond);

// Each refresh hands in every room as a new (equal) object, the copies the window takes handed out.
void BM_OrderAndCacheFile(benchmark::State& st) {
  Fixture f;
  auto rooms = QCoro::waitFor(tovren::matrix::read_store_rooms_afresh(*f.client, nullptr, {}));
  const auto cache = f.dir / "media" / "account" / "rooms-v1.json";
  auto order = [&] { return tovren::copy_rooms(tovren::matrix::snapshot_shared_room_list(cache, tovren::share_rooms(rooms))); };
  (void)order();  // the first list, which writes the file
  tovren::matrix::wait_for_room_list_writes();
  for (auto _ : st) benchmark::DoNotOptimize(order().size());
  tovren::matrix::wait_for_room_list_writes();
}
BENCHMARK(BM_OrderAndCacheFile)->Unit(benchmark::kMillisecond);

// The start-up read of the cache file the previous run left: the list the workspace draws first.
void BM_ReadCacheFile(benchmark::State& st) {
  Fixture f;
  const auto cache = f.dir / "media" / "account" / "rooms-v1.json";
  (void)QCoro::waitFor(tovren::matrix::load_room_list_task(cache, *f.client, nullptr, {}));
  tovren::matrix::wait_for_room_list_writes();
  std::size_t rooms = 0;
  for (auto _ : st) {
    rooms = tovren::matrix::read_room_list_file(cache).value_or(std::vector<tovren::RoomSummary>()).size();
    benchmark::DoNotOptimize(rooms);
  }
  st.counters["rooms"] = static_cast<double>(rooms);
  st.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(cache)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ReadCacheFile)->Unit(benchmark::kMillisecond);

}  // namespace

// The heap kept as the program keeps it.
int main(int argc, char** argv) {
  tovren::keep_heap_tops_small();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  tovren::bench::run_benchmarks();
  benchmark::Shutdown();
  return 0;
}
