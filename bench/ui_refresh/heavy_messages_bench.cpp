// The refresh where one plain message arrived in an open room that holds heavy formatted messages
// (1 MB of nested tags, 10,000-cell tables, 64 KB words), as they come from the session: sanitised.
// Goal: at most 2 ms a refresh, as in a room without them; the frame after it is not timed.
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include "demo_window.h"
#include "ui/demo/demo.h"
#include "ui/root/session_refresh.h"
#include "ui/root/tovren.h"
#include "ui/session_port/formatting.h"

namespace {

using namespace tovren;
using namespace tovren::ui;

std::string repeated(std::string_view part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

// The heavy messages, each in the form the session hands on (its HTML through the sanitiser).
std::vector<ChatMessage> heavy_messages(std::uint64_t first) {
  std::string table = "<table>";
  for (int row = 0; row < 1000; ++row) table += "<tr>" + repeated("<td>x", 10);
  table += "</table>";
  const std::string bodies[] = {"top" + repeated("<b>", 142000) + "deep", repeated("<div>", 13000) + "deep", table,
                                "<p>" + std::string(65536, 'w') + "</p>"};
  std::vector<ChatMessage> out;
  for (int copy = 0; copy < 3; ++copy)
    for (const std::string& html : bodies) {
      ChatMessage m = demo::make_demo_message(first + out.size(), out.size() % 5, "heavy");
      m.formatted_body = port::sanitized_message_html(html);
      out.push_back(std::move(m));
    }
  return out;
}

struct HeavyRoom {
  QQmlApplicationEngine engine;
  QQuickWindow* window = nullptr;
  Tovren* root = nullptr;
  std::vector<RoomSummary> rooms;
  SharedRoomList shared;
  std::vector<ChatMessage> messages;
  std::uint64_t next = 0;

  HeavyRoom() {
    const bench::DemoWindow opened = bench::open_demo_window(engine);
    window = opened.window;
    root = opened.root;
    rooms = root->state().rooms;
    for (int i = 0; i < 40; ++i)
      messages.push_back(demo::make_demo_message(static_cast<std::uint64_t>(i), static_cast<std::size_t>(i % 5), "Message " + std::to_string(i)));
    // The heavy messages among the newest, where the list shows them.
    for (ChatMessage& m : heavy_messages(messages.size())) messages.push_back(std::move(m));
    shared = share_rooms(rooms);
    root->state().selected_room_id = rooms[1].id;
    root->state().main_view = MainView::Conversation;
    apply(round({}));
    window->grabWindow();
    next = messages.size();
  }

  SyncRound round(std::vector<SessionNotice> notices) {
    return SyncRound{root->state().session, {}, std::move(notices), true, MessagePage{rooms[1].id, messages, true, 0}, shared};
  }

  SyncRound arrival() {
    ChatMessage m = demo::make_demo_message(next, next % 5, "A new message " + std::to_string(next));
    ++next;
    messages.push_back(m);
    rooms[1].latest_activity = next;
    rooms[1].latest_event_id = m.event_id;
    shared[1] = std::make_shared<const RoomSummary>(rooms[1]);
    return round({SessionNotice{rooms[1].id, "@bench:bench.invalid", "A new message", true, std::nullopt}});
  }

  void apply(SyncRound r) {
    root->update([&](RootUpdate& u) { apply_sync_refresh(u, std::move(r)); }, RenderCause::SyncRefresh);
  }
};

// One window for both cases; each case's arrivals lengthen the page by its iterations.
HeavyRoom* heavy_room() {
  static HeavyRoom* room = new HeavyRoom();
  return room;
}

void BM_RefreshOneMessageAmongHeavyMessages(benchmark::State& state) {
  HeavyRoom* room = heavy_room();
  for (auto _ : state) {
    state.PauseTiming();
    SyncRound round = room->arrival();
    state.ResumeTiming();
    room->apply(std::move(round));
    state.PauseTiming();
    room->window->grabWindow();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RefreshOneMessageAmongHeavyMessages)->Iterations(200)->Unit(benchmark::kMillisecond);

// The frame drawn after such a refresh: the rows that moved are handed their messages, whose text
// is made once and laid out within bounds.
void BM_FrameAfterOneMessageAmongHeavyMessages(benchmark::State& state) {
  HeavyRoom* room = heavy_room();
  for (auto _ : state) {
    state.PauseTiming();
    room->apply(room->arrival());
    state.ResumeTiming();
    QImage frame = room->window->grabWindow();
    benchmark::DoNotOptimize(frame);
  }
}
BENCHMARK(BM_FrameAfterOneMessageAmongHeavyMessages)->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace
