// Applying what the session loops bring: the sync status, the refresh round (room list, the open
// room's newest page, the pass's notices and the notifications they raise), a failed room-list
// read, presence changes. Free functions on the update step; tests call them on a plain RootState.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "records/shared_rooms.h"
#include "settings/settings_file.h"
#include "ui/app/root_update.h"
#include "ui/session_port/loops.h"
#include "ui/timeline/live_news_apply.h"
#include "ui/timeline/live_page.h"
#include "ui/timeline/page_changes.h"
#include "ui/draft_ui/pending_rows.h"

namespace tovren::ui {

class Tovren;

// One pass's round, handed to the root in one update.
struct SyncRound {
  SessionHandle session;
  std::vector<RoomSummary> rooms;
  std::vector<SessionNotice> notices;  // the pass's items, oldest first
  bool healthy_at_start = false;       // the live flag taken before the pass's Matrix work
  std::optional<MessagePage> page;     // the selected room's newest page, when read
  // The list as the store read shares it, in place of `rooms` when not empty: rooms handed on as
  // the objects of the previous round are taken as unchanged without comparing them.
  SharedRoomList shared_rooms;
  // `shared_rooms` holds only the rooms that changed since the list was last read, each in the
  // place it has in the list shown (room_patch_applies holds for it); the others stay as shown.
  bool changed_rooms_only = false;
  // The page made ready before the update step, off the UI thread (prepare_sync_page): its
  // repeated events dropped, thread summaries attached and the replies inside a thread left out,
  // and how it follows the list shown then.
  bool page_prepared = false;
  std::optional<timeline::MessageListChanges> page_changes;
  // The open room's own rows when the page was read, and the page merged with them there.
  std::optional<draft_ui::PendingRowsOfPage> pending_rows;
  std::optional<draft_ui::PreparedMerge> merged_page;
  // The page merged onto the shown list, when that list was the room's live timeline, and the
  // page's reactions whose message it lacks.
  timeline::LiveMerge live_merge;
  std::vector<UnattachedReaction> page_reactions;
  // In place of the page: the open room's news read by name, and what was made ready of it.
  std::optional<timeline::LiveNewsUpdate> news;
};

// Makes the round's page ready as the update step takes it, and compares it with `shown` (the open
// conversation's messages when the page was read); safe on any thread while `shown` is not changed.
void prepare_sync_page(SyncRound& round, const std::shared_ptr<const std::vector<ChatMessage>>& shown);
// The same for the round's news.
void prepare_sync_news(SyncRound& round, const std::shared_ptr<const std::vector<ChatMessage>>& shown);

// The event ids of the open room's news, when this pass can read it by name rather than read the
// room's newest page whole: only while the room's live timeline shows the page an earlier pass
// brought and no earlier pass left the page to be read again (see live_news_event_ids for the
// notices that need the page).
std::optional<std::vector<std::string>> live_news_wanted(const RootState& state, const std::string& room_id,
                                                         const std::vector<SessionNotice>& items);

// A desktop notification the refresh raises: title, body and the room it opens.
struct NotificationCandidate {
  std::string title;
  std::string body;
  std::optional<std::string> room_id;
  std::optional<std::string> thread_root;  // a message in a thread opens the thread
  bool operator==(const NotificationCandidate&) const = default;
};

// Which kinds of candidates a round had, before the list was cut to its first three.
struct NotificationKinds {
  bool invitation = false;
  bool message = false;
  bool operator==(const NotificationKinds&) const = default;
};

// The cue a round plays: none, the message cue (false) or the invitation cue (true). An invitation
// lets the invitation switch decide, else a message the message switch; at most one cue per 650 ms.
inline constexpr std::chrono::milliseconds notification_cue_spacing{650};
std::optional<bool> notification_cue_to_play(NotificationKinds kinds, const SoundPreferences& sounds,
                                             std::optional<std::chrono::steady_clock::time_point> last_cue,
                                             std::chrono::steady_clock::time_point now);

inline constexpr std::size_t notification_body_limit = 219;
inline constexpr std::size_t notifications_per_round = 3;

// The sync is healthy and the first list of the session was applied while healthy.
bool refresh_is_live(const RootState& state);
// The selected room's id while no thread is open.
std::optional<std::string> selected_room_for_refresh(const RootState& state);
// The room shown to the user right now, whose activity never notifies.
std::optional<std::string> visible_room(const RootState& state, bool window_active);

// The notifications of a round, in order (invitations first, then messages; three at most and one
// summary for the rest), from the old and the new room list. `old_index` (the old list's room
// positions by id) spares the pass over every room; `old_sources` (the objects the old list was
// merged from, when it still is theirs) spares comparing rooms whose object did not change.
using RoomIndex = std::unordered_map<std::string, std::size_t>;
std::vector<NotificationCandidate> notification_candidates(const std::vector<RoomSummary>& old_rooms,
                                                           const SharedRoomList& new_rooms,
                                                           const std::vector<SessionNotice>& notices,
                                                           const std::optional<std::string>& own_user,
                                                           const std::optional<std::string>& visible,
                                                           const RoomIndex* old_index = nullptr,
                                                           const SharedRoomList* old_sources = nullptr,
                                                           NotificationKinds* kinds = nullptr);

// One sync status from the loop's session; false when the loop should stop (another session).
bool apply_connection_status(RootUpdate& update, const SessionHandle& session, SyncReport report);
// The round: merges rooms and messages, keeps the selection by id, raises the notifications.
void apply_sync_refresh(RootUpdate& update, SyncRound round, bool window_active = true);
// Plays the message (or invitation) cue; a failure to open the engine for sounds shows on the
// Voice & Video page as "Notification sound device: " and the reason.
inline constexpr const char* notification_sound_failure_prefix = "Notification sound device: ";
void play_notification_cue(Tovren& root, bool invitation);
// The pass's items: those a failed read kept, then the ones taken now (taken from the state).
std::vector<SessionNotice> take_pass_items(RootState& state, std::vector<SessionNotice> taken);
// A failed room-list read: shows the error and keeps the pass's items for the next pass.
void apply_room_list_failure(RootUpdate& update, const SessionHandle& session, const std::string& error,
                             std::vector<SessionNotice> items = {});
// Whether a pass with these items reads the rooms they name alone rather than the whole room list:
// not while the list shown came from elsewhere (the start, an account switch), nor when the sync was
// not healthy at the pass's start, a limited sync's gap was filled, the account's own settings
// changed (`account_changed`) or the whole list is due again (`list_due`).
bool pass_reads_changed_rooms(const RootState& state, const std::vector<SessionNotice>& items, bool live, bool list_due,
                              bool account_changed);
// True when the changed rooms alone can be applied to the list shown: it was merged from the
// store's last read and holds each of the rooms.
bool room_patch_applies(const RootState& state, const SharedRoomList& changed);
// True when installing `rooms` would change nothing: every room is the object the list was last
// merged from, and no local mark applies to any of them. The refresh loop then skips its update.
bool room_list_unchanged(const RootState& state, const SharedRoomList& rooms);
// A fresh list without activity: installed with the selection kept.
void apply_voice_membership_refresh(RootUpdate& update, const SessionHandle& session, std::vector<RoomSummary> rooms);
void apply_voice_membership_refresh(RootUpdate& update, const SessionHandle& session, SharedRoomList rooms);
// The selected room's typing users; false (and nothing changed) when they are the ones shown.
bool typing_changed(const RootState& state, const std::string& room_id, const std::vector<std::string>& users);
void apply_typing_refresh(RootUpdate& update, const SessionHandle& session, const std::string& room_id,
                          const std::vector<std::string>& users);
void apply_presence_updates(RootUpdate& update, const SessionHandle& session, const std::vector<PresenceNotice>& changes);
// The first incoming request of the pass, from another person or another of the user's devices.
void apply_verification_request(RootUpdate& update, const SessionHandle& session, const std::string& sender,
                                 const std::string& request_id);

}  // namespace tovren::ui
