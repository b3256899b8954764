// The local message search at scale: N messages (the argument, 1,000,000 unless given) over
// conversations of 1,000. Prints the indexing rate and time, the index's size beside the bytes of
// the bodies and the build's peak beyond it, query latencies (p50, p99), the encrypted files' size
// beside the bytes of the bodies, their load time and peak, and the memory the loaded index takes.
// Run by hand: build/bench/search/bench_search_index [messages]
#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#include "search/index_store.h"
#include "search/maintenance.h"
#include "search/matching.h"

using namespace tovren;
using namespace tovren::search;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Bytes handed out by malloc, in small blocks and in mapped ones.
std::size_t heap_bytes() {
  const struct mallinfo2 m = ::mallinfo2();
  return m.uordblks + m.hblkhd;
}

const std::vector<std::string> latin = {
    "the", "meeting", "tomorrow", "lunch", "deploy", "release", "server", "is", "down", "again", "can", "you", "check",
    "logs", "please", "thanks", "great", "idea", "Friday", "Monday", "coffee", "build", "failed", "merged", "review",
    "Straße", "café", "naïve", "Ünïcode", "über", "déjà", "vu", "project", "budget", "holiday", "photo", "weekend",
    "ticket", "customer", "invoice", "bug", "fix", "test", "suite", "window", "search", "index", "encrypted", "room"};
const std::vector<std::string> other = {"привет", "Москва", "завтра", "猫", "東京", "会議", "ありがとう", "ねこ", "مرحبا",
                                        "שלום", "Ελλάδα", "ΟΔΟΣ", "नमस्ते", "안녕하세요", "🙂", "🎉", "👍", "🐈", "🚀", "❤️"};

constexpr std::size_t per_room = 1000;

// The messages of one conversation, made again the same from its number whenever needed, so that
// the bench never holds more than one conversation of its own corpus.
std::vector<ChatMessage> make_room(std::size_t r) {
  static const std::vector<std::pair<std::string, std::string>> people = [] {
    std::vector<std::pair<std::string, std::string>> p;
    for (int i = 0; i < 400; ++i) p.push_back({"@user" + std::to_string(i) + ":example.org", "User " + latin[i % latin.size()] + " " + std::to_string(i)});
    return p;
  }();
  std::mt19937 rng(7 + static_cast<unsigned>(r));
  std::uint64_t ts = 1'700'000'000'000 + std::uint64_t{r} * 60'000'000;
  std::vector<ChatMessage> page;
  page.reserve(per_room);
  for (std::size_t m = 0; m < per_room; ++m) {
    ChatMessage msg;
    char id[48];
    std::snprintf(id, sizeof id, "$%08zx%08zxAbCdEfGhIjKlMnOpQrStUvWx", r, m);
    msg.event_id = id;
    const auto& [sender, name] = people[rng() % people.size()];
    msg.sender = sender;
    msg.sender_display_name = name;
    const int words = 3 + static_cast<int>(rng() % 18);
    for (int w = 0; w < words; ++w) {
      if (w) msg.body.push_back(' ');
      msg.body += rng() % 6 == 0 ? other[rng() % other.size()] : latin[rng() % latin.size()];
    }
    if (rng() % 50 == 0) msg.body += " zebra" + std::to_string(rng() % 1000);
    ts += rng() % 60'000;
    msg.timestamp = std::to_string(ts);
    msg.event_type = "m.room.message";
    page.push_back(std::move(msg));
  }
  return page;
}

std::string room_id_of(std::size_t r) { return "!room" + std::to_string(r) + ":example.org"; }

// A line of /proc/self/status in bytes ("VmRSS", "VmHWM").
std::size_t status_bytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(field) && line[std::strlen(field)] == ':') return std::stoull(line.substr(std::strlen(field) + 1)) * 1024;
  return 0;
}
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Latency {
  double p50, p99;
};

template <typename F>
Latency measure(int runs, F&& run) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    run(i);
    t.push_back(ms_since(start));
  }
  std::sort(t.begin(), t.end());
  return {t[t.size() / 2], t[std::min(t.size() - 1, t.size() * 99 / 100)]};
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t messages = argc > 1 ? std::stoull(argv[1]) : 1'000'000;
  const std::size_t rooms = std::max<std::size_t>(1, messages / per_room), page_size = 100;
  std::printf("corpus: %zu messages over %zu conversations\n", rooms * per_room, rooms);

  const std::string account(64, 'b');
  const fs::path dir = fs::temp_directory_path() / ("tovren-search-bench-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  XChaChaKey raw;
  raw.fill(42);
  const SearchKey key(raw);

  // Indexing, in memory (the files are written once below, as a sync would over time). The peak
  // beyond the finished index is what building costs on top of what it keeps.
  ::malloc_trim(0);
  const std::size_t rss_before = resident_bytes();
  const std::size_t heap_before = heap_bytes();
  reset_peak();
  auto store = new_memory_only_store(account);
  std::size_t body_bytes = 0;
  double index_ms = 0;
  for (std::size_t r = 0; r < rooms; ++r) {
    const std::vector<ChatMessage> held = make_room(r);
    for (const ChatMessage& m : held) body_bytes += m.body.size();
    const std::string room = room_id_of(r);
    auto start = Clock::now();
    for (std::size_t i = 0; i < held.size(); i += page_size) {
      std::vector<ChatMessage> page(held.begin() + static_cast<std::ptrdiff_t>(i),
                                    held.begin() + static_cast<std::ptrdiff_t>(std::min(i + page_size, held.size())));
      if (!index_messages(*store, room, room, page, i == 0)) return 1;
    }
    index_ms += ms_since(start);
  }
  const std::size_t peak = status_bytes("VmHWM");
  ::malloc_trim(0);
  const std::size_t rss_built = resident_bytes();
  const double built = double(heap_bytes() - std::min(heap_bytes(), heap_before));
  std::printf("body bytes: %zu\n", body_bytes);
  std::printf("indexing: %.0f msgs/s (goal >= 50000), %.1f s\n", rooms * per_room / (index_ms / 1000.0), index_ms / 1000.0);
  std::printf("index in memory: %.1f MB heap, %.2fx the body bytes (goal <= 1.5x)\n", built / 1e6, built / double(body_bytes));
  std::printf("build peak beyond the finished index: %.1f MB (goal <= 300)\n",
              double(peak - std::min(peak, std::max(rss_built, rss_before))) / 1e6);

  const std::vector<std::string> one_word = {"meeting", "deploy", "猫", "привет", "zebra12", "🚀", "straße", "ΟΔΟΣ", "invoice", "東京"};
  SearchRequest request;
  Latency one = measure(200, [&](int i) {
    request.text = one_word[i % one_word.size()];
    (void)run_message_search(*store, request);
  });
  std::printf("one-word query: p50 %.2f ms, p99 %.2f ms (goal p99 <= 5 at 10M messages)\n", one.p50, one.p99);
  SearchRequest two;
  Latency both = measure(200, [&](int i) {
    two.text = one_word[i % one_word.size()] + " " + latin[i % latin.size()];
    two.author = "user" + std::to_string(i % 400);
    (void)run_message_search(*store, two);
  });
  std::printf("two-word query with author: p50 %.2f ms, p99 %.2f ms (goal p50 10)\n", both.p50, both.p99);

  store.reset();
  ::malloc_trim(0);

  // The same index on disk, then loaded whole.
  {
    fs::create_directories(dir);
    auto disk = load_search_index(account, dir, key);
    if (!disk) return 2;
    for (std::size_t r = 0; r < rooms; ++r)
      if (!index_messages(**disk, room_id_of(r), room_id_of(r), make_room(r), true)) return 3;

    // A sync brings one new message into a room of 1,000: indexing the room's whole held history
    // again against indexing that message only (both write the room's encrypted file).
    const std::string room = room_id_of(0);
    const std::vector<ChatMessage> held = make_room(0);
    std::vector<ChatMessage> whole = held;
    whole.push_back(held.back());
    Latency again = measure(50, [&](int i) {
      whole.back().event_id = "$new" + std::to_string(i);
      (void)index_messages(**disk, room, room, whole, false);
    });
    Latency one_message = measure(50, [&](int i) {
      ChatMessage fresh = held.back();
      fresh.event_id = "$fresh" + std::to_string(i);
      (void)index_messages(**disk, room, room, {fresh}, false);
    });
    std::printf("one new message in a room of %zu: whole held history p50 %.2f ms, the message only p50 %.2f ms\n",
                held.size(), again.p50, one_message.p50);
  }
  std::uintmax_t file_bytes = 0;
  for (const auto& entry : fs::directory_iterator(dir)) file_bytes += entry.file_size();
  std::printf("encrypted files on disk: %.1f MB, %.2fx the body bytes\n", double(file_bytes) / 1e6, double(file_bytes) / double(body_bytes));
  // Freed pages go back to the system first, so that the load cannot reuse them unseen.
  ::malloc_trim(0);
  const std::size_t rss_base = resident_bytes();
  const std::size_t heap_base = heap_bytes();
  reset_peak();
  const auto start = Clock::now();
  auto loaded = load_search_index(account, dir, key);
  const double load_ms = ms_since(start);
  if (!loaded) return 4;
  const std::size_t load_peak = status_bytes("VmHWM");
  ::malloc_trim(0);
  const std::size_t rss_loaded = resident_bytes();
  const std::size_t heap_loaded = heap_bytes();
  std::printf("load from encrypted files: %.0f ms (goal <= 2000), peak %.1f MB beyond the loaded index\n", load_ms,
              double(load_peak - std::min(load_peak, std::max(rss_loaded, rss_base))) / 1e6);
  const double rss = double(rss_loaded - std::min(rss_loaded, rss_base));
  const double heap = double(heap_loaded - std::min(heap_loaded, heap_base));
  std::printf("resident memory of the index: %.1f MB, %.2fx the body bytes (goal <= 1.5x); heap in use %.1f MB, %.2fx\n",
              rss / 1e6, rss / double(body_bytes), heap / 1e6, heap / double(body_bytes));
  fs::remove_all(dir);
  return 0;
}
