/*
 * Runs the search panel's slow work as tasks: a handler checks the panel's flags, marks the job as
 * running and gives u.start a coroutine and a callback that applies the answer. Opening a store
 * leads to a search and to a walk over the conversations, one task each; a successful rebuild
 * leads back to opening. Old history work ends in two ways: its coroutines test a shared stop flag
 * between steps, and its callbacks compare generation numbers before they touch the panel. One
 * lock orders opening against rebuild, another orders the history jobs.
 */
#include "ui/search/search_jobs.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "accounts/saved_sessions.h"
#include "search/index_file.h"
#include "search/index_store.h"
#include "search/maintenance.h"
#include "search/search_key.h"
#include "ui/app/room_rules.h"
#include "ui/search/search_handlers.h"
#include "ui/session_port/accounts.h"
#include "ui/session_port/timeline_pages.h"

namespace tovren::ui::search {

namespace index = ::tovren::search;

namespace {

struct Conversation {
  std::string room_id;
  std::string name;
};

// Indexes on a pool thread. The closure holds its own store handle and the moved messages, so both
// last through the wait even if the panel switches stores meanwhile.
QCoro::Task<Status> index_page(index::SearchStoreHandle store, Conversation room, std::vector<ChatMessage> messages,
                               bool reached_start) {
  QFuture<Status> indexing = QtConcurrent::run([store, room, messages = std::move(messages), reached_start] {
    return index::index_messages(*store, room.room_id, room.name, messages, reached_start);
  });
  Status indexed = co_await indexing;
  co_return indexed;
}

// Whether the job was let go: raised by "Stop loading", a store opening or a rebuild.
using JobStopped = std::shared_ptr<const std::atomic<bool>>;
bool let_go(const JobStopped& stopped) { return stopped && stopped->load(); }
// Reported as an ordinary error. Each caller of stop_history_jobs also raises a generation that
// the job's callback compares, so this error is dropped there instead of being counted as a
// failure or shown.
Error job_let_go() { return Error(::tovren::search::store_closed_text); }

// Lets the history jobs running go and gives the next ones a flag of their own.
void stop_history_jobs(SearchPanelState& panel) {
  // The running jobs share the old flag, so it must be raised before the pointer is replaced.
  // Setting this same flag back to false would let a job that had not tested it yet carry on.
  panel.history_jobs_stopped->store(true);
  panel.history_jobs_stopped = std::make_shared<std::atomic<bool>>(false);
}

// What the device holds of the room, indexed; the cursor of the history before it, none when the
// held history reaches the start of the room. Never asks the homeserver. A page read after the job
// was let go is not indexed.
QCoro::Task<Outcome<Result<std::optional<std::string>>>> index_held_history(SessionHandle session, index::SearchStoreHandle store,
                                                                           Conversation room, bool may_reach_start,
                                                                           JobStopped stopped) {
  using Out = Outcome<Result<std::optional<std::string>>>;
  if (let_go(stopped)) co_return Out{std::move(session), 0, std::unexpected(job_let_go())};
  auto reading = read_cached_history(session, room.room_id);
  auto page = co_await std::move(reading);
  if (let_go(stopped)) co_return Out{std::move(session), 0, std::unexpected(job_let_go())};
  if (!page.value) co_return Out{std::move(session), 0, std::unexpected(page.value.error())};
  std::optional<std::string> cursor = page.value->older_token;
  // Only a page without an older token can be indexed as reaching the start: with may_reach_start
  // set, a page that has a token passes false and one without passes true.
  auto indexing = index_page(store, room, std::move(page.value->messages), may_reach_start && !cursor);
  Status indexed = co_await std::move(indexing);
  if (!indexed) co_return Out{std::move(session), 0, std::unexpected(indexed.error())};
  co_return Out{std::move(session), 0, std::move(cursor)};
}

// The history lock, held by the downloaded-history reading from its first conversation to its end.
using HeldLock = std::shared_ptr<AsyncLock::Guard>;

// The lock comes back beside the cursor's Result, not inside it, so that a conversation that
// failed still hands it on to the next one.
struct ConversationIndexed {
  HeldLock held;
  Result<std::optional<std::string>> cursor;
};

QCoro::Task<Outcome<ConversationIndexed>> index_conversation(SessionHandle session, index::SearchStoreHandle store,
                                                            AsyncLock lock, HeldLock held, Conversation room,
                                                            JobStopped stopped) {
  // Only the first conversation arrives without a lock; the later ones get the guard it took. The
  // lock is free again when the last copy of the shared pointer is gone.
  if (!held) {
    auto locking = lock.lock();
    AsyncLock::Guard guard = co_await std::move(locking);
    held = std::make_shared<AsyncLock::Guard>(std::move(guard));
  }
  auto indexing = index_held_history(session, store, room, true, std::move(stopped));
  auto indexed = co_await std::move(indexing);
  co_return Outcome<ConversationIndexed>{std::move(session), 0, ConversationIndexed{std::move(held), std::move(indexed.value)}};
}

// "Load older messages": the page before what the device holds comes from the homeserver and is
// indexed; when the held history already reaches the start, that history is indexed instead. The
// history lock is held throughout.
QCoro::Task<Outcome<Result<std::optional<std::string>>>> index_older_page(SessionHandle session, index::SearchStoreHandle store,
                                                                         AsyncLock lock, Conversation room, JobStopped stopped) {
  using Out = Outcome<Result<std::optional<std::string>>>;
  // A downloaded-history reading keeps this lock across all its conversations, so the wait may be
  // long; the stop flag is tested right after it, before anything is read.
  auto locking = lock.lock();
  AsyncLock::Guard history_lock = co_await std::move(locking);
  if (let_go(stopped)) co_return Out{std::move(session), 0, std::unexpected(job_let_go())};
  auto reading = read_cached_history(session, room.room_id);
  auto held = co_await std::move(reading);
  if (!held.value) co_return Out{std::move(session), 0, std::unexpected(held.value.error())};
  RoomPage page = std::move(*held.value);
  // With a token, the held page only shows where to continue and is replaced by the page before
  // it. If the held token is A and the loaded page's is B, B becomes the cursor; if the loaded
  // page has none, the room is indexed as reaching its start.
  if (page.older_token) {
    auto loading = load_room_page(session, room.room_id, page.older_token);
    auto older = co_await std::move(loading);
    if (!older.value) co_return Out{std::move(session), 0, std::unexpected(older.value.error())};
    page = std::move(*older.value);
  }
  // Let go while the page was read (the panel closed, reset or restarted): nothing is indexed.
  if (let_go(stopped)) co_return Out{std::move(session), 0, std::unexpected(job_let_go())};
  std::optional<std::string> cursor = page.older_token;
  auto indexing = index_page(store, room, std::move(page.messages), !cursor);
  Status indexed = co_await std::move(indexing);
  if (!indexed) co_return Out{std::move(session), 0, std::unexpected(indexed.error())};
  co_return Out{std::move(session), 0, std::move(cursor)};
}

// The search key's tasks hold the credential store's lock from their start to their answer: an
// opening (which may make the key), a rebuild (which deletes it) and the forgetting of the account
// never interleave, so no key is left behind without its account or index.
QCoro::Task<Outcome<Result<OpenedStore>>> open_store_task(SessionHandle session, std::string account_id) {
  using Out = Outcome<Result<OpenedStore>>;
  auto locking = port::credential_store_lock().lock();
  AsyncLock::Guard guard = co_await std::move(locking);
  // A session the window left while this waited gets no key (its answer would be dropped anyway).
  if (port::session_left(session)) co_return Out{std::move(session), 0, std::unexpected(Error(::tovren::search::store_closed_text))};
  auto opening = index::open_search_key(account_id);
  auto key = co_await std::move(opening);
  if (!key) co_return Out{std::move(session), 0, std::unexpected(key.error())};
  auto dir = index::search_index_dir(account_id);
  if (!dir) co_return Out{std::move(session), 0, std::unexpected(dir.error())};
  QFuture<Result<OpenedStore>> loading = QtConcurrent::run([account_id, dir = *dir, key = *key]() -> Result<OpenedStore> {
    auto loaded = index::load_search_index(account_id, dir, key);
    if (!loaded) return std::unexpected(loaded.error());
    return OpenedStore{std::move(*loaded)};
  });
  Result<OpenedStore> opened = co_await loading;
  co_return Out{std::move(session), 0, std::move(opened)};
}

// Clears the index first and deletes the key only when that worked, so a failed clearing keeps the
// key as well. A session already left answers with success and touches neither.
QCoro::Task<Outcome<Status>> rebuild_task(SessionHandle session, std::string account_id, index::SearchStoreHandle old) {
  auto locking = port::credential_store_lock().lock();
  AsyncLock::Guard guard = co_await std::move(locking);
  if (port::session_left(session)) co_return Outcome<Status>{std::move(session), 0, Status()};
  // The captured handle keeps the raw pointer valid during the call. It is null when the panel had
  // no store, as on a retry after a failed rebuild.
  QFuture<Status> clearing = QtConcurrent::run([account_id, old] { return index::clear_search_index(account_id, old.get()); });
  Status cleared = co_await clearing;
  if (!cleared) co_return Outcome<Status>{std::move(session), 0, std::move(cleared)};
  auto deleting = delete_credential(std::string(search_key_short_name_prefix) + account_id);
  Status deleted = co_await std::move(deleting);
  co_return Outcome<Status>{std::move(session), 0, std::move(deleted)};
}

std::vector<Conversation> indexable_conversations(const RootState& state) {
  std::vector<Conversation> out;
  for (const RoomSummary& room : state.rooms)
    if (room.kind != RoomKind::Space && room.kind != RoomKind::Invite) out.push_back({room.id, room_display_name(state, room)});
  return out;
}

void index_next_conversation(RootUpdate& u, std::uint64_t generation, std::vector<Conversation> list, std::size_t at,
                             std::size_t failures, HeldLock held);

void apply_indexed_conversation(RootUpdate& u, std::uint64_t generation, std::vector<Conversation> list, std::size_t at,
                                std::size_t failures, ConversationIndexed indexed) {
  SearchPanelState& panel = u.state.search_panel;
  // Answers of a job that a store opening or a rebuild replaced are dropped, cursors included; the
  // history lock goes with them.
  if (panel.indexing_generation != generation) return;
  // This tests the Result, not the optional in it: an empty cursor is a success and is stored,
  // while an error only raises the count and the walk goes on.
  if (indexed.cursor) keep_history_cursor(panel, generation, list[at].room_id, std::move(*indexed.cursor));
  else ++failures;
  const std::size_t done = at + 1;
  panel.status_text = "Indexed " + std::to_string(done) + " of " + std::to_string(list.size()) + " conversations";
  // Refreshes the hits after conversations 1, 6, 11 and so on, so the first ones show early
  // without a search per conversation. A list of 7 is searched after 1, after 6 and once more at
  // the end.
  if (done % 5 == 1) start_message_search(u);
  index_next_conversation(u, generation, std::move(list), done, failures, std::move(indexed.held));
}

void index_next_conversation(RootUpdate& u, std::uint64_t generation, std::vector<Conversation> list, std::size_t at,
                             std::size_t failures, HeldLock held) {
  SearchPanelState& panel = u.state.search_panel;
  // The end of the walk, also reached at once by an empty list, which then counts as up to date.
  // The walk's hold on the lock ends with this call.
  if (at >= list.size()) {
    panel.indexing_running = false;
    panel.status_text = failures == 0 ? std::string("Downloaded history is up to date.")
                                      : "Could not index " + std::to_string(failures) +
                                            " conversations. Refresh to retry; existing results are kept.";
    start_message_search(u);
    return;
  }
  // Copied before the closures are made: list is moved into the second one, and the order in which
  // the arguments are built is not fixed.
  Conversation room = list[at];
  u.start("index_downloaded_history",
          [session = u.state.session, store = panel.store, lock = panel.search_history_lock, held = std::move(held), room,
           stopped = JobStopped(panel.history_jobs_stopped)] {
            return index_conversation(session, store, lock, held, room, stopped);
          },
          [generation, list = std::move(list), at, failures](RootUpdate& next, ConversationIndexed&& indexed,
                                                             std::uint64_t) {
            apply_indexed_conversation(next, generation, list, at, failures, std::move(indexed));
          });
}

}  // namespace

bool keep_history_cursor(SearchPanelState& panel, std::uint64_t indexing_generation, const std::string& room_id,
                         std::optional<std::string> cursor) {
  if (panel.indexing_generation != indexing_generation) return false;
  panel.history_cursors[room_id] = std::move(cursor);
  return true;
}

void start_opening_search_store(RootUpdate& u) {
  RootState& state = u.state;
  SearchPanelState& panel = state.search_panel;
  // The flag is shared with the rebuild, so an opening and a rebuild do not run at the same time.
  if (panel.store_job_running || !state.session) return;
  panel.store_job_running = true;
  panel.storage_notice.reset();
  u.start("open_search_store",
          // The account is read when the root starts the task: a handler only queues it.
          [session = state.session] { return open_store_task(session, port::session_account_id(session)); },
          [](RootUpdate& next, Result<OpenedStore>&& store, std::uint64_t) {
            apply_opened_search_store(next, std::move(store));
          });
}

// The panel gets a store either way: when the opening failed, one held in memory only takes its
// place and the notice gives the reason.
void apply_opened_search_store(RootUpdate& u, Result<OpenedStore> store) {
  RootState& state = u.state;
  SearchPanelState& panel = state.search_panel;
  panel.store_job_running = false;
  index::SearchStoreHandle opened;
  if (store) {
    opened = std::move(store->store);
  } else {
    opened = index::new_memory_only_store(port::session_account_id(state.session));
    panel.storage_notice = memory_only_prefix + store.error().full_text();
  }
  // Marked closed before the handle is replaced, because room updates still running hold the old
  // store and test this mark before they index.
  if (panel.store) panel.store->closed = true;
  stop_history_jobs(panel);
  panel.store = std::move(opened);
  // The new numbers make the callbacks of the old store's jobs drop their answers. Such a callback
  // returns before it clears its running flag, so the flags are cleared here; left set,
  // index_downloaded_history below would refuse to start.
  ++panel.update_generation;
  ++panel.indexing_generation;
  panel.indexing_running = false;
  panel.older_page_running = false;
  start_message_search(u);
  index_downloaded_history(u);
}

void index_downloaded_history(RootUpdate& u) {
  RootState& state = u.state;
  SearchPanelState& panel = state.search_panel;
  if (panel.indexing_running || !panel.store || !state.session) return;
  panel.indexing_running = true;
  // Gives this reading a number of its own: from 4 it becomes 5, and an answer carrying 4 is
  // dropped. The null lock passed below makes the first task take it.
  const std::uint64_t generation = ++panel.indexing_generation;
  panel.status_text = "Reading downloaded history…";
  index_next_conversation(u, generation, indexable_conversations(state), 0, 0, nullptr);
}

void load_older_search_history(RootUpdate& u) {
  RootState& state = u.state;
  SearchPanelState& panel = state.search_panel;
  if (panel.older_page_running || !state.session || !panel.store || !panel.open || panel.scope_entries.size() != 1) return;
  const std::string room_id = panel.scope_entries.front();
  const RoomSummary* room = state.room_by_id(room_id);
  Conversation conversation{room_id, room ? room_display_name(state, *room) : room_id};
  panel.older_page_running = true;
  // Two numbers guard the answer: update_generation changes when the store is replaced or dropped,
  // older_page_generation when loading is stopped or another page is asked for.
  const std::uint64_t updates = panel.update_generation;
  const std::uint64_t generation = ++panel.older_page_generation;
  panel.status_text = "Loading one older page from this conversation…";
  u.start("load_older_search_history",
          [session = state.session, store = panel.store, lock = panel.search_history_lock, conversation,
           stopped = JobStopped(panel.history_jobs_stopped)] {
            return index_older_page(session, store, lock, conversation, stopped);
          },
          [updates, generation, room_id](RootUpdate& next, Result<std::optional<std::string>>&& cursor, std::uint64_t) {
            SearchPanelState& p = next.state.search_panel;
            if (p.update_generation != updates || p.older_page_generation != generation) return;
            p.older_page_running = false;
            start_message_search(next);
            if (!cursor) {
              p.notice = "Could not load older history: " + cursor.error().full_text() + ". Try again.";
              return;
            }
            p.status_text = *cursor ? "Older page indexed. Load more to continue further back."
                                    : "Reached the start of the available history.";
            // Comes after the text is chosen, since it moves the cursor away. A failed load has
            // returned above and leaves the room's earlier cursor in place.
            p.history_cursors[room_id] = std::move(*cursor);
          });
}

void stop_history_loading(RootUpdate& u) {
  SearchPanelState& panel = u.state.search_panel;
  // The jobs still running end unseen; what they indexed stays, and so do the results shown. A
  // conversation they are reading now is not indexed.
  stop_history_jobs(panel);
  // update_generation stays as it is, because the store is still in use and the room updates
  // queued for it go on.
  ++panel.indexing_generation;
  ++panel.older_page_generation;
  panel.indexing_running = false;
  panel.older_page_running = false;
  panel.status_text = loading_stopped_text;
}

void rebuild_search_index(RootUpdate& u) {
  RootState& state = u.state;
  SearchPanelState& panel = state.search_panel;
  if (panel.store_job_running || !state.session) return;
  // With no store in the panel, history jobs and room updates refuse to start until a new one is
  // opened. The local handle keeps the old store for the clearing task.
  index::SearchStoreHandle old = std::move(panel.store);
  panel.store.reset();
  if (old) old->closed = true;
  stop_history_jobs(panel);
  // Answers still on their way from searches, openings of hits, history jobs and room updates
  // carry older numbers from here on.
  ++panel.search_generation;
  ++panel.indexing_generation;
  ++panel.open_generation;
  ++panel.update_generation;
  panel.store_job_running = true;
  panel.indexing_running = false;
  panel.older_page_running = false;
  panel.history_cursors.clear();
  if (panel.open) {
    panel.outcome = {};
    panel.searching = false;
    panel.opening_result = false;
  }
  u.start("rebuild_search_index",
          [session = state.session, old] { return rebuild_task(session, port::session_account_id(session), old); },
          [](RootUpdate& next, Status&& rebuilt, std::uint64_t) {
            SearchPanelState& p = next.state.search_panel;
            // Cleared first, since start_opening_search_store returns at once while it is set.
            // After a failure the panel stays without a store until a rebuild or an opening
            // succeeds in giving it one.
            p.store_job_running = false;
            if (!rebuilt) {
              p.notice = "Could not rebuild search: " + rebuilt.error().full_text() + ". Retry Rebuild index.";
              return;
            }
            start_opening_search_store(next);
          });
}

}  // namespace tovren::ui::search
