// The resident memory of the real window and session over 200 new rooms: a user signs in through
// the form, another member makes 200 rooms of 60 messages each with a picture of its own (on the
// test homeserver, as news after the sign-in), and the user opens them in the window one after
// another, each by its name in the quick switcher (Ctrl+K), waiting until its newest picture is drawn. Then the user
// leaves every room from another device (the homeserver's own leave, as another client does it),
// the window takes the news and idles. Reported, in MB of resident memory (/proc/self/statm):
// - `rss_signed_in_mb`: once signed in with no rooms, the window idle (its idle trim run);
// - `rss_after_100_rooms_mb`, `rss_after_200_rooms_mb`, `rss_growth_last_100_rooms_mb` and the
//   least-squares fit through those hundred readings (`rss_fit_last_100_rooms_mb`);
// - `rss_rooms_left_mb`: every room gone from the sidebar and the window idle for `idle_after_leave`
//   (its own trims: the one after the rooms left, each collecting the script heap first), and
//   `rss_rooms_left_over_signed_in_mb`; `rss_rooms_left_trimmed_mb` after one more malloc_trim of
//   the bench's own (what the window's trims did not give back);
// - what each cache holds against its bound after 100 and 200 rooms and once the rooms are left
//   (`<cache>_after_100`, `_after_200`, `_left`, `_bound`), and the heap in use (mallinfo2).
// Run it through bench/memory/run_memory_rooms_bench (Xvfb, a private bus, a keyring).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "matrix/test_seams.h"
#include "matrix/timeline/converted_events.h"
#include "signed_in_window.h"
#include "ui/root/tovren.h"
#include "ui/labels/member_names.h"
#include "ui/test_seams.h"
#include "ui/timeline/converted_rows.h"
#include "ui/timeline/message_picture_cache.h"
#include "ui/timeline/timeline_cache_bound.h"
#include "ui/regions/picture_files.h"
#include "ui/window_avatars/avatar_cache.h"

namespace {

using namespace tovren::testing;
using nlohmann::json;

constexpr int room_count = 200;
constexpr int messages_per_room = 60;
constexpr int last_rooms = 100;
// The idle after the rooms are left: the window's trims run within a second of the news; the
// rest shows whether anything is still let go later.
constexpr std::chrono::seconds idle_after_leave{10};

double resident_mb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double heap_in_use_mb() {
  const struct mallinfo2 m = ::mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

double mib(std::size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

double least_squares_growth(const std::vector<double>& readings) {
  const double n = static_cast<double>(readings.size());
  double sum_x = 0, sum_y = 0, sum_xx = 0, sum_xy = 0;
  for (std::size_t i = 0; i < readings.size(); ++i) {
    const double x = static_cast<double>(i);
    sum_x += x;
    sum_y += readings[i];
    sum_xx += x * x;
    sum_xy += x * readings[i];
  }
  return (n * sum_xy - sum_x * sum_y) / (n * sum_xx - sum_x * sum_x) * (n - 1);
}

// Spins the window's event loop for a while.
void idle_for(std::chrono::milliseconds how_long) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < how_long.count()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Waits until the window's idle trim has run once more after `before` (it runs after a room
// switch or a room left, once the window idles), then lets the window settle.
void until_trimmed(std::uint64_t before) {
  static_cast<void>(QTest::qWaitFor([&] { return tovren::ui::heap_trim_readings().trims > before; }, 10000));
}

int quick_items_under(QQuickItem* item) {
  int count = 1;
  for (QQuickItem* child : item->childItems()) count += quick_items_under(child);
  return count;
}

// The picture messages of a room, each picture its own upload (of the room's one picture, at a
// thumbnail's size: each is its own file and image all the same).
std::vector<std::string> fill_room(TestHomeserver& hs, const TestUser& sender, const std::string& room, int index) {
  std::vector<std::string> events;
  const std::string png = solid_png(QColor((index * 37) % 256, (index * 53) % 256, (index * 11) % 256), 420, 315);
  for (int i = 0; i < messages_per_room; ++i) {
    const std::string reference = upload_png(hs, sender, png);
    events.push_back(hs.send_event(sender, room, "m.room.message",
                                   {{"msgtype", "m.image"},
                                    {"body", "picture-" + std::to_string(i) + ".png"},
                                    {"url", reference},
                                    {"info", {{"mimetype", "image/png"}, {"w", 800}, {"h", 600}, {"size", png.size()}}}}));
  }
  return events;
}

// "Memory room 007": no name holds another.
QString room_name(int index) { return QStringLiteral("Memory room %1").arg(index, 3, 10, QLatin1Char('0')); }

// Opens the room as a user who knows its name does: Ctrl+K, the name, Enter.
void open_by_name(WindowSession& session, const QString& name) {
  session.key(Qt::Key_K, Qt::ControlModifier);
  session.wait_for(QStringLiteral("quick-switch-input"), "activeFocus", true);
  session.type(name);
  session.wait_for(QStringLiteral("quick-switch-0"), "title", name);
  session.wait_for(QStringLiteral("quick-switch-0"), "selected", true);
  session.key(Qt::Key_Return);
  session.wait_for(QStringLiteral("room-header-title"), "text", name);
}

struct CacheReading {
  const char* name;
  std::function<double()> value;
  double bound;
};

void BM_RoomsComeAndGo(benchmark::State& state) {
  for (auto _ : state) {
    WindowSession session({.homeserver = true});
    session.set_wait_deadline(std::chrono::seconds(60));
    TestHomeserver& hs = session.homeserver();
    TestUser bob = hs.register_user("bob", "pw-bob");
    TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
    tovren::ui::Tovren* root = session.root();

    idle_for(std::chrono::seconds(3));
    const double signed_in = resident_mb();
    state.counters["heap_in_use_mb_signed_in"] = heap_in_use_mb();
    std::uint64_t trims = 0;

    std::vector<CacheReading> caches{
        {"timeline_cache_rooms", [&] { return static_cast<double>(root->state().timeline.timeline_cache.size()); }, 0},
        {"timeline_cache_mb", [&] { return mib(tovren::ui::timeline::timeline_cache_bytes(root->state().timeline)); },
         mib(tovren::ui::timeline::max_timeline_cache_bytes)},
        {"pictures_mb", [&] { return mib(tovren::ui::picture_bytes(*root->state().image_cache)); }, mib(tovren::ui::max_picture_bytes)},
        {"picture_files", [&] { return static_cast<double>(root->state().image_cache->files.size()); },
         static_cast<double>(tovren::ui::max_picture_files)},
        {"picture_failures", [&] { return static_cast<double>(root->state().image_cache->failed.size()); }, 0},
        {"avatars_mb", [&] { return mib(tovren::ui::avatar::avatar_bytes(*root->state().loaded_images)); },
         mib(tovren::ui::avatar::max_avatar_bytes)},
        {"converted_rows_mb", [] { return mib(tovren::ui::converted_row_bytes()); }, mib(tovren::ui::ConvertedRows::max_bytes)},
        {"converted_events_mb", [] { return mib(tovren::matrix::converted_events_bytes()); }, mib(tovren::matrix::max_converted_event_bytes)},
        {"member_lists", [] { return static_cast<double>(tovren::ui::kept_member_lists()); }, 0},
        {"member_lists_mb", [] { return mib(tovren::ui::kept_member_list_bytes()); }, mib(tovren::ui::max_kept_member_list_bytes)},
        {"quick_items", [&] { return static_cast<double>(quick_items_under(session.window()->contentItem())); }, 0},
        {"heap_in_use_mb", [] { return heap_in_use_mb(); }, 0},
    };
    const auto record = [&](const std::string& suffix) {
      for (const CacheReading& cache : caches) {
        state.counters[std::string(cache.name) + suffix] = cache.value();
        if (cache.bound > 0) state.counters[std::string(cache.name) + "_bound"] = cache.bound;
      }
    };

    // The rooms, made by bob, joined by alice's other device, filled with pictures.
    std::vector<std::string> rooms;
    std::vector<std::string> newest;
    for (int r = 0; r < room_count; ++r) {
      const std::string room = hs.create_room(bob, {{"name", room_name(r).toStdString()}, {"preset", "public_chat"}});
      hs.join_room(alice, room);
      newest.push_back(fill_room(hs, bob, room, r).back());
      rooms.push_back(room);
      if (r % 10 == 9) QCoreApplication::processEvents();
    }
    if (!QTest::qWaitFor([&] { return root->state().room_index.contains(rooms.back()); }, 120000)) {
      state.SkipWithError("the rooms never reached the sidebar");
      return;
    }
    idle_for(std::chrono::seconds(2));

    std::vector<double> after_room;
    for (int r = 0; r < room_count; ++r) {
      trims = tovren::ui::heap_trim_readings().trims;
      open_by_name(session, room_name(r));
      wait_for_message(session, newest[static_cast<std::size_t>(r)]);
      const QString picture = QStringLiteral("chat-image-message-") + QString::fromStdString(newest[static_cast<std::size_t>(r)]);
      if (!QTest::qWaitFor([&] {
            QQuickItem* image = session.item(picture);
            return image && image->property("status").toInt() == 1;  // Image.Ready
          }, 30000)) {
        state.SkipWithError("a room's newest picture was never drawn");
        return;
      }
      until_trimmed(trims);
      after_room.push_back(resident_mb());
      if (r + 1 == last_rooms) record("_after_100");
      if (r % 20 == 19) std::fprintf(stderr, "memory rooms: %d rooms opened, %.1f MB\n", r + 1, after_room.back());
    }
    record("_after_200");
    state.counters["rss_signed_in_mb"] = signed_in;
    state.counters["rss_after_100_rooms_mb"] = after_room[last_rooms - 1];
    state.counters["rss_after_200_rooms_mb"] = after_room.back();
    state.counters["rss_growth_last_100_rooms_mb"] = after_room.back() - after_room[last_rooms - 1];
    state.counters["rss_fit_last_100_rooms_mb"] =
        least_squares_growth(std::vector<double>(after_room.end() - last_rooms, after_room.end()));

    // Every room left from another device; the window takes the news and idles.
    trims = tovren::ui::heap_trim_readings().trims;
    for (const std::string& room : rooms)
      hs.request("POST", "/_matrix/client/v3/rooms/" + TestHomeserver::encode(room) + "/leave", json::object(), alice.access_token);
    if (!QTest::qWaitFor([&] {
          for (const std::string& room : rooms)
            if (root->state().room_index.contains(room)) return false;
          return true;
        }, 120000)) {
      state.SkipWithError("the left rooms stayed in the sidebar");
      return;
    }
    until_trimmed(trims);
    idle_for(idle_after_leave);
    record("_left");
    state.counters["rss_rooms_left_mb"] = resident_mb();
    state.counters["rss_rooms_left_over_signed_in_mb"] = resident_mb() - signed_in;
    malloc_trim(0);
    state.counters["rss_rooms_left_trimmed_mb"] = resident_mb();
  }
}
BENCHMARK(BM_RoomsComeAndGo)->Iterations(1)->Unit(benchmark::kSecond);

// The window support starts its X server and application in its test environment: the runs go
// inside one test, so that the environment is set up around them.
TEST(RoomsMemory, Bench) { tovren::bench::run_benchmarks(); }

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
