// The refresh where one plain message arrived in an open room that holds heavy formatted messages
// (1 MB of nested tags, 10,000-cell tables, 64 KB words), as they come from the session: sanitised.
// Goal: at most 2 ms a refresh, as in a room without them; the frame after it is not timed.
// And each hostile event on its own (a 100k-character room name and topic with a direction
// override, a short rename, a message as large as an event may be, a member whose name looks like
// another's, three thousand events of types no row shows, a 10,000-line code block): the refresh that brings it and
// the frame after it, the window's thread for that one event. Goal: at most 50 ms each.
#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <algorithm>
#include <functional>

#include <benchmark/benchmark.h>

#include "demo_window.h"
#include "records/display_names.h"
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

// One window for all cases; each case's arrivals lengthen the page by its iterations.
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

// One hostile event, as the refresh that brings it changes the room, the page and the notices.
struct HostileEvent {
  const char* name;
  std::function<void(HeavyRoom&, std::vector<SessionNotice>&)> bring;
};

void add_message(HeavyRoom& room, ChatMessage m, std::vector<SessionNotice>& notices) {
  room.rooms[1].latest_activity = ++room.next;
  room.rooms[1].latest_event_id = m.event_id;
  notices.push_back(SessionNotice{room.rooms[1].id, m.sender, m.body, true, std::nullopt, {m.event_id}});
  room.messages.push_back(std::move(m));
}

const HostileEvent hostile_events[] = {
    {"long_room_name",
     [](HeavyRoom& room, std::vector<SessionNotice>& notices) {
       // The name as the session's room summary gives it (cut, its overrides dropped); the topic whole.
       room.rooms[1].name = shown_room_name("Huge \u202e" + repeated("name ", 20000));
       room.rooms[1].topic = "Topic \u202e" + repeated("topic ", 16000);
       notices.push_back(SessionNotice{room.rooms[1].id, "@bench:bench.invalid", std::nullopt, false, std::nullopt, {"$rename"}});
     }},
    {"short_rename",
     [](HeavyRoom& room, std::vector<SessionNotice>& notices) {
       room.rooms[1].name = "Renamed " + std::to_string(room.next++);
       notices.push_back(SessionNotice{room.rooms[1].id, "@bench:bench.invalid", std::nullopt, false, std::nullopt, {"$rename"}});
     }},
    {"large_event",
     [](HeavyRoom& room, std::vector<SessionNotice>& notices) {
       ChatMessage m = demo::make_demo_message(room.next, 1, std::string(64000, 'w'));
       m.formatted_body = port::sanitized_message_html("<p>" + repeated("<i>large</i> ", 4500) + "</p>");
       add_message(room, std::move(m), notices);
     }},
    {"confusable_name",
     [](HeavyRoom& room, std::vector<SessionNotice>& notices) {
       MemberSummary spoof{MemberMembership::Joined, "@mallory:bench.invalid", "\u0430lice \u202egnp.exe\u202c", std::nullopt};
       room.rooms[1].members.push_back(spoof);
       ChatMessage m = demo::make_demo_message(room.next, 2, "It is me, alice");
       m.sender = spoof.user_id;
       m.sender_display_name = spoof.name;
       add_message(room, std::move(m), notices);
     }},
    {"unknown_event_types",
     [](HeavyRoom& room, std::vector<SessionNotice>& notices) {
       for (int i = 0; i < 3000; ++i)
         notices.push_back(SessionNotice{room.rooms[1].id, "@bench:bench.invalid", std::nullopt, false, std::nullopt,
                                         {"$unknown" + std::to_string(room.next) + "-" + std::to_string(i)}});
       room.rooms[1].latest_activity = ++room.next;
     }},
    {"code_block",
     [](HeavyRoom& room, std::vector<SessionNotice>& notices) {
       std::string code;
       for (int i = 0; i < 10000; ++i) code += "x\n";
       ChatMessage m = demo::make_demo_message(room.next, 3, "```\n" + code + "```");
       m.formatted_body = port::sanitized_message_html("<pre><code>" + code + "</code></pre>");
       add_message(room, std::move(m), notices);
     }},
};

// Each hostile event in turn, then an ordinary message after it: the refresh and its frame timed
// alone; the worst of every round is reported per event and over all.
void BM_EachHostileEventOnItsOwn(benchmark::State& state) {
  HeavyRoom* room = heavy_room();
  std::vector<double> worst(std::size(hostile_events), 0.0);
  for (auto _ : state) {
    for (std::size_t e = 0; e < std::size(hostile_events); ++e) {
      state.PauseTiming();
      std::vector<SessionNotice> notices;
      hostile_events[e].bring(*room, notices);
      room->shared[1] = std::make_shared<const RoomSummary>(room->rooms[1]);
      SyncRound round = room->round(std::move(notices));
      state.ResumeTiming();
      QElapsedTimer clock;
      clock.start();
      room->apply(std::move(round));
      QImage frame = room->window->grabWindow();
      benchmark::DoNotOptimize(frame);
      worst[e] = std::max(worst[e], static_cast<double>(clock.nsecsElapsed()) / 1e6);
      state.PauseTiming();
      room->apply(room->arrival());
      room->window->grabWindow();
      state.ResumeTiming();
    }
  }
  for (std::size_t e = 0; e < std::size(hostile_events); ++e)
    state.counters[std::string("worst_") + hostile_events[e].name + "_ms"] = worst[e];
  state.counters["worst_event_ms"] = *std::max_element(worst.begin(), worst.end());
}
BENCHMARK(BM_EachHostileEventOnItsOwn)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
