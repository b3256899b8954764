/*
 * Loads a space's room list and moves the pages and the final answer into the root state.
 * refresh_space_hierarchy decides whether a load may start and registers it in the loading set and
 * the abort map; the coroutine then applies pages, merges the answer, writes the cache file and
 * ends the load. The appliers compare the session first, so a result for a replaced session is
 * dropped. The shared abort flag stops a load whose bookkeeping abort_space_hierarchy_loads has
 * already cleared.
 */
#include "ui/navigation/space_hierarchy_load.h"

#include <qcoro/qcorotask.h>

#include <unordered_map>
#include <unordered_set>

#include "ui/navigation/navigation_root.h"
#include "ui/app/root_access.h"
#include "ui/session_port/room_caches.h"

namespace tovren::ui {

// The map gives each room id its index in the list and is extended as rooms are appended, so an id
// that comes twice in `incoming` ends as one entry with the later data: [A, B] merged with [B2, C,
// C2] gives [A, B2, C2].
void merge_space_rooms(std::vector<SpaceRoomSummary>& list, const std::vector<SpaceRoomSummary>& incoming) {
  std::unordered_map<std::string, std::size_t> position;
  position.reserve(list.size() + incoming.size());
  for (std::size_t i = 0; i < list.size(); ++i) position.emplace(list[i].room_id, i);
  for (const SpaceRoomSummary& room : incoming) {
    if (auto found = position.find(room.room_id); found != position.end()) {
      list[found->second] = room;
    } else {
      position.emplace(room.room_id, list.size());
      list.push_back(room);
    }
  }
}

// Kept rooms stay in the list's order, not that of `incoming`: [A, B, C] with [D, C, A] becomes
// [A, C, D]. An empty `incoming` empties the list.
void replace_space_rooms(std::vector<SpaceRoomSummary>& list, const std::vector<SpaceRoomSummary>& incoming) {
  std::unordered_set<std::string> kept;
  for (const SpaceRoomSummary& room : incoming) kept.insert(room.room_id);
  std::erase_if(list, [&](const SpaceRoomSummary& room) { return !kept.contains(room.room_id); });
  merge_space_rooms(list, incoming);
}

namespace {

// The load itself, on the UI thread between its awaits. It holds the root only weakly: a root that
// is gone gets nothing, and an aborted load neither applies nor writes anything more.
QCoro::Task<void> load_space_hierarchy_task(RootLink root, SessionHandle session, std::string space_id,
                                            std::shared_ptr<HierarchyAbort> abort, bool had_hierarchy) {
  // The local flag carries the applier's answer out of the update, so the page must be applied
  // before update returns.
  SpacePageApply apply = [root, session, space_id, abort](const std::vector<SpaceRoomSummary>& page) {
    if (abort->triggered || !root) return false;
    bool applied = false;
    root.update([&](RootUpdate& u) { applied = apply_space_hierarchy_page(u, session, space_id, page); }, RenderCause::SyncRefresh);
    return applied;
  };
  auto answer = co_await load_space_rooms(session, space_id, had_hierarchy, std::move(apply));
  // Tested again after each await, because a reset or the end of the root can happen while the
  // coroutine is suspended.
  if (abort->triggered || !root) co_return;
  if (!answer) {
    root.update([&](RootUpdate& u) { finish_space_hierarchy_load(u, session, space_id, std::move(answer)); }, RenderCause::SyncRefresh);
    co_return;
  }
  std::vector<SpaceRoomSummary> merged = merge_space_hierarchy_answer(root.state(), space_id, *answer);
  // The file first, then the root, so the two are updated in that order.
  co_await write_space_rooms_cache(session, space_id, merged);
  if (abort->triggered || !root) co_return;
  root.update([&](RootUpdate& u) { finish_space_hierarchy_load(u, session, space_id, std::move(merged)); }, RenderCause::SyncRefresh);
}

// An empty session never matches; without the first test two empty handles would compare equal.
bool holds(const RootState& state, const SessionHandle& session) { return state.session && state.session == session; }

}  // namespace

void refresh_space_hierarchy(RootUpdate& update, const std::string& space_id, bool force, std::chrono::steady_clock::time_point now) {
  RootState& state = update.state;
  if (!state.session) return;
  // Must come before the bookkeeping is read, or entries of an earlier session could hold back
  // this load.
  adopt_navigation_session(state);
  NavigationRootState& nav = state.navigation;
  // This also stops a forced call: `force` skips the waiting time, not the rule of one load at a
  // time.
  if (nav.hierarchy_loading.contains(space_id)) return;
  if (!force) {
    if (auto started = nav.hierarchy_started.find(space_id); started != nav.hierarchy_started.end()) {
      // A clock that went backwards counts as no time passed.
      const auto elapsed = now > started->second ? std::chrono::duration_cast<std::chrono::seconds>(now - started->second)
                                                 : std::chrono::seconds(0);
      // The duration is cut to whole seconds: 29.9 s counts as 29 and returns, 30.0 s starts a
      // load.
      if (elapsed < space_hierarchy_reload_interval) return;
    }
  }
  // The time of the start is kept, whatever the outcome, so a failed load also delays the next
  // unforced one.
  nav.hierarchy_started.insert_or_assign(space_id, now);
  const bool had_hierarchy = state.space_hierarchies.contains(space_id);
  nav.hierarchy_loading.insert(space_id);
  nav.hierarchy_errors.erase(space_id);
  auto abort = std::make_shared<HierarchyAbort>();
  nav.hierarchy_abort.insert_or_assign(space_id, abort);
  // The work shares ownership of the flag, which therefore stays valid after its map entry is
  // erased.
  update.request(effect::StartWork{"space_hierarchy_load", [session = state.session, space_id, abort, had_hierarchy](RootLink root) {
    QCoro::connect(load_space_hierarchy_task(root, session, space_id, abort, had_hierarchy), root.context(), [] {});
  }});
}

bool apply_space_hierarchy_page(RootUpdate& update, const SessionHandle& session, const std::string& space_id,
                                const std::vector<SpaceRoomSummary>& page) {
  RootState& state = update.state;
  if (!holds(state, session)) return false;
  merge_space_rooms(state.space_hierarchies[space_id], page);
  return true;
}

std::vector<SpaceRoomSummary> merge_space_hierarchy_answer(const RootState& state, const std::string& space_id,
                                                           const std::vector<SpaceRoomSummary>& answer) {
  std::vector<SpaceRoomSummary> list;
  // Works on a copy, so the root keeps showing its present list while the cache file is being
  // written.
  if (auto found = state.space_hierarchies.find(space_id); found != state.space_hierarchies.end()) list = found->second;
  replace_space_rooms(list, answer);
  return list;
}

void finish_space_hierarchy_load(RootUpdate& update, const SessionHandle& session, const std::string& space_id,
                                 Result<std::vector<SpaceRoomSummary>> merged) {
  RootState& state = update.state;
  // Checked before the erasures, so a late end from an earlier session cannot clear the marks of a
  // new session's load of the same space.
  if (!holds(state, session)) return;
  NavigationRootState& nav = state.navigation;
  nav.hierarchy_loading.erase(space_id);
  nav.hierarchy_abort.erase(space_id);
  if (merged) {
    state.space_hierarchies.insert_or_assign(space_id, std::move(*merged));
    nav.hierarchy_errors.erase(space_id);
  } else {
    // The list is left alone on failure, so pages already merged stay visible beside the error.
    nav.hierarchy_errors.insert_or_assign(space_id, merged.error().text);
  }
}

void abort_space_hierarchy_loads(RootState& state) {
  NavigationRootState& nav = state.navigation;
  // The flags are set before the map is cleared, since the map is the way to reach them here.
  // Clearing the start times lets the next refresh load at once instead of waiting out the 30
  // seconds.
  for (auto& [space, abort] : nav.hierarchy_abort) abort->triggered = true;
  nav.hierarchy_abort.clear();
  nav.hierarchy_loading.clear();
  nav.hierarchy_started.clear();
  state.space_hierarchies.clear();
}

}  // namespace tovren::ui
