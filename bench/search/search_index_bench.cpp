// The local message search at scale: N messages (the argument, 1,000,000 unless given) over
// conversations of 1,000. Prints the indexing rate and time, the index's size beside the bytes of
// the bodies and the build's peak beyond it, query latencies (p50, p99), the encrypted files' size
// beside the bytes of the bodies, their load time and peak, and the memory the loaded index takes.
// The queries are drawn (seeded) as a user might type them: single words of the index's own
// vocabulary, words that begin fifty or more of its words (as "zebra1" begins "zebra1",
// "zebra10" ... "zebra199"), and two words of one indexed message with its author's user name.
// For the single words it also prints how many of each run's draws were such heavy words.
// Each figure is given as the spread of five runs, with the machine's load.
// Run by hand: build/bench/search/bench_search_index [messages]
#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#include "bench_support.h"
#include "search/index_store.h"
#include "search/maintenance.h"
#include "search/matching.h"
#include "search/text_fold.h"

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

// Each run's p50 and p99 of one kind of query.
struct Rounds {
  std::vector<double> p50, p99;
  void add(Latency l) {
    p50.push_back(l.p50);
    p99.push_back(l.p99);
  }
  void print(const char* what, const char* goal) const {
    std::printf("%s: p50 %s; p99 %s%s\n", what, bench::spread_text(bench::spread_of(p50), "ms").c_str(),
                bench::spread_text(bench::spread_of(p99), "ms").c_str(), goal);
  }
};

// The prefixes of at least two characters that begin `at_least` or more of `words` (sorted,
// distinct), besides the words themselves.
std::vector<std::string> heavy_prefixes(const std::vector<std::string>& words, std::size_t at_least) {
  std::map<std::string, std::size_t> begun;
  for (const std::string& w : words) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < w.size(); ++i) {
      if ((static_cast<unsigned char>(w[i]) & 0xC0) == 0x80) continue;
      if (++characters > 2) ++begun[w.substr(0, i)];
    }
  }
  std::vector<std::string> out;
  for (const auto& [prefix, count] : begun)
    if (count >= at_least) out.push_back(prefix);
  return out;
}

struct TwoWordQuery {
  std::string text, author;
};

// Two distinct words of one indexed message, drawn at random, with its sender's user name.
TwoWordQuery two_words_of_a_message(SearchStore& store, std::mt19937& rng) {
  auto guard = store.lock();
  const auto& rooms = guard->rooms();
  std::string scratch;
  std::vector<std::string_view> words;
  BodyReader reader;
  for (;;) {
    auto it = rooms.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(rng() % rooms.size()));
    const StoredRoom& room = it->second;
    if (!room.size()) continue;
    const std::size_t doc = rng() % room.size();
    folded_words(room.body(doc, reader), scratch, words);
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    if (words.size() < 2) continue;
    const std::size_t a = rng() % words.size();
    std::size_t b = rng() % (words.size() - 1);
    if (b >= a) ++b;
    const std::string& sender = guard->authors()[room.docs[doc].author].sender;
    return {std::string(words[a]) + " " + std::string(words[b]), sender.substr(1, sender.find(':') - 1)};
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t messages = argc > 1 ? std::stoull(argv[1]) : 1'000'000;
  const std::size_t rooms = std::max<std::size_t>(1, messages / per_room), page_size = 100;
  std::printf("corpus: %zu messages over %zu conversations\n", rooms * per_room, rooms);
  bench::print_load("before indexing");

  const std::string account(64, 'b');
  const fs::path dir = fs::temp_directory_path() / ("tovren-search-bench-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  XChaChaKey raw;
  raw.fill(42);
  const SearchKey key(raw);

  // Indexing, in memory (the files are written once below, as a sync would over time). The peak
  // beyond the finished index is what building costs on top of what it keeps. Each fifth of the
  // conversations is one run of the rate.
  ::malloc_trim(0);
  const std::size_t rss_before = resident_bytes();
  const std::size_t heap_before = heap_bytes();
  reset_peak();
  auto store = new_memory_only_store(account);
  std::size_t body_bytes = 0;
  double index_ms = 0;
  std::vector<double> fifth_rates;
  double fifth_ms = 0;
  std::size_t fifth_messages = 0;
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
    const double room_ms = ms_since(start);
    index_ms += room_ms;
    fifth_ms += room_ms;
    fifth_messages += held.size();
    if ((r + 1) * bench::runs / rooms != r * bench::runs / rooms || r + 1 == rooms) {
      fifth_rates.push_back(double(fifth_messages) / (fifth_ms / 1000.0));
      fifth_ms = 0;
      fifth_messages = 0;
    }
  }
  const std::size_t peak = status_bytes("VmHWM");
  ::malloc_trim(0);
  const std::size_t rss_built = resident_bytes();
  const double built = double(heap_bytes() - std::min(heap_bytes(), heap_before));
  std::printf("body bytes: %zu\n", body_bytes);
  std::printf("indexing: %.0f msgs/s (goal >= 50000), %.1f s; by fifths of the conversations: %s\n",
              rooms * per_room / (index_ms / 1000.0), index_ms / 1000.0,
              bench::spread_text(bench::spread_of(fifth_rates), "msgs/s").c_str());
  std::printf("index in memory: %.1f MB heap, %.2fx the body bytes (goal <= 1.5x)\n", built / 1e6, built / double(body_bytes));
  std::printf("build peak beyond the finished index: %.1f MB (goal <= 300)\n",
              double(peak - std::min(peak, std::max(rss_built, rss_before))) / 1e6);

  // The queries, drawn the same on every run of the bench.
  std::vector<std::string> vocabulary;
  {
    auto guard = store->lock();
    const Vocabulary& v = guard->vocabulary();
    for (std::uint32_t n = 0; n < v.capacity(); ++n)
      if (!v.rooms(n).empty()) vocabulary.emplace_back(v.word(n));
  }
  std::sort(vocabulary.begin(), vocabulary.end());
  const std::vector<std::string> prefixes = heavy_prefixes(vocabulary, 50);
  std::printf("queries: words of a vocabulary of %zu; %zu prefixes begin 50 or more of them", vocabulary.size(), prefixes.size());
  for (std::size_t i = 0; i < prefixes.size() && i < 12; ++i) std::printf("%s \"%s\"", i ? "," : ":", prefixes[i].c_str());
  std::printf("\n");
  // Words of the vocabulary that are themselves heavy: they lie inside 50 or more of its words.
  std::vector<char> heavy_word(vocabulary.size(), 0);
  {
    auto guard = store->lock();
    for (std::size_t i = 0; i < vocabulary.size(); ++i) {
      std::size_t inside = 0;
      guard->vocabulary().for_each_word_containing(vocabulary[i], [&](std::uint32_t) { ++inside; });
      heavy_word[i] = inside >= 50;
    }
  }
  std::mt19937 rng(83);
  constexpr int one_word_queries = 1000, prefix_queries = 200, two_word_queries = 200;
  bench::print_load("before the queries");
  Rounds one, heavy, both;
  std::vector<int> heavy_draws;
  for (int round = 0; round < bench::runs; ++round) {
    SearchRequest request;
    heavy_draws.push_back(0);
    one.add(measure(one_word_queries, [&](int) {
      const std::size_t drawn = rng() % vocabulary.size();
      heavy_draws.back() += heavy_word[drawn];
      request.text = vocabulary[drawn];
      (void)run_message_search(*store, request);
    }));
    if (!prefixes.empty())
      heavy.add(measure(prefix_queries, [&](int) {
        request.text = prefixes[rng() % prefixes.size()];
        (void)run_message_search(*store, request);
      }));
    std::vector<TwoWordQuery> pairs;
    for (int i = 0; i < two_word_queries; ++i) pairs.push_back(two_words_of_a_message(*store, rng));
    SearchRequest two;
    both.add(measure(two_word_queries, [&](int i) {
      two.text = pairs[static_cast<std::size_t>(i)].text;
      two.author = pairs[static_cast<std::size_t>(i)].author;
      (void)run_message_search(*store, two);
    }));
  }
  one.print("one word of the vocabulary", " (goal p99 <= 5 at 10M messages)");
  // Their p99 is the tenth slowest of 1,000: a run that draws ten or more heavy words has a heavy one there.
  std::printf("  of them inside 50 or more words of the vocabulary, by run:");
  for (int n : heavy_draws) std::printf(" %d", n);
  std::printf(" of %d\n", one_word_queries);
  if (!prefixes.empty()) heavy.print("one word beginning 50 or more words", " (goal p99 <= 5 at 10M messages)");
  both.print("two words of a message with its author", " (goal p50 <= 10 at 10M messages)");
  bench::print_load("after the queries");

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
    std::vector<double> again, one_message;
    int fresh_number = 0;
    for (int round = 0; round < bench::runs; ++round) {
      again.push_back(measure(10, [&](int) {
                        whole.back().event_id = "$new" + std::to_string(fresh_number++);
                        (void)index_messages(**disk, room, room, whole, false);
                      }).p50);
      one_message.push_back(measure(10, [&](int) {
                              ChatMessage fresh = held.back();
                              fresh.event_id = "$fresh" + std::to_string(fresh_number++);
                              (void)index_messages(**disk, room, room, {fresh}, false);
                            }).p50);
    }
    std::printf("one new message in a room of %zu: whole held history p50 %s; the message only p50 %s\n", held.size(),
                bench::spread_text(bench::spread_of(again), "ms").c_str(),
                bench::spread_text(bench::spread_of(one_message), "ms").c_str());
  }
  std::uintmax_t file_bytes = 0;
  for (const auto& entry : fs::directory_iterator(dir)) file_bytes += entry.file_size();
  std::printf("encrypted files on disk: %.1f MB, %.2fx the body bytes\n", double(file_bytes) / 1e6, double(file_bytes) / double(body_bytes));
  bench::print_load("before the loads");
  std::vector<double> loads;
  for (int round = 0; round < bench::runs; ++round) {
    // Freed pages go back to the system first, so that the load cannot reuse them unseen.
    ::malloc_trim(0);
    const std::size_t rss_base = resident_bytes();
    const std::size_t heap_base = heap_bytes();
    reset_peak();
    const auto start = Clock::now();
    auto loaded = load_search_index(account, dir, key);
    loads.push_back(ms_since(start));
    if (!loaded) return 4;
    if (round) continue;
    const std::size_t load_peak = status_bytes("VmHWM");
    ::malloc_trim(0);
    const std::size_t rss_loaded = resident_bytes();
    const std::size_t heap_loaded = heap_bytes();
    std::printf("first load: peak %.1f MB beyond the loaded index\n",
                double(load_peak - std::min(load_peak, std::max(rss_loaded, rss_base))) / 1e6);
    const double rss = double(rss_loaded - std::min(rss_loaded, rss_base));
    const double heap = double(heap_loaded - std::min(heap_loaded, heap_base));
    std::printf("resident memory of the index: %.1f MB, %.2fx the body bytes (goal <= 1.5x); heap in use %.1f MB, %.2fx\n",
                rss / 1e6, rss / double(body_bytes), heap / 1e6, heap / double(body_bytes));
  }
  std::printf("load from encrypted files: %s (goal <= 2000)\n", bench::spread_text(bench::spread_of(loads), "ms").c_str());
  bench::print_load("after the loads");
  fs::remove_all(dir);
  return 0;
}
