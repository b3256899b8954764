// Converting a page of 50 events, loading ten pages back from the event cache of a room with
// 100,000 events, and the first page of a room opened from its cache (one 16 ms frame is the goal).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "bench_support.h"
#include "mx/store/stores.h"
#include "matrix/timeline/conversion.h"

using namespace tovren::matrix;
using json = nlohmann::json;

namespace {

constexpr int room_events = 100000;
constexpr int page_size = 50;
const std::string room_id = "!bench:localhost";

// A mix as a busy room has it: text, replies, edits, reactions, formatted bodies.
mx::TimelineEvent make_event(int i) {
  std::string id = "$e" + std::to_string(i);
  std::string sender = "@user" + std::to_string(i % 20) + ":localhost";
  json e = {{"type", "m.room.message"}, {"event_id", id}, {"sender", sender}, {"origin_server_ts", 1700000000000LL + i},
            {"room_id", room_id}, {"content", {{"msgtype", "m.text"}, {"body", "message number " + std::to_string(i)}}}};
  // Each relation points back inside its own group of ten: 3 replies to 2, 7 reacts to 5, 9 edits
  // 8. Pages start at multiples of 50, so a page holds the targets of its own replies, reactions
  // and edits.
  switch (i % 10) {
    case 3:
      e["content"]["m.relates_to"] = {{"m.in_reply_to", {{"event_id", "$e" + std::to_string(i - 1)}}}};
      break;
    case 5:
      e["content"]["format"] = "org.matrix.custom.html";
      e["content"]["formatted_body"] = "<b>message</b> <i>" + std::to_string(i) + "</i>";
      break;
    case 7:
      // This replaces the whole object, so fields set above must be repeated here to survive;
      // room_id is not carried over.
      e = {{"type", "m.reaction"}, {"event_id", id}, {"sender", sender}, {"origin_server_ts", 1700000000000LL + i},
           {"content", {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", "$e" + std::to_string(i - 2)}, {"key", "👍"}}}}}};
      break;
    case 9:
      e["content"] = {{"msgtype", "m.text"}, {"body", "* edited"},
                      {"m.new_content", {{"msgtype", "m.text"}, {"body", "edited " + std::to_string(i - 1)}}},
                      {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", "$e" + std::to_string(i - 1)}}}};
      // Matrix accepts an edit only from the sender of the message it replaces. For i = 19 the
      // target is $e18, so the sender becomes @user18 instead of @user19.
      e["sender"] = "@user" + std::to_string((i - 1) % 20) + ":localhost";
      break;
    default:
      break;
  }
  return mx::TimelineEvent{e, std::nullopt, {}};
}

// Owns the temporary directory and the stores opened in it, filled once with the whole history.
struct Room {
  std::filesystem::path dir;
  std::shared_ptr<mx::store::Stores> stores;

  Room() {
    std::random_device rd;
    dir = std::filesystem::temp_directory_path() / ("bench-timeline-" + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    stores = mx::store::Stores::open(dir, mx::store::random_store_key()).value();
    // Older history in chunks of 1,000 (each limited sync starts a chunk), the newest 50 on their own.
    auto status = stores->event_cache->write([](mx::store::EventCacheWriter& w) -> mx::Status {
      // The bound is 99,950, so this makes 100 batches, the last one (start 99000) holding only
      // 950 events.
      for (int start = 0; start < room_events - page_size; start += 1000) {
        std::vector<mx::TimelineEvent> batch;
        for (int i = start; i < std::min(start + 1000, room_events - page_size); ++i) batch.push_back(make_event(i));
        if (auto s = w.append_sync_timeline(room_id, batch, true, "t" + std::to_string(start)); !s) return s;
      }
      std::vector<mx::TimelineEvent> newest;
      for (int i = room_events - page_size; i < room_events; ++i) newest.push_back(make_event(i));
      return w.append_sync_timeline(room_id, newest, true, "newest");
    });
    // A partly filled room would give misleading timings, so a failed write ends the process.
    if (!status) std::abort();
  }
  ~Room() {
    // The stores are let go before their directory is deleted. The error_code overload keeps a
    // failed removal from throwing out of the destructor.
    stores.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// Built on the first call and shared by the benchmarks, which call it before their loops, so
// filling the room is not timed.
Room& room() {
  static Room r;
  return r;
}

// The cache returns events oldest first, while the conversion is handed them newest first.
std::vector<mx::TimelineEvent> newest_first(std::vector<mx::TimelineEvent> events) {
  std::reverse(events.begin(), events.end());
  return events;
}

void BM_ConvertPageOf50(benchmark::State& state) {
  auto& r = room();
  // Read once outside the loop, so only building the sources and converting are timed.
  auto events = newest_first(r.stores->event_cache->latest_events(room_id, page_size).value());
  for (auto _ : state) {
    StoreConversionSources sources(r.stores, room_id);
    benchmark::DoNotOptimize(chat_message_from_event(events, sources, false));
  }
}
BENCHMARK(BM_ConvertPageOf50)->Unit(benchmark::kMillisecond)->Repetitions(tovren::bench::runs);

void BM_TenPagesBackFromTheCache(benchmark::State& state) {
  auto& r = room();
  for (auto _ : state) {
    for (int page = 1; page <= 10; ++page) {
      // Each page rereads everything newer than itself: 50 events for page 1, 500 for page 10,
      // 2,750 in all for 500 converted.
      auto window = r.stores->event_cache->latest_events(room_id, page * page_size).value();
      // For page 3 the window is events 99850 to 99999, and 99850 to 99899 remain.
      window.resize(page_size);  // the oldest 50 of the window: this page
      StoreConversionSources sources(r.stores, room_id);
      benchmark::DoNotOptimize(chat_message_from_event(newest_first(std::move(window)), sources, false));
    }
  }
  // Ten pages per iteration as an inverted rate give the time of one page: a 20 ms iteration
  // yields 0.002 s.
  state.counters["per_page_ms"] = benchmark::Counter(10, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
                                                     benchmark::Counter::kIs1000);
}
BENCHMARK(BM_TenPagesBackFromTheCache)->Unit(benchmark::kMillisecond)->Repetitions(tovren::bench::runs);

void BM_OpenRoomFromItsCachedPage(benchmark::State& state) {
  auto& r = room();
  for (auto _ : state) {
    // The cache itself decides how many events come back here, and the read is part of the
    // measured time.
    auto cached = r.stores->event_cache->cached_events(room_id).value();
    StoreConversionSources sources(r.stores, room_id);
    benchmark::DoNotOptimize(chat_message_from_event(newest_first(std::move(cached)), sources, false));
  }
}
BENCHMARK(BM_OpenRoomFromItsCachedPage)->Unit(benchmark::kMillisecond)->Repetitions(tovren::bench::runs);

}  // namespace

int main(int argc, char** argv) { return tovren::bench::benchmark_main(argc, argv); }
