// The timeline family's slices of the root state, one section each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "drafts/draft_store.h"
#include "records/records.h"
#include "ui/app/state/timeline_records.h"
#include "ui/session_port/loops.h"

// The message pictures' part of the root state: the fetches running for the shown messages.
namespace tovren::ui {

struct MessageImagesState {
  const void* session = nullptr;            // the session the running fetches belong to
  std::unordered_set<std::string> running;  // event ids
};

}  // namespace tovren::ui

// The timeline's slice of the root state: the open room's messages, rows not yet sent, the thread
// pane, where the emoji picker inserts and the composer's drafts.
namespace tovren::ui {

// Where the list stands: its top row and how far that row is scrolled off, in logical pixels
// (negative while the list's header shows above the first row), or at its newest row.
struct TimelineScroll {
  std::size_t first_row = 0;
  float offset = 0;
  bool at_newest = true;
  bool operator==(const TimelineScroll&) const = default;
};

// What the list is asked to do with its position at the next draw; each request has its own
// number, so asking for the same place twice moves the list twice.
struct TimelineScrollRequest {
  std::uint64_t number = 0;
  TimelineScroll place;
  bool operator==(const TimelineScrollRequest&) const = default;
};

// The thread pane: the open thread and, while a composer action of the pane runs with the pane's
// draft in the main composer's place, the action marker. Each new pane state has a generation of
// its own, so a reply load or a follow request started for an earlier pane is dropped.
struct ThreadPaneState {
  std::optional<std::string> thread_root;
  std::optional<std::string> thread_room_id;
  // Following: 0 not followed, 1 followed, 2 not known yet; the outcome of the last check or change.
  std::optional<std::string> follow_notice;
  std::uint8_t follow_state = 2;
  bool follow_busy = false;
  std::uint64_t pane_generation = 0;
  std::optional<std::string> action_marker;
  std::optional<std::string> load_error;
  std::optional<std::string> highlighted_event_id;
  std::optional<std::string> older_token;
  std::optional<ReplyTarget> reply_target;
  std::optional<EmojiPickerTarget> emoji_picker_target;
  std::vector<ChatMessage> messages;
  std::uint64_t undecryptable_count = 0;
  bool loading = false;
};
ThreadPaneState new_thread_pane_state();

// The composer's drafts by room id, each its text and reply target (an empty draft is not kept;
// attachments live in the store alone), and the room whose draft the composer shows; the account's
// drafts store once the session's load has opened it, and the text of the last failure to load or
// save it.
struct ComposerDrafts {
  std::map<std::string, ComposerDraft> by_room;
  std::optional<std::string> conversation;
  std::shared_ptr<DraftStore> store;
  std::optional<std::string> error;
};

// A conversation's messages, oldest first, shared by the timeline shown and the copies kept of it:
// opening a remembered conversation hands its list over without copying thousands of messages. A
// change makes a list of its own first, so a holder of the old one never sees it move.
class SharedMessages {
 public:
  SharedMessages() = default;
  SharedMessages(std::vector<ChatMessage> messages)
      : list_(std::make_shared<const std::vector<ChatMessage>>(std::move(messages))) {}
  SharedMessages(std::initializer_list<ChatMessage> messages) : SharedMessages(std::vector<ChatMessage>(messages)) {}
  SharedMessages(std::shared_ptr<const std::vector<ChatMessage>> list) : list_(std::move(list)) {}

  // The list to hand on (never null).
  std::shared_ptr<const std::vector<ChatMessage>> shared() const {
    return list_ ? list_ : std::make_shared<const std::vector<ChatMessage>>();
  }
  const std::vector<ChatMessage>& list() const {
    static const std::vector<ChatMessage> none;
    return list_ ? *list_ : none;
  }
  // The messages to change in place: this holder's own copy from now on.
  std::vector<ChatMessage>& edit() {
    auto own = std::make_shared<std::vector<ChatMessage>>(list());
    std::vector<ChatMessage>& out = *own;
    list_ = std::move(own);
    return out;
  }

  std::vector<ChatMessage>::const_iterator begin() const { return list().begin(); }
  std::vector<ChatMessage>::const_iterator end() const { return list().end(); }
  std::size_t size() const { return list().size(); }
  bool empty() const { return list().empty(); }
  const ChatMessage& front() const { return list().front(); }
  const ChatMessage& back() const { return list().back(); }
  const ChatMessage& operator[](std::size_t i) const { return list()[i]; }

  bool operator==(const SharedMessages& other) const { return list_ == other.list_ || list() == other.list(); }
  bool operator==(const std::vector<ChatMessage>& other) const { return list() == other; }

 private:
  std::shared_ptr<const std::vector<ChatMessage>> list_;
};

// The remembered timeline of a conversation the user left.
struct TimelineCacheEntry {
  SharedMessages messages;
  std::vector<UnattachedReaction> unattached_reactions;
  std::optional<std::string> older_page_token;
  std::optional<std::string> timeline_notice;
  std::uint64_t page_event_count = 0;
  TimelineScroll scroll;
  // What the entry counts against the cache's bound, and when it was last kept or shown.
  std::size_t bytes = 0;
  std::uint64_t last_used = 0;
  bool operator==(const TimelineCacheEntry&) const = default;
};

// The older page being fetched: the conversation and the token it was asked with. Only the
// outcome of that fetch ends it, so a late answer for another room cannot start a second fetch.
struct OlderPageFetch {
  std::string room_id;
  std::string token;
  bool operator==(const OlderPageFetch&) const = default;
};

// A stretch of history away from the live end that the conversation shows after a jump: its room,
// where the next newer page starts (none: the live end is in it) and the newer page being fetched.
// A window opened at a message from a list (a mention, a search hit) pages through the context
// pages of the homeserver; there an empty token means "from the window's end message".
struct HistoryWindow {
  std::string room_id;
  std::optional<std::string> newer_token;
  std::optional<std::string> newer_loading;  // the token of the newer page being fetched
  bool from_context = false;
  bool operator==(const HistoryWindow&) const = default;
};

// The jump being fetched: the message, its room and the request's number (a later jump drops it).
struct JumpFetch {
  std::string room_id;
  std::string event_id;
  std::uint64_t number = 0;
  bool operator==(const JumpFetch&) const = default;
};

// Pending rows: how one row's send stands (its room, the event id the homeserver gave it, the
// error of its failure), and the open room's messages with its rows as the list last got them.
struct SendState {
  std::string room_id;
  std::optional<std::string> event_id;
  std::optional<std::string> error;
  bool operator==(const SendState&) const = default;
};
struct PendingMerge {
  std::shared_ptr<const std::vector<ChatMessage>> source;
  std::string room_id;
  std::vector<ChatMessage> rows;
  std::shared_ptr<const std::vector<ChatMessage>> merged;
  // How `merged` follows the merged list before it, when a refresh's page brought it.
  std::shared_ptr<const timeline::MessageListChanges> changes;
  // How the room's messages follow `merged` once the echo of every row came in a refresh.
  std::shared_ptr<const timeline::MessageListChanges> echoed;
};

// Pending rows: what is known of the open room's rows' echoes in a messages list, so a list that
// follows it by a refresh's page is looked at only where its page brought something new. A row
// listed under the event id its send had when it was looked for has no echo in `list` (or has
// one, when `echoed`).
struct EchoWatch {
  struct Row {
    std::optional<std::string> accepted_event_id;
    bool echoed = false;
  };
  std::string room_id;
  std::weak_ptr<const std::vector<ChatMessage>> list;
  std::map<std::string, Row> rows;  // by transaction id
};

struct TimelineState {
  // The selected room's loaded messages, oldest first; replaced whole, so the snapshot shares them.
  std::shared_ptr<const std::vector<ChatMessage>> messages = std::make_shared<std::vector<ChatMessage>>();
  ThreadPaneState thread_pane = new_thread_pane_state();
  std::map<std::string, std::vector<ChatMessage>> pending_rows;  // by room id
  // The composer draft's thread: set from the thread pane's action marker on every push.
  std::optional<std::string> composer_thread_root;
  std::optional<EmojiPickerTarget> emoji_picker_target;  // where the open emoji picker inserts
  std::string emoji_search;  // the pickers' search field (one for both), as typed
  // Emoji: the picker's category tab (none: the recent emojis); kept while the picker is closed.
  std::optional<std::uint8_t> emoji_category;
  ComposerDrafts drafts;
  // Conversations held whole in memory by room id (the sample workspace's); a room that has one
  // shows it when it opens, instead of waiting for a page from the session.
  std::map<std::string, SharedMessages> local_pages;

  // The open conversation around its messages: where the next older page starts (none: the start
  // of the history is loaded), the older page being fetched, the room whose first page a switch is
  // fetching, the timeline's one-line notice and the reactions still waiting for their message.
  std::optional<std::string> older_page_token;
  std::optional<OlderPageFetch> older_page_loading;
  std::optional<std::string> loading_room_id;
  // The room opened in place of one the user left: its automatic paging leaves the status line to
  // the leave's outcome. Any later switch ends it.
  std::optional<std::string> quiet_fill_room;
  // The open conversation's history has a gap not filled yet (its messages before the newest
  // stretch are still to come): the timeline marks it.
  bool gap_unfilled = false;
  std::optional<std::string> timeline_notice;
  std::vector<UnattachedReaction> unattached_reactions;
  // The list's position as it last reported it, and the position it is asked to take.
  TimelineScroll scroll;
  TimelineScrollRequest scroll_request;
  // Counts the scope switches: the rows of the room a scope switch opens are drawn a frame after
  // the sidebar and header of the scope.
  std::uint64_t scope_switch = 0;
  // The conversations the user left, by room id, within a bound in bytes (timeline_cache_bound.h),
  // and the count of their uses, for the least recently used.
  std::map<std::string, TimelineCacheEntry> timeline_cache;
  std::uint64_t timeline_cache_uses = 0;

  // Retrying the messages this device cannot read: one retry at a time, and the line it leaves
  // under the notice.
  bool key_recovery_running = false;
  std::string key_recovery_text;
  // Message text: the rows whose long body the user expanded ("Show more"), by row key, and the
  // part shown of those shown a part at a time (none: the first).
  std::set<std::string> expanded_rows;
  std::map<std::string, std::size_t> expanded_parts;

  // Timeline view: the stretch of history shown after a jump (none: the live timeline), the jump
  // being fetched, and the message highlighted for a moment (with the highlight's number, so an
  // earlier highlight's timer leaves a later one alone).
  std::optional<HistoryWindow> history_window;
  std::optional<JumpFetch> jump_loading;
  std::uint64_t jump_number = 0;
  std::optional<std::string> highlighted_event_id;
  std::uint64_t highlight_number = 0;

  // Message actions: the row (by its key) whose menu is open, from its bar or the keyboard.
  std::optional<std::string> message_menu_row;
  bool message_menu_in_thread = false;  // the row is the thread pane's
  // Pending rows: each send's state by transaction id, and the merged list kept between pushes
  // (made again only when the messages or the rows change).
  std::map<std::string, SendState> send_states;
  mutable PendingMerge pending_merge;
  mutable EchoWatch echo_watch;

  // How the last refresh's page followed the messages before it (see page_changes.h).
  std::shared_ptr<const timeline::MessageListChanges> message_changes;

  void replace_messages(std::vector<ChatMessage> next) {
    messages = std::make_shared<const std::vector<ChatMessage>>(std::move(next));
  }
  // Shows a kept list as it is (shared, not copied).
  void show_messages(const SharedMessages& kept) { messages = kept.shared(); }
};

}  // namespace tovren::ui
