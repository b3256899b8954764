// One sync refresh of the root view in a large workspace (1,000 rooms, 200 members in the open room,
// a 500-row timeline) where one message arrived, and the frame drawn after it, under the offscreen
// platform; the refresh where one message arrived (in the open room or another) or nothing changed
// also at up to 10,000 rooms.
// Every refresh is the session loop's round, applied in one update step as the program applies it,
// with the rooms shared as the store read hands them on.
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <chrono>

#include "bench_support.h"
#include "demo_window.h"
#include "ui/demo/demo.h"
#include "ui/root/session_refresh.h"
#include "ui/root/tovren.h"

Q_IMPORT_QML_PLUGIN(TovrenPlugin)

namespace {

using namespace tovren;
using namespace tovren::ui;

struct Workspace {
  QQmlApplicationEngine engine;
  QQuickWindow* window = nullptr;
  Tovren* root = nullptr;
  std::vector<RoomSummary> rooms;
  SharedRoomList shared;  // the rooms as the store read hands them on: a changed room is a new object
  std::vector<ChatMessage> messages;
  std::uint64_t next = 0;
  std::size_t demo_rooms = 0;  // the sample workspace's rooms, ahead of the bench's channels

  Workspace() {
    const bench::DemoWindow opened = bench::open_demo_window(engine);
    window = opened.window;
    root = opened.root;

    // 1,000 rooms in the open space; the open room has 200 members.
    rooms = root->state().rooms;
    demo_rooms = rooms.size();
    rooms.reserve(1000);
    RoomSummary model = rooms[1];
    for (int i = 0; i < 200; ++i) {
      MemberSummary m;
      m.user_id = "@member" + std::to_string(i) + ":bench.invalid";
      m.name = "Member " + std::to_string(i);
      m.presence = i % 3 ? MemberPresence::Online : MemberPresence::Offline;
      rooms[1].members.push_back(m);
    }
    while (rooms.size() < 1000) {
      RoomSummary r = model;
      r.id = "!bench" + std::to_string(rooms.size()) + ":bench.invalid";
      r.name = "channel-" + std::to_string(rooms.size());
      r.unread = rooms.size() % 7;
      rooms[0].children.push_back(r.id);
      rooms.push_back(r);
    }
    for (int i = 0; i < 500; ++i) messages.push_back(demo::make_demo_message(static_cast<std::uint64_t>(i), static_cast<std::size_t>(i % 5), "Message number " + std::to_string(i)));
    shared = share_rooms(rooms);
    root->state().selected_room_id = rooms[1].id;
    root->state().main_view = MainView::Conversation;
    apply(round({}));
    window->grabWindow();
    next = messages.size();
  }

  // The round as the refresh pass hands it over: the room list, the open room's newest page and
  // the pass's notices.
  SyncRound round(std::vector<SessionNotice> notices) {
    return SyncRound{root->state().session, {}, std::move(notices), true, MessagePage{rooms[1].id, messages, true, 0}, shared};
  }

  // The round of one arrived message: the room list with the open room's activity moved on, the
  // page with the message appended, and the message's notice.
  SyncRound arrival() {
    ChatMessage m = demo::make_demo_message(next, next % 5, "A new message " + std::to_string(next));
    ++next;
    messages.push_back(m);
    // The newest page keeps its size, as the program reads it.
    if (messages.size() > 500) messages.erase(messages.begin());
    rooms[1].latest_activity = next;
    rooms[1].latest_event_id = m.event_id;
    shared[1] = std::make_shared<const RoomSummary>(rooms[1]);
    return round({SessionNotice{rooms[1].id, "@bench:bench.invalid", "A new message", true, std::nullopt}});
  }

  // The round of one message in a room of the space that is not open: its counts go up, and the
  // open room's page is not read again.
  SyncRound arrival_elsewhere() {
    std::size_t at = demo_rooms + next % (rooms.size() - demo_rooms);
    ++next;
    ++rooms[at].unread;
    ++rooms[at].notifications;
    rooms[at].latest_activity = next;
    shared[at] = std::make_shared<const RoomSummary>(rooms[at]);
    SyncRound r = round({SessionNotice{rooms[at].id, "@bench:bench.invalid", "A message elsewhere", true, std::nullopt}});
    r.page.reset();
    return r;
  }

  void apply(SyncRound r) {
    root->update([&](RootUpdate& u) { apply_sync_refresh(u, std::move(r)); }, RenderCause::SyncRefresh);
  }

  // Grows (copies of the last room) or shrinks the workspace to `count` rooms, applied and drawn.
  void resize_to(std::size_t count) {
    if (rooms.size() == count) return;
    while (rooms.size() > count) {
      std::erase(rooms[0].children, rooms.back().id);
      rooms.pop_back();
    }
    while (rooms.size() < count) {
      RoomSummary r = rooms.back();
      r.id = "!bench" + std::to_string(rooms.size()) + ":bench.invalid";
      r.name = "channel-" + std::to_string(rooms.size());
      r.unread = rooms.size() % 7;
      rooms[0].children.push_back(r.id);
      rooms.push_back(r);
    }
    shared = share_rooms(rooms);
    apply(round({}));
    window->grabWindow();
  }
};

Workspace& workspace() {
  static Workspace* w = new Workspace();
  return *w;
}

void BM_SyncRefreshOneMessage(benchmark::State& state) {
  Workspace& w = workspace();
  for (auto _ : state) {
    state.PauseTiming();
    SyncRound round = w.arrival();
    state.ResumeTiming();
    w.apply(std::move(round));
    state.PauseTiming();
    w.window->grabWindow();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SyncRefreshOneMessage)->Unit(benchmark::kMillisecond)->Repetitions(tovren::bench::runs);

// The refresh alone at the arg's room count, as the session loop applies it: one message arrived
// (first arg 1: the round with its notice and the open room's page), or nothing changed (0: the
// quiet pass's list, installed unless it is the one shown).
void BM_SyncRefreshAtSize(benchmark::State& state) {
  Workspace& w = workspace();
  w.resize_to(static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) {
    if (state.range(0)) {
      state.PauseTiming();
      SyncRound round = w.arrival();
      state.ResumeTiming();
      w.apply(std::move(round));
    } else {
      SharedRoomList list = w.shared;
      if (!room_list_unchanged(w.root->state(), list))
        w.root->update([&](RootUpdate& u) { apply_voice_membership_refresh(u, u.state.session, std::move(list)); },
                       RenderCause::VoiceMembershipRefresh);
    }
    state.PauseTiming();
    w.window->grabWindow();
    state.ResumeTiming();
  }
  w.resize_to(1000);
}
BENCHMARK(BM_SyncRefreshAtSize)
    ->ArgsProduct({{0, 1}, {1000, 3000, 10000}})
    ->ArgNames({"changed", "rooms"})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(tovren::bench::runs);

// The pass as the session loop runs it once a sync brought one message: the page made ready on a
// pool thread before the step (not timed), merged onto the shown messages (the one the page no
// longer reaches stays) and compared with them, so that the step takes the new row alone.
void BM_PreparedRefreshAtSize(benchmark::State& state) {
  Workspace& w = workspace();
  w.resize_to(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    SyncRound round = w.arrival();
    round.live_merge.onto_shown = true;
    prepare_sync_page(round, w.root->state().timeline.messages);
    state.ResumeTiming();
    w.apply(std::move(round));
    state.PauseTiming();
    w.window->grabWindow();
    state.ResumeTiming();
  }
  w.resize_to(1000);
}
BENCHMARK(BM_PreparedRefreshAtSize)->Arg(1000)->Arg(10000)->ArgName("rooms")->Unit(benchmark::kMillisecond)
    ->Repetitions(tovren::bench::runs);

// The same two arrivals as the pass hands them on when it reads the changed rooms alone: the round
// holds the one changed room, which goes into its place (second arg 1: in the open room, with its
// page made ready as the pass makes it; 2: in the open room, with the news the pass read by name
// in place of the page, made ready as the pass makes it; 0: in a room that is not open).
void BM_ChangedRoomsRefreshAtSize(benchmark::State& state) {
  Workspace& w = workspace();
  w.resize_to(static_cast<std::size_t>(state.range(0)));
  const bool open_room = state.range(1) != 0;
  const bool by_name = state.range(1) == 2;
  for (auto _ : state) {
    state.PauseTiming();
    // Taken in by name, the shown list grows with each message: it starts again from the page
    // now and then, so every round meets a list of the page's length or a little more.
    if (by_name && w.root->state().timeline.messages && w.root->state().timeline.messages->size() > 520) {
      w.apply(w.round({}));
      w.window->grabWindow();
    }
    SyncRound round = open_room ? w.arrival() : w.arrival_elsewhere();
    const std::string changed = round.notices.front().room_id;
    SharedRoomList alone;
    for (const auto& r : round.shared_rooms)
      if (r->id == changed) alone.push_back(r);
    round.shared_rooms = std::move(alone);
    round.changed_rooms_only = true;
    if (by_name) {
      LiveNews news;
      news.room_id = changed;
      news.new_messages = {round.page->messages.back()};
      round.page.reset();
      round.news = timeline::LiveNewsUpdate{std::move(news), {}, {}};
      prepare_sync_news(round, w.root->state().timeline.messages);
    } else if (open_room) {
      round.live_merge.onto_shown = true;
      prepare_sync_page(round, w.root->state().timeline.messages);
    }
    state.ResumeTiming();
    w.apply(std::move(round));
    state.PauseTiming();
    w.window->grabWindow();
    state.ResumeTiming();
  }
  w.resize_to(1000);
}
BENCHMARK(BM_ChangedRoomsRefreshAtSize)
    ->ArgsProduct({{1000, 10000}, {0, 1, 2}})
    ->ArgNames({"rooms", "open"})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(tovren::bench::runs);

// The refresh alone at the arg's room count where one message arrived in a room that is not open.
void BM_SyncRefreshElsewhereAtSize(benchmark::State& state) {
  Workspace& w = workspace();
  w.resize_to(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    SyncRound round = w.arrival_elsewhere();
    state.ResumeTiming();
    w.apply(std::move(round));
    state.PauseTiming();
    w.window->grabWindow();
    state.ResumeTiming();
  }
  w.resize_to(1000);
}
BENCHMARK(BM_SyncRefreshElsewhereAtSize)->Arg(1000)->Arg(3000)->Arg(10000)->ArgName("rooms")->Unit(benchmark::kMillisecond)
    ->Repetitions(tovren::bench::runs);

// The first refresh that brings the arg's room count into a window that showed only the sample
// workspace's rooms: every region built from the whole list, as the first sync's list is applied
// (second arg 1: with the frame drawn after it, where the rows' items are made).
void BM_ColdRefreshAtSize(benchmark::State& state) {
  Workspace& w = workspace();
  const auto count = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    w.resize_to(w.demo_rooms + 1);  // applied and drawn; then the list the round brings
    while (w.rooms.size() < count) {
      RoomSummary r = w.rooms.back();
      r.id = "!bench" + std::to_string(w.rooms.size()) + ":bench.invalid";
      r.name = "channel-" + std::to_string(w.rooms.size());
      r.unread = w.rooms.size() % 7;
      w.rooms[0].children.push_back(r.id);
      w.rooms.push_back(r);
    }
    w.shared = share_rooms(w.rooms);
    SyncRound round = w.round({});
    state.ResumeTiming();
    w.apply(std::move(round));
    if (state.range(1)) {
      QImage frame = w.window->grabWindow();
      benchmark::DoNotOptimize(frame);
    }
  }
  w.resize_to(1000);
}
BENCHMARK(BM_ColdRefreshAtSize)
    ->ArgsProduct({{1000, 3000}, {0, 1}})
    ->ArgNames({"rooms", "frame"})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(tovren::bench::runs);

void BM_FrameAfterRefresh(benchmark::State& state) {
  Workspace& w = workspace();
  for (auto _ : state) {
    state.PauseTiming();
    w.apply(w.arrival());
    state.ResumeTiming();
    QImage frame = w.window->grabWindow();
    benchmark::DoNotOptimize(frame);
  }
}
BENCHMARK(BM_FrameAfterRefresh)->Unit(benchmark::kMillisecond)->Repetitions(tovren::bench::runs);

// The round and the next frame, measured together.
void BM_SessionRefreshRoundAndFrame(benchmark::State& state) {
  Workspace& w = workspace();
  for (auto _ : state) {
    state.PauseTiming();
    SyncRound round = w.arrival();
    state.ResumeTiming();
    w.apply(std::move(round));
    QImage frame = w.window->grabWindow();
    benchmark::DoNotOptimize(frame);
  }
}
BENCHMARK(BM_SessionRefreshRoundAndFrame)->Unit(benchmark::kMillisecond)->Repetitions(tovren::bench::runs);

}  // namespace
