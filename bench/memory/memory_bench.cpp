// A window that visits 200 rooms (and 800) of 60 messages one after another, each with pictures, link
// previews (cards made here, as they arrive from the preview work, and the senders' own, each with its
// picture) and long messages (long plain bodies, a megabyte of nested tags, a large table, as the
// session hands them on: sanitised), each room drawn, then the window left idle until it has trimmed
// the heap, as when a user reads the room. Reported: the resident memory after the first room, 100
// rooms before the last and the last (the growth over the last hundred is what does not level off,
// given also as the slope of a least-squares line through those hundred readings, which one noisy
// reading moves little), its peak, what the bounded caches hold against their bounds, and what the
// idle trims took on their worker. The time is the whole visit, the wall clock a user waits through; a
// room's switch and drawing is also given alone (median and slowest), the time the window's thread
// spends on it.
#include <QCoreApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "demo_window.h"
#include "matrix/test_seams.h"
#include "matrix/timeline/converted_events.h"
#include "ui/demo/demo.h"
#include "ui/labels/member_names.h"
#include "ui/link_previews/link_preview_bound.h"
#include "ui/link_previews/link_preview_cards.h"
#include "ui/link_previews/link_preview_work.h"
#include "ui/test_seams.h"
#include "ui/timeline/timeline_cache_bound.h"
#include "ui/window_avatars/avatar_cache.h"
#include "ui/root/tovren.h"
#include "ui/session_port/formatting.h"
#include "ui/timeline/converted_rows.h"
#include "ui/regions/picture_files.h"
#include "ui/timeline/message_picture_cache.h"
#include "ui/timeline/room_switch.h"

Q_IMPORT_QML_PLUGIN(TovrenPlugin)

namespace {

using namespace tovren;
using namespace tovren::ui;

constexpr int messages_per_room = 60;
// The growth is read over the last hundred rooms of a visit.
constexpr int last_rooms = 100;

double resident_mb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Bytes malloc has handed out and not had back, in small blocks and in mapped ones: what of the
// resident memory the program itself holds; the rest of the heap's is freed memory glibc keeps.
double heap_in_use_mb() {
  const struct mallinfo2 m = ::mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

// The most the process has held resident ("VmHWM").
double peak_resident_mb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// The growth over the readings `[first, last)` by the least-squares line through them: its slope
// times the number of steps, so it reads like the plain difference of the last and first.
double least_squares_growth(std::vector<double>::const_iterator first, std::vector<double>::const_iterator last) {
  const double n = static_cast<double>(last - first);
  double sum_x = 0, sum_y = 0, sum_xx = 0, sum_xy = 0;
  for (auto it = first; it != last; ++it) {
    const double x = static_cast<double>(it - first);
    sum_x += x;
    sum_y += *it;
    sum_xx += x * x;
    sum_xy += x * *it;
  }
  const double slope = (n * sum_xy - sum_x * sum_y) / (n * sum_xx - sum_x * sum_x);
  return slope * (n - 1);
}

double mib(std::size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// A link preview's texts at the lengths the preview work keeps at most.
std::string preview_title(int sequence) { return "Page " + std::to_string(sequence) + " " + std::string(290, 't'); }
std::string preview_description(int sequence) { return "About " + std::to_string(sequence) + " " + std::string(990, 'd'); }
std::string link_of(std::uint64_t sequence) { return "https://example.org/page/" + std::to_string(sequence); }

std::string repeated(std::string_view part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

// A room's messages: plain ones, long ones, heavy formatted ones, pictures and a link.
std::vector<ChatMessage> room_messages(int room, const std::string& table) {
  std::vector<ChatMessage> out;
  for (int i = 0; i < messages_per_room; ++i) {
    const auto sequence = static_cast<std::uint64_t>(room * messages_per_room + i);
    ChatMessage m = demo::make_demo_message(sequence, static_cast<std::size_t>(i % 5), "Room " + std::to_string(room) + " message " + std::to_string(i));
    switch (i % 8) {
      case 1: m.body = repeated("a long message ", 400); break;
      case 2: m.formatted_body = port::sanitized_message_html("top" + repeated("<b>", 142000) + "deep"); break;
      case 3: m.formatted_body = port::sanitized_message_html(table); break;
      case 4:
      case 5:
        m.body = "picture.png";
        m.media_kind = "image";
        m.media_url = "mxc://bench.invalid/picture" + std::to_string(sequence);
        m.media_encrypted = true;
        m.media_filename = "picture.png";
        m.media_dimensions = MediaDimensions{840, 640};
        break;
      case 6: m.body = "see " + link_of(sequence); break;
      case 7: {
        // The sender's own preview, with its picture.
        m.body = "look at " + link_of(sequence);
        LinkPreview preview{link_of(sequence), preview_title(static_cast<int>(sequence)), preview_description(static_cast<int>(sequence)),
                            MediaSource::plain("mxc://bench.invalid/preview" + std::to_string(sequence))};
        m.link_previews = std::vector<LinkPreview>{preview};
        break;
      }
      default: break;
    }
    out.push_back(std::move(m));
  }
  return out;
}

void BM_VisitRooms(benchmark::State& state) {
  const int rooms_visited = static_cast<int>(state.range(0));
  QQmlApplicationEngine engine;
  const bench::DemoWindow opened = bench::open_demo_window(engine);
  Tovren* root = opened.root;
  std::string table = "<table>";
  for (int row = 0; row < 1000; ++row) table += "<tr>" + repeated("<td>x", 10);
  table += "</table>";
  // The preview pictures, one per room, as the preview work leaves them in the account's cache.
  QTemporaryDir pictures;
  const auto preview_picture = [&](int room) {
    const std::string path = pictures.filePath(QString("preview%1.png").arg(room)).toStdString();
    QImage picture(600, 315, QImage::Format_RGB32);
    picture.fill(static_cast<uint>(0xFF000000u | static_cast<uint>(room * 7919)));
    picture.save(QString::fromStdString(path));
    return path;
  };

  std::vector<RoomSummary> rooms = root->state().rooms;
  RoomSummary model = rooms[1];
  model.kind = RoomKind::Text;
  std::vector<std::string> ids;
  for (int i = 0; i < rooms_visited; ++i) {
    RoomSummary r = model;
    r.id = "!memory" + std::to_string(i) + ":bench.invalid";
    r.name = "room-" + std::to_string(i);
    rooms[0].children.push_back(r.id);
    rooms.push_back(r);
    ids.push_back(r.id);
  }
  root->update([&](RootUpdate& u) { u.state.replace_room_list(rooms); });

  const auto between_frames = [] {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  };
  // A visit: the room's page and its pictures (decrypted, as they arrive) given, the room opened
  // and drawn.
  const auto visit = [&](int i) {
    root->update([&](RootUpdate& u) {
      TimelineCacheEntry entry;
      entry.messages = room_messages(i, table);
      auto cache = std::make_shared<ImageCache>(*u.state.image_cache);
      for (const ChatMessage& m : entry.messages) {
        if (m.media_kind != "image") continue;
        auto picture = std::make_shared<QImage>(840, 640, QImage::Format_ARGB32_Premultiplied);
        picture->fill(static_cast<uint>(0xFF000000u | static_cast<uint>(i * 977)));
        keep_picture(*cache, m.event_id, std::move(picture), [&](const std::string& key) {
          return std::any_of(entry.messages.begin(), entry.messages.end(), [&](const ChatMessage& shown) { return shown.event_id == key; });
        });
      }
      // Link previews: the senders' pictures fetched, the cards made here arriving one by one.
      const std::string picture = preview_picture(i);
      for (const ChatMessage& m : entry.messages)
        if (m.link_previews)
          keep_picture_file(*cache, link_previews::sender_preview_image_key(m.event_id, 0), picture, [&](const std::string& key) {
            return std::any_of(entry.messages.begin(), entry.messages.end(),
                               [&](const ChatMessage& shown) { return shown.event_id == picture_key_event_id(key); });
          });
      u.state.image_cache = std::move(cache);
      u.state.timeline.timeline_cache[ids[static_cast<std::size_t>(i)]] = std::move(entry);
      timeline::switch_to_room(u, u.state.room_index.at(ids[static_cast<std::size_t>(i)]));
      for (const ChatMessage& m : *u.state.timeline.messages) {
        if (m.link_previews || m.body.find("https://") == std::string::npos) continue;
        const std::string url = m.body.substr(m.body.find("https://"));
        const int sequence = std::stoi(url.substr(url.rfind('/') + 1));
        link_previews::apply_link_preview_result(
            u, link_previews::preview_work_key(url), url,
            std::optional(link_previews::cut_to_card(link_previews::LoadedPreview{url, preview_title(sequence), preview_description(sequence),
                                                                                  picture, std::pair<std::uint32_t, std::uint32_t>{600, 315}})));
      }
    });
    opened.window->grabWindow();
    between_frames();
    opened.window->grabWindow();
  };

  // The idle wait shortened to nothing: the trim still runs from the window's timer on its worker.
  set_heap_trim_idle_delay(std::chrono::milliseconds(0));
  const auto until_trimmed = [](std::uint64_t before) {
    while (heap_trim_readings().trims == before) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  };

  // The resident memory after each room: it levels off once every bounded cache is full.
  std::vector<double> after_room, heap_after_room;
  std::vector<double> visit_ms;
  // What each bounded cache holds after each room, to tell which of them the heap's growth is.
  struct CacheReading {
    const char* name;
    std::function<double()> mb;
    std::vector<double> after_room;
  };
  std::vector<CacheReading> caches{
      {"previews", [&] { return mib(link_previews::loaded_previews_bytes(*root->state().link_previews.loaded_previews)); }, {}},
      {"member_lists", [] { return mib(kept_member_list_bytes()); }, {}},
      {"avatars", [&] { return mib(avatar::avatar_bytes(*root->state().loaded_images)); }, {}},
      {"converted_rows", [] { return mib(converted_row_bytes()); }, {}},
      {"timeline_cache", [&] { return mib(timeline::timeline_cache_bytes(root->state().timeline)); }, {}},
      {"pictures", [&] { return mib(picture_bytes(*root->state().image_cache)); }, {}},
  };
  for (auto _ : state) {
    for (int i = 0; i < rooms_visited; ++i) {
      const std::uint64_t trims = heap_trim_readings().trims;
      const auto started = std::chrono::steady_clock::now();
      visit(i);
      visit_ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
      until_trimmed(trims);
      after_room.push_back(resident_mb());
      heap_after_room.push_back(heap_in_use_mb());
      for (CacheReading& cache : caches) cache.after_room.push_back(cache.mb());
    }
  }
  const double first_mb = after_room.front(), last_mb = after_room.back();
  const std::size_t before_last = static_cast<std::size_t>(rooms_visited - last_rooms - 1);
  const double halfway_mb = after_room[before_last];
  const HeapTrimReadings trims = heap_trim_readings();
  std::vector<double> visits = visit_ms;
  std::nth_element(visits.begin(), visits.begin() + rooms_visited / 2, visits.end());
  state.counters["room_visit_median_ms"] = visits[rooms_visited / 2];
  state.counters["room_visit_slowest_ms"] = *std::max_element(visit_ms.begin(), visit_ms.end());
  state.counters["heap_trims"] = static_cast<double>(trims.trims);
  state.counters["heap_trim_mean_ms"] = trims.trims ? trims.total_ms / static_cast<double>(trims.trims) : 0;
  state.counters["heap_trim_longest_ms"] = trims.longest_ms;
  state.counters["script_collection_mean_ms"] = trims.collections ? trims.collection_total_ms / static_cast<double>(trims.collections) : 0;
  state.counters["script_collection_longest_ms"] = trims.collection_longest_ms;
  state.counters["rss_slope_last_100_rooms_mb"] = least_squares_growth(after_room.end() - last_rooms, after_room.end());
  const ImageCache& images = *root->state().image_cache;
  state.counters["rss_first_room_mb"] = first_mb;
  state.counters["rss_last_room_mb"] = last_mb;
  state.counters["rss_100_rooms_before_last_mb"] = halfway_mb;
  state.counters["rss_growth_mb"] = last_mb - first_mb;
  state.counters["rss_growth_last_100_rooms_mb"] = last_mb - halfway_mb;
  state.counters["rss_peak_mb"] = peak_resident_mb();
  state.counters["heap_in_use_100_rooms_before_last_mb"] = heap_after_room[before_last];
  state.counters["heap_in_use_last_room_mb"] = heap_after_room.back();
  state.counters["heap_in_use_growth_last_100_rooms_mb"] = heap_after_room.back() - heap_after_room[before_last];
  for (const CacheReading& cache : caches)
    state.counters[std::string(cache.name) + "_growth_last_100_rooms_mb"] = cache.after_room.back() - cache.after_room[before_last];
  state.counters["pictures_mb"] = static_cast<double>(picture_bytes(images)) / (1024.0 * 1024.0);
  state.counters["pictures_bound_mb"] = static_cast<double>(max_picture_bytes) / (1024.0 * 1024.0);
  state.counters["converted_rows_mb"] = mib(converted_row_bytes());
  state.counters["converted_rows_bound_mb"] = static_cast<double>(ConvertedRows::max_bytes) / (1024.0 * 1024.0);
  state.counters["timeline_cache_rooms"] = static_cast<double>(root->state().timeline.timeline_cache.size());
  state.counters["timeline_cache_mb"] = mib(timeline::timeline_cache_bytes(root->state().timeline));
  state.counters["timeline_cache_bound_mb"] = mib(timeline::max_timeline_cache_bytes);
  const auto& previews = *root->state().link_previews.loaded_previews;
  state.counters["previews"] = static_cast<double>(previews.size());
  state.counters["previews_mb"] = mib(link_previews::loaded_previews_bytes(previews));
  state.counters["previews_bound_mb"] = mib(link_previews::max_loaded_preview_bytes);
  state.counters["picture_files"] = static_cast<double>(images.files.size());
  state.counters["picture_files_bound"] = static_cast<double>(max_picture_files);
  state.counters["avatars_mb"] = mib(avatar::avatar_bytes(*root->state().loaded_images));
  state.counters["avatars_bound_mb"] = mib(avatar::max_avatar_bytes);
  state.counters["member_lists_mb"] = mib(kept_member_list_bytes());
  state.counters["member_lists_bound_mb"] = mib(max_kept_member_list_bytes);
  state.counters["converted_events_mb"] = mib(matrix::converted_events_bytes());
  state.counters["converted_events_bound_mb"] = mib(matrix::max_converted_event_bytes);
}
// 200 rooms, and 800, by when every bounded cache is full (the link previews fill theirs at about
// the 740th room).
BENCHMARK(BM_VisitRooms)->Arg(200)->Arg(800)->ArgName("rooms")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
