// The local message search at scale: 1,000,000 messages over 1,000 conversations. Prints the
// indexing rate, query latencies (p50, p99), the load time of the encrypted files and the memory
// the index takes beside the bytes of the bodies. Run by hand: build/bench/search/bench_search_index
#include <algorithm>
#include <chrono>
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

struct Corpus {
  std::vector<std::pair<std::string, std::vector<ChatMessage>>> rooms;
  std::size_t body_bytes = 0;
};

Corpus make_corpus(std::size_t rooms, std::size_t per_room) {
  std::mt19937 rng(7);
  Corpus c;
  std::vector<std::pair<std::string, std::string>> people;
  for (int i = 0; i < 400; ++i) people.push_back({"@user" + std::to_string(i) + ":example.org", "User " + latin[i % latin.size()] + " " + std::to_string(i)});
  std::uint64_t ts = 1'700'000'000'000;
  for (std::size_t r = 0; r < rooms; ++r) {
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
      c.body_bytes += msg.body.size();
      page.push_back(std::move(msg));
    }
    c.rooms.push_back({"!room" + std::to_string(r) + ":example.org", std::move(page)});
  }
  return c;
}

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

int main() {
  const std::size_t rooms = 1000, per_room = 1000, page_size = 100;
  Corpus corpus = make_corpus(rooms, per_room);
  std::printf("corpus: %zu messages, %zu body bytes\n", rooms * per_room, corpus.body_bytes);

  const std::string account(64, 'b');
  const fs::path dir = fs::temp_directory_path() / "tovren-search-bench";
  fs::remove_all(dir);
  XChaChaKey raw;
  raw.fill(42);
  const SearchKey key(raw);

  // Indexing, in memory (the files are written once below, as a sync would over time).
  const std::size_t rss_before = resident_bytes();
  auto store = new_memory_only_store(account);
  auto start = Clock::now();
  for (const auto& [room, messages] : corpus.rooms)
    for (std::size_t i = 0; i < messages.size(); i += page_size) {
      std::vector<ChatMessage> page(messages.begin() + static_cast<std::ptrdiff_t>(i),
                                    messages.begin() + static_cast<std::ptrdiff_t>(std::min(i + page_size, messages.size())));
      if (!index_messages(*store, room, room, page, i == 0)) return 1;
    }
  const double index_ms = ms_since(start);
  std::printf("indexing: %.0f msgs/s (goal >= 50000)\n", rooms * per_room / (index_ms / 1000.0));

  const std::vector<std::string> one_word = {"meeting", "deploy", "猫", "привет", "zebra12", "🚀", "straße", "ΟΔΟΣ", "invoice", "東京"};
  SearchRequest request;
  Latency one = measure(200, [&](int i) {
    request.text = one_word[i % one_word.size()];
    (void)run_message_search(*store, request);
  });
  std::printf("one-word query: p50 %.2f ms, p99 %.2f ms (goals 10, 50)\n", one.p50, one.p99);
  SearchRequest two;
  Latency both = measure(200, [&](int i) {
    two.text = one_word[i % one_word.size()] + " " + latin[i % latin.size()];
    two.author = "user" + std::to_string(i % 400);
    (void)run_message_search(*store, two);
  });
  std::printf("two-word query with author: p50 %.2f ms, p99 %.2f ms (goal p50 10)\n", both.p50, both.p99);

  // The same index on disk, then loaded whole.
  {
    fs::create_directories(dir);
    auto disk = load_search_index(account, dir, key);
    if (!disk) return 2;
    for (const auto& [room, messages] : corpus.rooms)
      if (!index_messages(**disk, room, room, messages, true)) return 3;

    // A sync brings one new message into a room of 1,000: indexing the room's whole held history
    // again against indexing that message only (both write the room's encrypted file).
    const auto& [room, held] = corpus.rooms.front();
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
  store.reset();
  const std::size_t body_bytes = corpus.body_bytes;
  corpus = Corpus{};
  // Freed pages go back to the system first, so that the load cannot reuse them unseen.
  ::malloc_trim(0);
  const std::size_t rss_base = resident_bytes();
  const std::size_t heap_base = heap_bytes();
  start = Clock::now();
  auto loaded = load_search_index(account, dir, key);
  const double load_ms = ms_since(start);
  if (!loaded) return 4;
  ::malloc_trim(0);
  const std::size_t rss_loaded = resident_bytes();
  const std::size_t heap_loaded = heap_bytes();
  std::printf("load from encrypted files: %.0f ms (goal <= 2000)\n", load_ms);
  const double rss = double(rss_loaded - std::min(rss_loaded, rss_base));
  const double heap = double(heap_loaded - std::min(heap_loaded, heap_base));
  std::printf("resident memory of the index: %.1f MB, %.2fx the body bytes (goal <= 2.5x); heap in use %.1f MB, %.2fx\n",
              rss / 1e6, rss / double(body_bytes), heap / 1e6, heap / double(body_bytes));
  (void)rss_before;
  fs::remove_all(dir);
  return 0;
}
