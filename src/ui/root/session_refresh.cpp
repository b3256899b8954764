#include "ui/threads/threads_handlers.h"
#include "ui/root/session_refresh.h"

#include "ui/lists/free_elsewhere.h"
#include "ui/search/search_updates.h"
#include "ui/session_start/startup_load.h"
#include "ui/session_port/accounts.h"
#include "ui/session_port/live_news.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <unordered_map>
#include <set>
#include <sstream>
#include <string_view>
#include <unordered_set>

#include "records/display_names.h"
#include "desktop/notifications.h"
#include "ui/app/local_room_marks.h"
#include "ui/notifications/notifications_handlers.h"
#include "ui/dialogs/verification/verification_handlers.h"
#include "ui/regions/render_cause.h"
#include "ui/app/room_rules.h"
#include "ui/root/tovren.h"
#include "ui/timeline/history_jump.h"
#include "ui/timeline/room_switch.h"
#include "ui/draft_ui/pending_rows.h"
#include "ui/threads/thread_summaries.h"

namespace tovren::ui {

namespace {

// Words joined by single spaces, cut to the limit (in characters, not bytes) with "…".
std::string notification_text(const std::string& text) {
  std::istringstream words(text);
  std::string word, joined;
  while (words >> word) {
    if (!joined.empty()) joined += ' ';
    joined += word;
  }
  std::size_t chars = 0;
  for (std::size_t i = 0; i < joined.size(); ++i) {
    if ((static_cast<unsigned char>(joined[i]) & 0xC0) == 0x80) continue;
    if (chars++ == notification_body_limit) return joined.substr(0, i) + "…";
  }
  return joined;
}

std::string sender_label(const RoomSummary& room, const std::optional<std::string>& sender) {
  if (!sender) return "Someone";
  for (const MemberSummary& member : room.members)
    if (member.user_id == *sender && !member.name.empty()) return member.name;
  return *sender;
}

bool same_session(const RootState& state, const SessionHandle& session) { return state.session == session; }

// Keeps the selected room by id; a room that is gone or left the scope gives way to the scope's
// first room that is not a voice channel (or its first room, or none).
void keep_selection(RootState& state) {
  if (!state.selected_room_id) return;
  const RoomSummary* selected = state.room_by_id(*state.selected_room_id);
  const ScopeIndex index(state);
  if (selected && index.in_scope(state.scope, *selected)) return;
  const RoomSummary* first = nullptr;
  const RoomSummary* first_text = nullptr;
  for (const RoomSummary& room : state.rooms) {
    if (!index.in_scope(state.scope, room)) continue;
    if (!first) first = &room;
    if (room.kind != RoomKind::Voice) {
      first_text = &room;
      break;
    }
  }
  const RoomSummary* chosen = first_text ? first_text : first;
  state.selected_room_id = chosen ? std::optional(chosen->id) : std::nullopt;
}

// Installs `next` as the room list; false when it equals the one shown. A list with the same rooms
// in the same order keeps its index and takes only the rooms that changed.
bool merge_room_list(RootState& state, std::vector<RoomSummary> next) {
  const bool same_rooms = next.size() == state.rooms.size() &&
                          std::equal(next.begin(), next.end(), state.rooms.begin(),
                                     [](const RoomSummary& a, const RoomSummary& b) { return a.id == b.id; });
  if (!same_rooms) {
    state.replace_room_list(std::move(next));
    return true;
  }
  bool changed = false;
  for (std::size_t i = 0; i < next.size(); ++i) {
    if (next[i] == state.rooms[i]) continue;
    std::swap(state.rooms[i], next[i]);
    changed = true;
  }
  if (changed) state.note_scope_edit();  // a kind or a space's children may have changed in place
  return changed;
}

// The round's rooms that carry a local read or notification mark get them applied, as copies (the
// marks also count the round's activity); the others stay the shared objects.
void apply_marks(RootState& state, SharedRoomList& rooms, const std::set<std::string>& new_activity) {
  const notifications::LocalRoomMarks& marks = state.notifications.marks;
  std::vector<std::size_t> at;
  std::vector<RoomSummary> marked;
  if (!marks.read.empty() || !marks.modes.empty()) {
    for (std::size_t i = 0; i < rooms.size(); ++i) {
      if (!marks.read.contains(rooms[i]->id) && !marks.modes.contains(rooms[i]->id)) continue;
      at.push_back(i);
      marked.push_back(*rooms[i]);
    }
  }
  notifications::reapply_marks(state, marked, new_activity);
  for (std::size_t k = 0; k < at.size(); ++k) rooms[at[k]] = std::make_shared<const RoomSummary>(std::move(marked[k]));
}

// The list the shown one was merged from before: letting go of thousands of shared summaries
// (and of those changed since, the last holder) costs the UI thread a good part of a step, so a
// large list goes on a pool thread. The summaries are plain records, safe to free there.
void let_go_elsewhere(SharedRoomList replaced) {
  if (replaced.size() >= worth_freeing_elsewhere) free_on_a_pool_thread(std::move(replaced));
}

// Installs the shared list; false when it equals the one shown. A room handed on as the object the
// list was last merged from is unchanged and not compared; the others are compared and copied.
// Rooms added, removed or moved rebuild the list, moving the unchanged rooms' records across.
bool merge_shared_room_list(RootState& state, SharedRoomList next) {
  SessionLoopsState& loops = state.loops;
  const bool sources_valid = loops.room_sources_generation == state.room_list_generation &&
                             loops.room_sources.size() == state.rooms.size();
  const SharedRoomList* sources = sources_valid ? &loops.room_sources : nullptr;
  auto unchanged = [&](std::size_t i, std::size_t at) { return sources && (*sources)[at] == next[i]; };
  bool same_order = next.size() == state.rooms.size();
  for (std::size_t i = 0; i < next.size() && same_order; ++i)
    same_order = unchanged(i, i) || next[i]->id == state.rooms[i].id;
  bool changed = false;
  RoomListChange& change = loops.room_change;
  change = {};
  if (same_order) {
    for (std::size_t i = 0; i < next.size(); ++i) {
      if (unchanged(i, i) || *next[i] == state.rooms[i]) continue;
      change.note(state.rooms[i], *next[i]);
      state.rooms[i] = *next[i];
      changed = true;
    }
    // The copies went into the rooms' places: a kind or a space's children changed there.
    if (change.structure) state.note_scope_edit();
  } else {
    change.structure = true;
    std::vector<RoomSummary> rebuilt;
    rebuilt.reserve(next.size());
    for (std::size_t i = 0; i < next.size(); ++i) {
      auto found = state.room_index.find(next[i]->id);
      if (found != state.room_index.end() && found->second < state.rooms.size() &&
          (unchanged(i, found->second) || *next[i] == state.rooms[found->second])) {
        rebuilt.push_back(std::move(state.rooms[found->second]));
      } else {
        rebuilt.push_back(*next[i]);
      }
    }
    state.replace_room_list(std::move(rebuilt));
    changed = true;
  }
  let_go_elsewhere(std::exchange(loops.room_sources, std::move(next)));
  loops.room_sources_generation = state.room_list_generation;
  return changed;
}

// Puts the changed rooms into their places in the list shown (room_patch_applies holds); false
// when none differs from the room shown. Like a merge of the whole list, it notes what changed for
// the push and keeps each room's object as the one the list was merged from.
bool merge_room_patch(RootState& state, const SharedRoomList& changed) {
  SessionLoopsState& loops = state.loops;
  RoomListChange& change = loops.room_change;
  change = {};
  bool merged = false;
  for (const auto& room : changed) {
    const std::size_t at = state.room_index.at(room->id);
    loops.room_sources[at] = room;
    if (*room == state.rooms[at]) continue;
    change.note(state.rooms[at], *room);
    state.rooms[at] = *room;
    merged = true;
  }
  if (change.structure) state.note_scope_edit();
  return merged;
}

}  // namespace

bool room_patch_applies(const RootState& state, const SharedRoomList& changed) {
  const SessionLoopsState& loops = state.loops;
  if (loops.room_sources_generation != state.room_list_generation || loops.room_sources.size() != state.rooms.size()) return false;
  return std::all_of(changed.begin(), changed.end(), [&](const auto& room) {
    if (!room) return false;
    auto found = state.room_index.find(room->id);
    return found != state.room_index.end() && found->second < state.rooms.size() && state.rooms[found->second].id == room->id;
  });
}

bool pass_reads_changed_rooms(const RootState& state, const std::vector<SessionNotice>& items, bool live, bool list_due,
                              bool account_changed) {
  if (items.empty() || !live || list_due || account_changed) return false;
  if (std::any_of(items.begin(), items.end(), [](const SessionNotice& n) { return n.filled_gap; })) return false;
  return room_patch_applies(state, {});
}

bool refresh_is_live(const RootState& state) {
  return !state.loops.connection_status && state.loops.healthy_at_last_refresh;
}

std::optional<std::string> selected_room_for_refresh(const RootState& state) {
  const RoomSummary* room = state.selected_room();
  if (!room || state.timeline.thread_pane.thread_root) return std::nullopt;
  return room->id;
}

std::optional<std::string> visible_room(const RootState& state, bool window_active) {
  // Behind a stretch of history, the search panel or the thread pane the room's newest messages
  // are not what the user sees.
  if (state.main_view != MainView::Conversation || !window_active || state.timeline.thread_pane.thread_root ||
      state.timeline.history_window || state.search_panel.open)
    return std::nullopt;
  const RoomSummary* room = state.selected_room();
  return room ? std::optional(room->id) : std::nullopt;
}

std::vector<NotificationCandidate> notification_candidates(const std::vector<RoomSummary>& old_rooms,
                                                           const SharedRoomList& new_rooms,
                                                           const std::vector<SessionNotice>& notices,
                                                           const std::optional<std::string>& own_user,
                                                           const std::optional<std::string>& visible,
                                                           const RoomIndex* old_index, const SharedRoomList* old_sources,
                                                           NotificationKinds* kinds) {
  // Only a room with a notice from someone else can raise a message notification, so only those
  // rooms' old counts are looked up: a round with one message touches one room, not the whole list.
  std::unordered_map<std::string, const SessionNotice*> latest;  // by room: its newest notifying notice
  for (const SessionNotice& n : notices) {
    if (!n.may_notify || n.room_id.empty()) continue;
    if (own_user ? n.sender == own_user : !n.sender.has_value()) continue;
    latest[n.room_id] = &n;
  }
  // A round names few rooms: those are compared with each room id rather than every id hashed.
  std::vector<std::pair<std::string_view, const SessionNotice*>> noticed(latest.begin(), latest.end());
  auto notice_of = [&](const std::string& id) -> const SessionNotice* {
    if (noticed.size() > 8) {
      auto found = latest.find(id);
      return found == latest.end() ? nullptr : found->second;
    }
    for (const auto& [room_id, notice] : noticed)
      if (room_id == id) return notice;
    return nullptr;
  };
  std::unordered_map<std::string, std::uint64_t> old_counts;
  std::unordered_set<std::string> old_invites;
  // With the old list's index, the noticed rooms' old counts are looked up and every other room is
  // passed over, so a large list costs nothing here but the pass for new invitations.
  auto old_room = [&](const std::string& id) -> const RoomSummary* {
    auto found = old_index->find(id);
    return found == old_index->end() || found->second >= old_rooms.size() || old_rooms[found->second].id != id
               ? nullptr
               : &old_rooms[found->second];
  };
  if (old_index) {
    for (const auto& [room_id, notice] : noticed)
      if (const RoomSummary* room = old_room(std::string(room_id))) old_counts.emplace(room->id, room->notifications);
  } else {
    for (const RoomSummary& room : old_rooms) {
      if (!noticed.empty() && notice_of(room.id)) old_counts.emplace(room.id, room.notifications);
      if (room.kind == RoomKind::Invite) old_invites.insert(room.id);
    }
  }
  auto was_invite = [&](const std::string& id) {
    if (!old_index) return old_invites.contains(id);
    const RoomSummary* room = old_room(id);
    return room && room->kind == RoomKind::Invite;
  };
  // The new rooms that have a notice, in list order: a few noticed rooms are found where the old
  // list had them (or searched for when they moved), otherwise every room is asked.
  std::vector<const RoomSummary*> noticed_rooms;
  if (old_index && !noticed.empty() && noticed.size() <= 8) {
    std::vector<std::pair<std::size_t, const RoomSummary*>> found;
    for (const auto& [room_id, notice] : noticed) {
      auto hint = old_index->find(std::string(room_id));
      std::size_t at = hint == old_index->end() ? new_rooms.size() : hint->second;
      if (at >= new_rooms.size() || new_rooms[at]->id != room_id) {
        at = 0;
        while (at < new_rooms.size() && new_rooms[at]->id != room_id) ++at;
      }
      if (at < new_rooms.size()) found.emplace_back(at, new_rooms[at].get());
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [at, room] : found) noticed_rooms.push_back(room);
  } else if (!noticed.empty()) {
    for (const auto& entry : new_rooms)
      if (notice_of(entry->id)) noticed_rooms.push_back(entry.get());
  }
  std::vector<NotificationCandidate> invitations, messages;
  for (const RoomSummary* noticed_room : noticed_rooms) {
    const RoomSummary& room = *noticed_room;
    const SessionNotice* notice = notice_of(room.id);
    if (!notice) continue;
    auto old = old_counts.find(room.id);
    bool risen = old != old_counts.end() ? room.notifications > old->second : room.notifications != 0;
    if (!risen || room.notification_mode == NotificationLevel::Off || room.id == visible) continue;
    std::string label = sender_label(room, notice->sender);
    std::string text = notice->body ? notification_text(*notice->body) : std::string();
    std::string body = text.empty() ? "New message from " + label : label + ": " + text;
    messages.push_back({room.name, std::move(body), room.id, notice->thread_root});
  }
  if (old_sources && old_sources->size() != new_rooms.size()) old_sources = nullptr;
  for (std::size_t i = 0; i < new_rooms.size(); ++i) {
    const auto& entry = new_rooms[i];
    if (old_sources && entry == (*old_sources)[i]) continue;
    const RoomSummary& room = *entry;
    if (room.kind != RoomKind::Invite || was_invite(room.id)) continue;
    // The inviter picks their own name: drawn isolated, so it cannot reorder the text around it.
    std::string label = room.invite_sender_name ? drawn_name(*room.invite_sender_name) : room.invite_sender.value_or("Someone");
    invitations.push_back({"Invitation", label + " invited you to " + room.name, room.id});
  }
  if (kinds) *kinds = NotificationKinds{!invitations.empty(), !messages.empty()};
  std::vector<NotificationCandidate> all = std::move(invitations);
  all.insert(all.end(), std::make_move_iterator(messages.begin()), std::make_move_iterator(messages.end()));
  if (all.size() <= notifications_per_round) return all;
  std::size_t more = all.size() - notifications_per_round;
  all.resize(notifications_per_round);
  all.push_back({"New activity in more conversations",
                 std::to_string(more) + " more conversations have new activity. Open your conversation lists to see them.",
                 std::nullopt});
  return all;
}

std::optional<bool> notification_cue_to_play(NotificationKinds kinds, const SoundPreferences& sounds,
                                             std::optional<std::chrono::steady_clock::time_point> last_cue,
                                             std::chrono::steady_clock::time_point now) {
  bool invitation = false;
  if (kinds.invitation) invitation = true;
  else if (!kinds.message) return std::nullopt;
  if (!(invitation ? sounds.invites : sounds.messages)) return std::nullopt;
  if (last_cue && now - *last_cue < notification_cue_spacing) return std::nullopt;
  return invitation;
}

bool apply_connection_status(RootUpdate& update, const SessionHandle& session, SyncReport report) {
  RootState& state = update.state;
  if (!same_session(state, session)) return false;
  state.loops.connection_status = report;
  if (!report) {
    // Items that piled up while the sync was not healthy stay silent; the full read replaces them.
    if (!state.loops.healthy_at_last_refresh) discard_room_notices(session);
    start_loading_cached_rooms(update);
  }
  return true;
}

void prepare_sync_page(SyncRound& round, const std::shared_ptr<const std::vector<ChatMessage>>& shown) {
  if (!round.page || round.page_prepared) return;
  timeline::prepare_live_page(*round.page, shown, round.live_merge, round.page_changes);
  round.page_prepared = true;
  if (round.pending_rows && round.pending_rows->room_id == round.page->room_id)
    round.merged_page = draft_ui::merge_pending_rows(round.live_merge.merged ? *round.live_merge.merged : round.page->messages,
                                                     *round.pending_rows);
}

void prepare_sync_news(SyncRound& round, const std::shared_ptr<const std::vector<ChatMessage>>& shown) {
  if (!round.news) return;
  timeline::prepare_live_news(round.news->news, shown, round.news->merge);
  if (round.pending_rows && round.news->merge.merged && round.pending_rows->room_id == round.news->news.room_id)
    round.news->merged_rows = draft_ui::merge_pending_rows(round.news->merge.merged->messages, *round.pending_rows);
}

std::optional<std::vector<std::string>> live_news_wanted(const RootState& state, const std::string& room_id,
                                                         const std::vector<SessionNotice>& items) {
  const TimelineState& t = state.timeline;
  // The room just opened (no page of it shown yet), a page left to be read again, a stretch of
  // history or a thread open: only the page read knows what the list should hold.
  if (state.loops.page_room != room_id || state.loops.page_read_due || t.history_window || t.thread_pane.thread_root) return std::nullopt;
  if (!t.messages || t.messages->empty()) return std::nullopt;
  return live_news_event_ids(items, room_id);
}

void apply_sync_refresh(RootUpdate& update, SyncRound round, bool window_active) {
  RootState& state = update.state;
  if (!same_session(state, round.session)) return;
  update.cause = RenderCause::SyncRefresh;
  // Changed rooms alone go into their places in the list shown; anything else is a whole list.
  const bool patch = round.changed_rooms_only && room_patch_applies(state, round.shared_rooms);
  if (round.changed_rooms_only && !patch) {
    // Not the list these rooms were read against any more: nothing of the round is applied, and
    // its notices wait for the next pass, which reads the list whole.
    state.loops.carried_items.insert(state.loops.carried_items.begin(), std::make_move_iterator(round.notices.begin()),
                                     std::make_move_iterator(round.notices.end()));
    state.loops.room_change = {};
    return;
  }
  const std::optional<std::string> selected_before = state.selected_room_id;
  const std::optional<std::string> visible = visible_room(state, window_active);
  // A receipt or a room's tags bring no event: its row changes, its messages do not.
  for (const SessionNotice& notice : round.notices)
    if (!notice.room_id.empty() && !is_row_change(notice)) state.loops.rooms_with_new_events.insert(notice.room_id);

  const bool sync_healthy = !state.loops.connection_status;
  const bool notify = round.healthy_at_start && state.loops.healthy_at_last_refresh && sync_healthy;
  SharedRoomList rooms = round.shared_rooms.empty() && !patch ? share_rooms(std::move(round.rooms)) : std::move(round.shared_rooms);
  std::vector<NotificationCandidate> candidates;
  NotificationKinds kinds;
  // The candidates decide the cue as well as the desktop notifications.
  const bool sounds_on = state.settings.sound_switches.messages || state.settings.sound_switches.invites;
  if (patch && notify && (state.settings.desktop_notifications || sounds_on)) {
    candidates = notification_candidates(state.rooms, rooms, round.notices, session_user(round.session), visible, &state.room_index,
                                         nullptr, &kinds);
  } else if (notify && (state.settings.desktop_notifications || sounds_on)) {
    const SessionLoopsState& loops = state.loops;
    // The objects the shown list was merged from, while they are the shown list's.
    const bool sources_valid = loops.room_sources_generation == state.room_list_generation &&
                               loops.room_sources.size() == state.rooms.size();
    candidates = notification_candidates(state.rooms, rooms, round.notices, session_user(round.session), visible, &state.room_index,
                               sources_valid ? &loops.room_sources : nullptr, &kinds);
  }
  if (!state.settings.desktop_notifications) candidates.clear();

  std::set<std::string> new_activity;
  for (const SessionNotice& notice : round.notices)
    if (!notice.room_id.empty() && !is_row_change(notice)) new_activity.insert(notice.room_id);
  // The store's own list: a saved permission override it shows needs keeping no longer.
  room_settings::forget_seen_event_levels(state.room_settings.saved_event_levels, [&](const std::string& id) -> const RoomSummary* {
    for (const auto& room : rooms)
      if (room && room->id == id) return room.get();
    // A room the changed rooms leave out is as the list shows it.
    return patch ? state.room_by_id(id) : nullptr;
  });
  apply_marks(state, rooms, new_activity);
  if (std::any_of(round.notices.begin(), round.notices.end(), [](const SessionNotice& n) { return is_row_change(n); })) {
    std::vector<SessionNotice> events;
    for (const SessionNotice& n : round.notices)
      if (!is_row_change(n)) events.push_back(n);
    search::queue_search_update(update, events);
  } else {
    search::queue_search_update(update, round.notices);
  }
  bool rooms_changed = false;
  if (patch) {
    rooms_changed = merge_room_patch(state, rooms);
  } else {
    rooms_changed = merge_shared_room_list(state, std::move(rooms));
  }
  room_settings::keep_saved_event_levels(state.room_settings.saved_event_levels, state.rooms);
  state.loops.healthy_at_last_refresh = sync_healthy;
  // The push after this step may rebuild only what the merge changed.
  state.loops.room_change.known = true;

  const auto now = std::chrono::steady_clock::now();
  if (const std::optional<bool> cue = notification_cue_to_play(kinds, state.settings.sound_switches, state.loops.last_sound_cue, now)) {
    state.loops.last_sound_cue = now;
    on_root(update, [invitation = *cue](Tovren& root) { play_notification_cue(root, invitation); });
  }
  if (!candidates.empty()) {
    NotificationTargetSender sender = state.notification_action_sender;
    // Each notification names the account that raised it: opened after a switch, it is not read
    // as one of the other account's rooms.
    std::string account = state.session ? port::session_account_id(state.session) : std::string();
    on_root(update, [candidates = std::move(candidates), sender, account = std::move(account)](Tovren&) {
      for (const NotificationCandidate& c : candidates)
        show_desktop_notification(c.title, c.body, NotificationTarget{account, c.room_id, c.thread_root}, sender);
    });
  }

  keep_selection(state);
  if (state.selected_room_id != selected_before) state.loops.room_change.known = false;
  // Every room of the scope is gone (left from another device): the last one's rows go with it.
  if (selected_before && !state.selected_room_id) timeline::clear_timeline(state);

  bool messages_changed = false;
  if (round.page)
    messages_changed = timeline::show_live_page(
        update, {std::move(*round.page), std::move(round.page_reactions), round.page_prepared, std::move(round.live_merge),
                 std::move(round.page_changes), std::move(round.merged_page)},
        selected_before);
  else if (round.news)
    messages_changed = timeline::show_live_news(update, std::move(*round.news), selected_before);

  // Threads: the open thread takes in what arrived for its room.
  threads::reload_open_thread_after_sync(update, new_activity);

  if (profile_settings().enabled)
    write_profile_line(render_cause_line(RenderCause::SyncRefresh, rooms_changed, messages_changed, round.notices.size()));
  notifications::mark_room_read_at_bottom(update);
}

void play_notification_cue(Tovren& root, bool invitation) {
  // The engine for sounds opens on a thread of its own; its failure comes back to the window.
  QPointer<Tovren> window(&root);
  root.call_controller().play_notification_cue(invitation, [window](std::string why) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), [window, why = std::move(why)] {
      if (!window) return;
      window->update([&](RootUpdate& u) { u.state.voice_settings.media_error = notification_sound_failure_prefix + why; });
    }, Qt::QueuedConnection);
  });
}

std::vector<SessionNotice> take_pass_items(RootState& state, std::vector<SessionNotice> taken) {
  std::vector<SessionNotice> items = std::exchange(state.loops.carried_items, {});
  items.insert(items.end(), std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
  return items;
}

void apply_room_list_failure(RootUpdate& update, const SessionHandle& session, const std::string& error,
                             std::vector<SessionNotice> items) {
  if (!same_session(update.state, session)) return;
  update.state.status_text = "Room refresh failed: " + error;
  std::vector<SessionNotice>& carried = update.state.loops.carried_items;
  carried.insert(carried.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
}

bool room_list_unchanged(const RootState& state, const SharedRoomList& rooms) {
  const SessionLoopsState& loops = state.loops;
  if (loops.room_sources_generation != state.room_list_generation || loops.room_sources.size() != state.rooms.size() ||
      rooms.size() != loops.room_sources.size())
    return false;
  const notifications::LocalRoomMarks& marks = state.notifications.marks;
  for (std::size_t i = 0; i < rooms.size(); ++i) {
    if (rooms[i] != loops.room_sources[i]) return false;
    if (marks.read.contains(rooms[i]->id) || marks.modes.contains(rooms[i]->id)) return false;
  }
  return true;
}

void apply_voice_membership_refresh(RootUpdate& update, const SessionHandle& session, std::vector<RoomSummary> rooms) {
  RootState& state = update.state;
  if (!same_session(state, session) || !merge_room_list(state, std::move(rooms))) return;
  room_settings::keep_saved_event_levels(state.room_settings.saved_event_levels, state.rooms);
  update.cause = RenderCause::VoiceMembershipRefresh;
  if (profile_settings().enabled) write_profile_line(render_cause_line(RenderCause::VoiceMembershipRefresh));
  keep_selection(state);
}

void apply_voice_membership_refresh(RootUpdate& update, const SessionHandle& session, SharedRoomList rooms) {
  RootState& state = update.state;
  if (!same_session(state, session)) return;
  // As replace_room_list would: the local marks apply (no new activity in this round).
  apply_marks(state, rooms, {});
  if (!merge_shared_room_list(state, std::move(rooms))) {
    state.loops.room_change.known = true;  // nothing changed: nothing to rebuild
    return;
  }
  room_settings::keep_saved_event_levels(state.room_settings.saved_event_levels, state.rooms);
  update.cause = RenderCause::VoiceMembershipRefresh;
  if (profile_settings().enabled) write_profile_line(render_cause_line(RenderCause::VoiceMembershipRefresh));
  const std::optional<std::string> selected_before = state.selected_room_id;
  keep_selection(state);
  state.loops.room_change.known = state.selected_room_id == selected_before;
}

bool typing_changed(const RootState& state, const std::string& room_id, const std::vector<std::string>& users) {
  return state.typing.typing_members_room != room_id ||
         state.typing.typing_members != std::set<std::string>(users.begin(), users.end());
}

void apply_typing_refresh(RootUpdate& update, const SessionHandle& session, const std::string& room_id,
                          const std::vector<std::string>& users) {
  RootState& state = update.state;
  if (!same_session(state, session) || state.selected_room_id.value_or(std::string()) != room_id) return;
  state.typing.typing_members_room = room_id;
  state.typing.typing_members = std::set<std::string>(users.begin(), users.end());
}

void apply_presence_updates(RootUpdate& update, const SessionHandle& session, const std::vector<PresenceNotice>& changes) {
  RootState& state = update.state;
  if (!same_session(state, session)) return;
  for (const PresenceNotice& change : changes) {
    if (change.user_id == state.own_user_id) state.own_presence = change.presence;
    for (RoomSummary& room : state.rooms)
      for (MemberSummary& member : room.members)
        if (member.user_id == change.user_id) member.presence = change.presence;
  }
}

void apply_verification_request(RootUpdate& update, const SessionHandle& session, const std::string& sender,
                                const std::string& request_id) {
  verification::apply_incoming_verification_request(update, session, sender, request_id);
}

}  // namespace tovren::ui
