// The index update after a sync refresh: which events of which rooms it reads, and the order it
// keeps with the history jobs through the history lock (a page read before the sync never lands
// after it), with redactions recorded first and a replaced store left alone.
#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "search/index_store.h"
#include "search/maintenance.h"
#include "search/test_seams.h"
#include "ui/search/search_jobs.h"
#include "ui/search/search_updates.h"
#include "root_fixtures.h"

namespace tovren::ui::search_updates_test {
namespace {

namespace index = ::tovren::search;

// Sender and default timestamp are fixed, so two messages built here differ just by id and body,
// which is what the index assertions compare.
ChatMessage message(std::string id, std::string body, std::string ts = "1000") {
  ChatMessage m = text_message(std::move(id), "@bob:hs.test", std::move(body));
  m.timestamp = std::move(ts);
  return m;
}

// Returns the room by value, built while the guard is held, so the caller can inspect it after the
// store's lock is released.
index::RoomIndex room_of(index::SearchStore& store, const std::string& room_id) {
  auto guard = store.lock();
  return index::room_index_of(*guard, room_id);
}

// What the device holds, as the update reads it; every read is counted.
struct HeldEvents {
  // An id missing here is skipped by the read rather than failing it: "$edit" can be listed and
  // still yield no message.
  std::map<std::string, ChatMessage> by_id;
  std::optional<std::string> failure;
  std::vector<search::RoomUpdate> reads;
  // Runs after the read is counted and before its answer is built; an empty function means nothing
  // happens.
  std::function<void()> while_reading;  // something that happens during the read
};

// Takes its arguments by value, so they live in the coroutine's own frame and do not depend on the
// caller's temporaries. The read is counted before the failure check, so a failed read shows up in
// `reads` too.
QCoro::Task<Result<std::vector<ChatMessage>>> read_held(std::shared_ptr<HeldEvents> held, std::string,
                                                        search::RoomUpdate update) {
  held->reads.push_back(update);
  if (held->while_reading) held->while_reading();
  if (held->failure) co_return fail(*held->failure);
  std::vector<ChatMessage> out;
  for (const std::string& id : update.listed)
    if (auto found = held->by_id.find(id); found != held->by_id.end()) out.push_back(found->second);
  co_return out;
}

// The returned function shares `held` with the test, which can therefore change the answers or the
// failure after handing the reader over.
search::ReadRoomUpdate reader(std::shared_ptr<HeldEvents> held) {
  return [held](std::string room_id, search::RoomUpdate update) { return read_held(held, std::move(room_id), std::move(update)); };
}

// The lock as a history job holds it.
QCoro::Task<std::optional<AsyncLock::Guard>> take(AsyncLock lock) {
  // `lock` is a copy, and the tests count on copies sharing one lock: the guard taken here must
  // hold back an update that was given another copy.
  auto locking = lock.lock();
  AsyncLock::Guard guard = co_await std::move(locking);
  co_return std::optional<AsyncLock::Guard>(std::move(guard));
}

// Fields not set here keep their defaults, so a notice without `redacts` counts as no redaction.
SessionNotice entry(std::string room_id, std::vector<std::string> ids, std::optional<std::string> redacts = std::nullopt) {
  SessionNotice n;
  n.room_id = std::move(room_id);
  n.event_ids = std::move(ids);
  n.redacts = std::move(redacts);
  return n;
}

TEST(SearchUpdateSet, EntriesMergeByRoomInRefreshOrder) {
  // Lists of one room are joined in entry order and repeats are kept: "!a" gets "$1" from its
  // first entry, then "$edit" and "$1" from its second. The entry without a room is dropped, which
  // leaves three rooms out of five entries.
  const search::SearchUpdateSet set = search::search_update_set({
      entry("!a", {"$1"}),
      entry("", {"$lost"}),                    // a verification notice: no room
      entry("!b", {"$r", "$2"}, "$2"),         // a redaction names itself and its target
      entry("!a", {"$edit", "$1"}),            // an edit names the message it replaces
      entry("!c", {}),                         // a room key arrived: nothing named
  });
  ASSERT_EQ(set.size(), 3u);
  EXPECT_EQ(set.at("!a"), (search::RoomUpdate{{"$1", "$edit", "$1"}, {}}));
  EXPECT_EQ(set.at("!b"), (search::RoomUpdate{{"$r", "$2"}, {"$2"}}));
  // A room whose entry names no event still gets an update, with both lists empty.
  EXPECT_EQ(set.at("!c"), search::RoomUpdate{});
  EXPECT_TRUE(search::search_update_set({}).empty());
}

TEST(SearchUpdate, AnEditArrivingDuringAHistoryReadLandsAfterThatRead) {
  index::SearchStoreHandle store = index::new_memory_only_store(std::string(64, 'a'));
  AsyncLock lock;
  auto held = std::make_shared<HeldEvents>();
  held->by_id["$1"] = message("$1", "final harbour plan");

  // The history job holds the lock; it read the room before the edit reached the device.
  std::optional<AsyncLock::Guard> history_job = QCoro::waitFor(take(lock));
  // A QCoro task starts running when it is called, so by the time this returns the update has gone
  // as far as it can, which is the wait for the lock.
  auto updating = search::update_room_index(store, lock, "!r", "Room", {{"$edit", "$1"}, {}}, reader(held));
  EXPECT_TRUE(held->reads.empty()) << "the update waits for the history job";
  ASSERT_TRUE(index::index_messages(*store, "!r", "Room", {message("$1", "draft harbour plan")}, true));
  // Dropping the guard is what lets the update go on; waiting for it with the guard still held
  // would never finish.
  history_job.reset();

  const search::RoomUpdateOutcome done = QCoro::waitFor(std::move(updating));
  EXPECT_FALSE(done.stale);
  EXPECT_TRUE(done.status);
  ASSERT_EQ(held->reads.size(), 1u);
  EXPECT_EQ(held->reads[0].listed, (std::vector<std::string>{"$edit", "$1"})) << "only the named events are read";
  const index::RoomIndex room = room_of(*store, "!r");
  ASSERT_EQ(room.documents.size(), 1u);
  // "draft" was stored first under the same id and the update's later read replaced it, so the
  // room still has one document.
  EXPECT_EQ(room.documents.at("$1").body, "final harbour plan");
  EXPECT_TRUE(room.reached_start) << "an update never clears what a history page set";
}

TEST(SearchUpdate, ARedactionIsRecordedEvenWhenTheReadFails) {
  index::SearchStoreHandle store = index::new_memory_only_store(std::string(64, 'a'));
  ASSERT_TRUE(index::index_messages(*store, "!r", "Room", {message("$1", "keep"), message("$2", "secret")}, false));
  auto held = std::make_shared<HeldEvents>();
  held->failure = "Conversation is no longer joined";

  // "$r" and "$2" are both listed for reading, but "$2" alone is in the redacted list. Nobody else
  // holds the fresh lock, so the read fails straight away.
  const search::RoomUpdateOutcome done =
      QCoro::waitFor(search::update_room_index(store, AsyncLock{}, "!r", "Room", {{"$r", "$2"}, {"$2"}}, reader(held)));
  ASSERT_FALSE(done.status);
  EXPECT_EQ(done.status.error().full_text(), "Conversation is no longer joined");
  const index::RoomIndex room = room_of(*store, "!r");
  EXPECT_FALSE(room.documents.contains("$2"));
  EXPECT_TRUE(room.redacted.contains("$2"));
  EXPECT_TRUE(room.documents.contains("$1"));

  // A later history page that still holds the old copy does not bring it back.
  ASSERT_TRUE(index::index_messages(*store, "!r", "Room", {message("$2", "secret")}, false));
  // The call above succeeds although it stores nothing for "$2": the recorded redaction outlives
  // the removed document and filters later pages.
  EXPECT_FALSE(room_of(*store, "!r").documents.contains("$2"));
}

TEST(SearchUpdate, AnUpdateOfAStoreReplacedMeanwhileDoesNoMoreWork) {
  SignedInRoot root;
  SearchPanelState& panel = root.state.search_panel;
  panel.store = index::new_memory_only_store(std::string(64, 'a'));
  index::SearchStoreHandle old = panel.store;
  const std::uint64_t updates = panel.update_generation;
  auto held = std::make_shared<HeldEvents>();
  held->by_id["$1"] = message("$1", "harbour");

  struct Case {
    const char* what;
    bool replace_before_the_lock;  // else during the read
  };
  for (const Case c : {Case{"replaced while waiting for the lock", true}, Case{"replaced during the read", false}}) {
    SCOPED_TRACE(c.what);
    AsyncLock lock;
    std::optional<AsyncLock::Guard> history_job = QCoro::waitFor(take(lock));
    held->reads.clear();
    RootUpdate u(root.state);
    auto replace = [&] { search::apply_opened_search_store(u, search::OpenedStore{index::new_memory_only_store(std::string(64, 'b'))}); };
    // In the second case the replacement happens inside the read, when the update already has the
    // lock and has passed any check made before reading.
    held->while_reading = c.replace_before_the_lock ? std::function<void()>() : std::function<void()>(replace);
    // Taken anew in each pass, because the first pass leaves a new store in the panel. The handle
    // also keeps the replaced store alive for the checks below.
    index::SearchStoreHandle target = panel.store;
    auto updating = search::update_room_index(target, lock, "!r", "Room", {{"$1"}, {}}, reader(held));
    if (c.replace_before_the_lock) replace();
    history_job.reset();
    const search::RoomUpdateOutcome done = QCoro::waitFor(std::move(updating));
    EXPECT_TRUE(done.stale);
    EXPECT_TRUE(target->closed);
    // Replaced before the lock was free, the store is not read for at all; replaced during the
    // read, the one read has happened but its "harbour" message is discarded.
    EXPECT_EQ(held->reads.size(), c.replace_before_the_lock ? 0u : 1u);
    EXPECT_TRUE(room_of(*target, "!r").documents.empty()) << "nothing lands in the replaced store";
  }
  // Two passes with one replacement each, hence plus two.
  EXPECT_EQ(panel.update_generation, updates + 2) << "each opening retires the running updates";
}

TEST(SearchUpdate, ARefreshQueuesOneRoomAtATimeAndSkipsSpacesAndInvitations) {
  SignedInRoot root;
  RoomSummary space;
  space.id = "!s";
  space.kind = RoomKind::Space;
  RoomSummary invite;
  invite.id = "!i";
  invite.kind = RoomKind::Invite;
  // "!a", "!b" and "!c" are left out of this list on purpose of the cases below: a room the list
  // does not know is still queued, while a known space or invitation is not.
  root.state.replace_room_list({space, invite});
  SearchPanelState& panel = root.state.search_panel;
  {
    RootUpdate u(root.state);
    search::queue_search_update(u, {entry("!a", {"$1"})});
    EXPECT_TRUE(u.tasks.empty()) << "no store: nothing to update";
  }
  panel.store = index::new_memory_only_store(std::string(64, 'a'));
  struct Case {
    const char* what;
    std::vector<SessionNotice> entries;
    std::size_t tasks;
  };
  const std::vector<Case> cases = {
      {"no entries", {}, 0},
      {"a space and an invitation only", {entry("!s", {"$1"}), entry("!i", {"$2"})}, 0},
      {"three rooms: the first starts, the others follow it", {entry("!a", {"$1"}), entry("!b", {}), entry("!c", {"$3"})}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RootUpdate u(root.state);
    search::queue_search_update(u, c.entries);
    // The tasks are counted but not run, so the rooms waiting behind the first do not appear. The
    // cases share one root; the first two queue nothing, so the third starts with no update under
    // way.
    ASSERT_EQ(u.tasks.size(), c.tasks);
    for (const QueuedTask& t : u.tasks) EXPECT_EQ(t.name, "search_update");
  }
}

}  // namespace
}  // namespace tovren::ui::search_updates_test
