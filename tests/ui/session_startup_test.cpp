// The start-up load's stages on a plain root state: cached list, store list and first page chain in
// that order; an older generation is dropped at every stage; the selection rule keeps the selected
// room, else picks a first Text or Direct room only for a root that showed nothing yet.
#include <gtest/gtest.h>

#include "ui/session_start/session_encryption.h"
#include "ui/root/session_refresh.h"
#include "ui/session_start/startup_load.h"
#include "ui/sidebar/sidebar_handlers.h"

namespace tovren::ui::session_startup_test {
namespace {

RoomSummary room(std::string id, RoomKind kind = RoomKind::Text, std::vector<std::string> children = {}) {
  RoomSummary r;
  r.id = id;
  r.name = "Room " + id;
  r.kind = kind;
  r.children = std::move(children);
  return r;
}

ChatMessage message(std::string event_id) {
  ChatMessage m;
  m.event_id = std::move(event_id);
  m.sender = "@bob:x";
  m.body = "hi";
  return m;
}

// A root holding a session (a stand-in handle no test dereferences) and one started load.
struct Startup {
  int marker = 0;
  RootState state;
  Startup() {
    state.session = SessionHandle(std::shared_ptr<int>(), reinterpret_cast<matrix::SessionHandle*>(&marker));
    state.own_user_id = "@me:x";
    state.loops.connection_status = ConnectionStatus{};  // as at activation: the first sync is under way
    start();
  }
  std::uint64_t start() {
    RootUpdate u(state);
    start_loading_cached_rooms(u);
    return state.loops.startup.generation;
  }
  std::vector<std::string> cached(std::vector<RoomSummary> rooms, std::uint64_t generation) {
    RootUpdate u(state);
    apply_cached_rooms(u, CachedRoomListRead{std::move(rooms), {}, {}}, generation);
    return names(u);
  }
  std::vector<std::string> listed(Result<std::vector<RoomSummary>> rooms, std::uint64_t generation) {
    RootUpdate u(state);
    apply_room_list(u, std::move(rooms), generation);
    return names(u);
  }
  void page(const std::string& room_id, Result<MessagePage> page, std::uint64_t generation) {
    RootUpdate u(state);
    apply_first_messages(u, room_id, std::move(page), generation);
  }
  static std::vector<std::string> names(const RootUpdate& u) {
    std::vector<std::string> out;
    for (const QueuedTask& t : u.tasks) out.push_back(t.name);
    return out;
  }
};

using Names = std::vector<std::string>;

TEST(StartUpLoad, CachedListThenStoreListThenTheSelectedRoomsFirstPage) {
  Startup s;
  EXPECT_EQ(s.state.status_text, "Loading cached rooms…");
  EXPECT_FALSE(s.state.loops.startup.room_list_loaded);
  const std::uint64_t g = s.state.loops.startup.generation;

  // The cached list shows at once, with its first Text or Direct room selected; the status waits.
  EXPECT_EQ(s.cached({room("!s", RoomKind::Space, {"!t"}), room("!v", RoomKind::Voice), room("!t")}, g), Names{"load_room_list"});
  ASSERT_EQ(s.state.rooms.size(), 3u);
  EXPECT_EQ(s.state.selected_room_id, std::optional<std::string>("!t"));
  EXPECT_EQ(s.state.scope, (NavigationScope{NavigationScope::Kind::Space, "!s"})) << "the space that lists it";
  EXPECT_EQ(s.state.main_view, MainView::Conversation);
  EXPECT_EQ(s.state.status_text, "Loading cached rooms…");

  // The store's list keeps the selection; the empty timeline asks for the first page.
  EXPECT_EQ(s.listed(std::vector{room("!n"), room("!s", RoomKind::Space, {"!t"}), room("!t")}, g), Names{"load_first_messages"});
  EXPECT_EQ(s.state.rooms.front().id, "!n");
  EXPECT_EQ(s.state.selected_room_id, std::optional<std::string>("!t"));
  EXPECT_TRUE(s.state.loops.startup.room_list_loaded);
  EXPECT_EQ(s.state.loops.startup.first_messages_room, std::optional<std::string>("!t"));
  EXPECT_EQ(s.state.status_text, "Connected; loading recent messages...");
  EXPECT_FALSE(s.state.loops.healthy_at_last_refresh) << "the first sync has not reported yet";

  s.page("!t", MessagePage{"!t", {message("$1"), message("$2")}, true, 0}, g);
  ASSERT_EQ(s.state.timeline.messages->size(), 2u);
  EXPECT_EQ(s.state.loops.startup.first_messages_room, std::nullopt);
  EXPECT_EQ(s.state.loops.page_room, std::optional<std::string>("!t")) << "the refresh does not read it again";
  EXPECT_EQ(s.state.status_text, "Connected as @me:x");
}

// The first page at start-up is the conversation's list like any other: a thread's root with its
// count, and none of the replies inside the thread.
TEST(StartUpLoad, TheFirstPageKeepsThreadRootsWithTheirCountsAndLeavesTheRepliesOut) {
  Startup s;
  const std::uint64_t g = s.state.loops.startup.generation;
  s.cached({room("!t")}, g);
  s.listed(std::vector{room("!t")}, g);
  ChatMessage reply = message("$reply");
  reply.thread.root = "$root";
  reply.timestamp = "2000";
  s.page("!t", MessagePage{"!t", {message("$root"), reply, message("$after")}, false, 0}, g);
  ASSERT_EQ(s.state.timeline.messages->size(), 2u);
  EXPECT_EQ((*s.state.timeline.messages)[0].event_id, "$root");
  EXPECT_EQ((*s.state.timeline.messages)[0].thread.reply_count, 1u);
  EXPECT_EQ((*s.state.timeline.messages)[1].event_id, "$after");
}

TEST(StartUpLoad, OnlyTheLatestGenerationIsApplied) {
  Startup s;
  const std::uint64_t old = s.state.loops.startup.generation;
  const std::uint64_t latest = s.start();  // the sync turned healthy again
  ASSERT_EQ(latest, old + 1);

  EXPECT_EQ(s.cached({room("!a")}, old), Names{});
  EXPECT_EQ(s.listed(std::vector{room("!a")}, old), Names{});
  EXPECT_EQ(s.listed(std::unexpected(Error("down")), old), Names{});
  s.page("!a", MessagePage{"!a", {message("$1")}, false, 0}, old);
  s.page("!a", std::unexpected(Error("down")), old);
  EXPECT_TRUE(s.state.rooms.empty());
  EXPECT_FALSE(s.state.loops.startup.room_list_loaded);
  EXPECT_TRUE(s.state.timeline.messages->empty());
  EXPECT_EQ(s.state.status_text, "Loading cached rooms…");

  EXPECT_EQ(s.cached({room("!a")}, latest), Names{"load_room_list"});
  EXPECT_EQ(s.state.selected_room_id, std::optional<std::string>("!a"));

  // Signed out: nothing of the load applies any more.
  s.state.session.reset();
  EXPECT_EQ(s.listed(std::vector{room("!b")}, latest), Names{});
  EXPECT_EQ(s.state.rooms.front().id, "!a");
}

TEST(StartUpLoad, CachedListReplacesOnlyAnEmptyRoomList) {
  struct Case {
    const char* what;
    std::vector<RoomSummary> shown, cached;
    std::optional<std::string> selected_after;
    std::size_t rooms_after;
  };
  const Case cases[] = {
      {"empty root, first Text or Direct", {}, {room("!v", RoomKind::Voice), room("!d", RoomKind::Direct), room("!t")}, "!d", 3},
      {"no Text or Direct room: nothing selected", {}, {room("!v", RoomKind::Voice), room("!i", RoomKind::Invite)}, std::nullopt, 2},
      {"an empty cache selects nothing", {}, {}, std::nullopt, 0},
      {"a list already shown wins", {room("!live")}, {room("!c1"), room("!c2")}, std::nullopt, 1},
  };
  for (const Case& c : cases) {
    Startup s;
    s.state.replace_room_list(c.shown);
    EXPECT_EQ(s.cached(c.cached, s.state.loops.startup.generation), Names{"load_room_list"}) << c.what;
    EXPECT_EQ(s.state.selected_room_id, c.selected_after) << c.what;
    EXPECT_EQ(s.state.rooms.size(), c.rooms_after) << c.what;
    if (c.selected_after == "!d") EXPECT_EQ(s.state.scope.kind, NavigationScope::Kind::Direct) << c.what;
  }
}

TEST(StartUpLoad, StoreListSelectionRule) {
  struct Case {
    const char* what;
    std::vector<RoomSummary> shown;
    std::optional<std::string> selected, previewed;
    NavigationScope scope;
    MainView view;
    std::vector<RoomSummary> listed;
    std::optional<std::string> selected_after;
    MainView view_after;
    const char* status;
  };
  const NavigationScope home{}, space{NavigationScope::Kind::Space, "!s"};
  const std::string connected = "Connected as @me:x", loading = "Connected; loading recent messages...";
  const Case cases[] = {
      {"kept while still listed", {room("!a"), room("!b")}, "!b", {}, home, MainView::Conversation,
       {room("!b"), room("!c")}, "!b", MainView::Conversation, loading.c_str()},
      {"gone from a shown list: none", {room("!a"), room("!b")}, "!b", {}, home, MainView::Conversation,
       {room("!a")}, std::nullopt, MainView::Conversation, connected.c_str()},
      {"gone, home scope, an invitation: invitations", {room("!b")}, "!b", {}, home, MainView::Conversation,
       {room("!a"), room("!i", RoomKind::Invite)}, std::nullopt, MainView::Invitations, connected.c_str()},
      {"gone, a space scope: stays", {room("!b")}, "!b", {}, space, MainView::Conversation,
       {room("!i", RoomKind::Invite)}, std::nullopt, MainView::Conversation, connected.c_str()},
      {"empty root: first Text or Direct", {}, {}, {}, home, MainView::Home,
       {room("!v", RoomKind::Voice), room("!t")}, "!t", MainView::Conversation, loading.c_str()},
      {"empty root in a space: none", {}, {}, {}, space, MainView::Conversation,
       {room("!t")}, std::nullopt, MainView::Conversation, connected.c_str()},
      {"a previewed room: none", {}, {}, "!p", home, MainView::Conversation,
       {room("!t")}, std::nullopt, MainView::Conversation, connected.c_str()},
      {"the directory shown: none", {}, {}, {}, home, MainView::Directory,
       {room("!t")}, std::nullopt, MainView::Directory, connected.c_str()},
  };
  for (const Case& c : cases) {
    Startup s;
    s.state.replace_room_list(c.shown);
    s.state.selected_room_id = c.selected;
    s.state.previewed_room_id = c.previewed;
    s.state.scope = c.scope;
    s.state.main_view = c.view;
    s.state.loops.connection_status.reset();
    s.state.navigation.restored = true;  // the rule after the session's first list applied the saved place
    const Names expected_tasks = c.selected_after ? Names{"load_first_messages"} : Names{};
    EXPECT_EQ(s.listed(c.listed, s.state.loops.startup.generation), expected_tasks) << c.what;
    EXPECT_EQ(s.state.selected_room_id, c.selected_after) << c.what;
    EXPECT_EQ(s.state.main_view, c.view_after) << c.what;
    EXPECT_EQ(s.state.status_text, c.status) << c.what;
    EXPECT_EQ(s.state.scope, c.scope) << c.what;
    EXPECT_TRUE(s.state.loops.healthy_at_last_refresh) << c.what;
  }
}

TEST(StartUpLoad, FailuresAndPagesThatNoLongerFit) {
  Startup s;
  const std::uint64_t g = s.state.loops.startup.generation;
  EXPECT_EQ(s.listed(std::unexpected(Error("Matrix room-list task failed", {"the task did not complete"})), g), Names{});
  EXPECT_TRUE(s.state.loops.startup.room_list_loaded);
  EXPECT_EQ(s.state.loops.startup.room_list_error, std::optional<std::string>("Matrix room-list task failed: the task did not complete"));
  EXPECT_EQ(s.state.status_text, "Connected; rooms unavailable: Matrix room-list task failed: the task did not complete");

  // A timeline that already shows rows: no first page and the marker kept; nothing is loading.
  s.state.timeline.replace_messages({message("$shown")});
  s.state.loops.startup.first_messages_room = "!b";
  s.state.selected_room_id = "!a";
  EXPECT_EQ(s.listed(std::vector{room("!a"), room("!b")}, g), Names{});
  EXPECT_EQ(s.state.status_text, "Connected as @me:x");
  EXPECT_EQ(s.state.loops.startup.first_messages_room, std::optional<std::string>("!b"));
  EXPECT_FALSE(s.state.loops.startup.room_list_error);

  // A failed page of room A leaves a marker naming room B.
  s.page("!a", std::unexpected(Error("Matrix message task failed")), g);
  EXPECT_EQ(s.state.loops.startup.first_messages_room, std::optional<std::string>("!b"));
  EXPECT_EQ(s.state.status_text, "Connected; messages unavailable: Matrix message task failed");

  // The page of a room the user has left meanwhile is dropped, and with it the marker, which would
  // otherwise keep that room from being marked read when the user comes back to it.
  s.page("!b", MessagePage{"!b", {message("$1")}, false, 0}, g);
  EXPECT_FALSE(s.state.loops.startup.first_messages_room);
  EXPECT_EQ(s.state.timeline.messages->front().event_id, "$shown");
  // So is a page that arrives while a thread is open.
  s.state.timeline.thread_pane.thread_root = "$root";
  s.page("!a", MessagePage{"!a", {message("$2")}, false, 0}, g);
  EXPECT_EQ(s.state.timeline.messages->front().event_id, "$shown");
}

// The line says "loading" only while something it names is on its way: a load started again over
// drawn rooms (the sync turned healthy) and a first page that is no longer wanted leave it.
TEST(StartUpLoad, TheStatusLineFollowsWhatIsLoaded) {
  const std::string connected = "Connected as @me:x", loading = "Connected; loading recent messages...";
  // The whole start, then the healthy sync's second load over the drawn rooms and messages.
  {
    Startup s;
    s.cached({room("!a")}, s.state.loops.startup.generation);
    s.listed(std::vector{room("!a")}, s.state.loops.startup.generation);
    ASSERT_EQ(s.state.status_text, loading);
    s.page("!a", MessagePage{"!a", {message("$1")}, true, 0}, s.state.loops.startup.generation);
    ASSERT_EQ(s.state.status_text, connected);
    s.state.loops.connection_status.reset();
    const std::uint64_t again = s.start();
    EXPECT_EQ(s.state.status_text, connected) << "the rooms are drawn";
    EXPECT_EQ(s.cached({room("!a")}, again), Names{"load_room_list"});
    EXPECT_EQ(s.listed(std::vector{room("!a")}, again), Names{}) << "the shown messages are not read again";
    EXPECT_EQ(s.state.status_text, connected);
  }
  // A first page dropped because another room or a thread is shown by then, and one that lands
  // while the line reports something else.
  struct Case {
    const char* what;
    std::optional<std::string> selected;
    std::optional<std::string> thread;
    std::string text_before, text_after;
  };
  const Case cases[] = {
      {"another room opened", "!b", std::nullopt, loading, connected},
      {"a thread opened", "!a", "$root", loading, connected},
      {"a text set meanwhile stays", "!b", std::nullopt, "Message text copied", "Message text copied"},
      {"a report set meanwhile stays over the page that lands", "!a", std::nullopt, "Opening #garden:x…", "Opening #garden:x…"},
  };
  for (const Case& c : cases) {
    Startup s;
    const std::uint64_t g = s.state.loops.startup.generation;
    s.cached({room("!a"), room("!b")}, g);
    ASSERT_EQ(s.listed(std::vector{room("!a"), room("!b")}, g), Names{"load_first_messages"}) << c.what;
    s.state.selected_room_id = c.selected;
    s.state.timeline.thread_pane.thread_root = c.thread;
    s.state.status_text = c.text_before;
    s.page("!a", MessagePage{"!a", {message("$1")}, true, 0}, g);
    EXPECT_EQ(s.state.status_text, c.text_after) << c.what;
  }
}

// The sync turns healthy while the first page is on its way and the next refresh pass draws the
// room meanwhile: the second load finds rows and asks for no page, the first load's page is stale,
// and no marker is left waiting for it (it would keep the room from being marked read).
TEST(StartUpLoad, ALoadStartedAgainLeavesNoMarkerForThePageItDropped) {
  Startup s;
  const std::uint64_t first = s.state.loops.startup.generation;
  s.cached({room("!a")}, first);
  ASSERT_EQ(s.listed(std::vector{room("!a")}, first), Names{"load_first_messages"});
  ASSERT_EQ(s.state.loops.startup.first_messages_room, std::optional<std::string>("!a"));
  s.state.loops.connection_status.reset();
  const std::uint64_t second = s.start();
  s.state.timeline.replace_messages({message("$drawn")});
  s.cached({room("!a")}, second);
  EXPECT_EQ(s.listed(std::vector{room("!a")}, second), Names{});
  s.page("!a", MessagePage{"!a", {message("$1")}, true, 0}, first);
  EXPECT_EQ(s.state.loops.startup.first_messages_room, std::nullopt);
  EXPECT_EQ(s.state.timeline.messages->front().event_id, "$drawn");
  EXPECT_TRUE(s.state.loops.healthy_at_last_refresh);
}

// The sidebar's "reload rooms" runs the same load again; signed out (the demo) it does nothing.
TEST(StartUpLoad, ReloadingTheRoomsFromTheSidebarStartsTheLoadAgain) {
  Startup s;
  const std::uint64_t before = s.state.loops.startup.generation;
  RootUpdate reload(s.state);
  sidebar::reload_rooms(reload);
  EXPECT_EQ(Startup::names(reload), (Names{"link_preview_cache", "load_cached_rooms"}));
  EXPECT_EQ(s.state.loops.startup.generation, before + 1);

  RootState signed_out;
  RootUpdate none(signed_out);
  sidebar::reload_rooms(none);
  EXPECT_TRUE(none.tasks.empty());
}

TEST(EncryptionStatusLoad, AStatusReplacesTheOldOneAFailureKeepsIt) {
  Startup s;
  RootUpdate start(s.state);
  start_loading_encryption_status(start);
  ASSERT_EQ(Startup::names(start), Names{"load_encryption_status"});

  RootUpdate loaded(s.state);
  apply_loaded_encryption_status(loaded, EncryptionStatus{"Verified", std::nullopt, true, true, true});
  EXPECT_EQ(s.state.encryption_status.verification_state, "Verified");
  RootUpdate failed(s.state);
  apply_loaded_encryption_status(failed, std::unexpected(Error("Matrix crypto status task failed")));
  EXPECT_EQ(s.state.encryption_status, (EncryptionStatus{"Verified", std::nullopt, true, true, true}));
  EXPECT_TRUE(failed.effects.empty());
  EXPECT_EQ(s.state.status_text, "Loading cached rooms…") << "no text for a failure";
}

}  // namespace
}  // namespace tovren::ui::session_startup_test
