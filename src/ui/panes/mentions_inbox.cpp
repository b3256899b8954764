/*
 * Shows the mentions inbox, loads its pages, opens an entry in its conversation and routes a
 * notification to the place it names. Page loads and openings share one request counter: each
 * start raises it, and a result carrying an older number is dropped. An opened mention is
 * remembered in `opened` until follow_opened_mention finds the user in another place.
 */
#include "ui/panes/mentions_inbox.h"

#include <algorithm>
#include <utility>

#include "ui/navigation/conversation_navigation.h"
#include "ui/app/room_rules.h"
#include "ui/session_port/accounts.h"
#include "ui/threads/threads_handlers.h"
#include "ui/timeline/history_jump.h"
#include "ui/timeline/room_switch.h"

namespace tovren::ui::panes {

void show_mentions_inbox(RootUpdate& u) {
  RootState& state = u.state;
  if (!state.workspace_shown()) {
    state.main_view = MainView::Home;
    return;
  }
  // This and the stash run while scope and view still name the place being left; after the
  // assignments below they would see the inbox instead.
  navigation::record_navigation_selection(state);
  timeline::stash_current_timeline(state);
  state.scope = {NavigationScope::Kind::Home, {}};
  state.main_view = MainView::Mentions;
  state.sidebar.header_menu_open = false;
  state.sidebar.room_menu_id.reset();
  // Asks for the first page again on each showing; the entries already held stay visible until it
  // arrives.
  load_mentions(u, false);
}

void open_notification_target(RootUpdate& u, const std::string& account_id, const std::optional<std::string>& room_id,
                              const std::optional<std::string>& thread_root) {
  RootState& state = u.state;
  // The identifiers are compared as they are: one account's rooms never open for another.
  if (!state.session || port::session_account_id(state.session) != account_id) {
    // A missing session and a different account both end here, before any room id is looked up.
    show_mentions_inbox(u);
    state.pending_notice = other_account_notification_text;
    state.status_text = other_account_notification_text;
    return;
  }
  if (!room_id) return show_mentions_inbox(u);
  const RoomSummary* room = state.room_by_id(*room_id);
  if (!room) {
    show_mentions_inbox(u);
    state.pending_notice = conversation_gone_text;
    return;
  }
  using Kind = NavigationScope::Kind;
  // Copied because `room` points into state that the navigation below may change.
  const std::string id = room->id;
  switch (room->kind) {
    // Spaces and invites return at once, so a thread root is ignored for them.
    case RoomKind::Space: return navigation::navigate_to_room(u, {Kind::Space, id}, std::nullopt);
    case RoomKind::Invite: return navigation::show_invites(u);
    case RoomKind::Direct: navigation::navigate_to_room(u, {Kind::Direct, {}}, id); break;
    default: {
      // A channel opens in the first space that holds it, else under Home; a voice channel shows
      // its chat and its call stays as it is.
      NavigationScope scope{Kind::Home, {}};
      // List order decides: a channel held by the second and the fourth space opens in the second.
      for (const RoomSummary& space : state.rooms) {
        if (space.kind != RoomKind::Space) continue;
        const NavigationScope candidate{Kind::Space, space.id};
        if (room_in_scope(state, candidate, *room)) {
          scope = candidate;
          break;
        }
      }
      navigation::navigate_to_room(u, std::move(scope), id);
      break;
    }
  }
  // Navigation may not have ended in the room, and the thread pane must not open over another
  // conversation.
  if (!thread_root || state.selected_room_id != id || state.main_view != MainView::Conversation) return;
  // An otherwise empty message carries the thread's root to open_thread_pane.
  ChatMessage reply;
  reply.thread.root = *thread_root;
  threads::open_thread_pane(u, reply);
}

void load_mentions(RootUpdate& u, bool older) {
  RootState& state = u.state;
  MentionsInboxState& inbox = state.panes.mentions;
  // One load at a time: a call made while another is running is dropped, not queued.
  if (inbox.loading || !state.session) return;
  std::optional<std::string> token = older ? inbox.next_token : std::nullopt;
  inbox.loading = true;
  inbox.notice.reset();
  const std::uint64_t request = ++inbox.request;
  u.start("load_mentions", [session = state.session, token] { return port::load_mentions(session, token); },
          [request, older](RootUpdate& next, Result<port::MentionsPage>&& page, std::uint64_t) {
            apply_mentions_page(next, request, older, std::move(page));
          });
}

void apply_mentions_page(RootUpdate& u, std::uint64_t request, bool older, Result<port::MentionsPage> page) {
  MentionsInboxState& inbox = u.state.panes.mentions;
  // Leaves `loading` alone, because by now the flag belongs to whoever raised the number.
  if (inbox.request != request) return;
  inbox.loading = false;
  if (!page) {
    inbox.notice = "Could not load mentions: " + page.error().full_text();
    return;
  }
  // Cleared only after a success, so a failed reload keeps the entries on screen.
  if (!older) inbox.entries.clear();
  for (port::MentionEntry& entry : page->mentions) {
    // Pages can overlap, so an entry is known by room and event id together, and the copy already
    // held wins. Duplicates within one page are caught too, as entries are added one by one.
    const bool shown = std::any_of(inbox.entries.begin(), inbox.entries.end(), [&](const port::MentionEntry& e) {
      return e.room_id == entry.room_id && e.message.event_id == entry.message.event_id;
    });
    if (!shown) inbox.entries.push_back(std::move(entry));
  }
  // Newest first, with equal times kept in their present order: 300, 100 joined by 200, 100 gives
  // 300, 200, then the earlier 100 before the added one.
  std::stable_sort(inbox.entries.begin(), inbox.entries.end(),
                   [](const port::MentionEntry& a, const port::MentionEntry& b) { return a.timestamp_ms > b.timestamp_ms; });
  // An older page that came with a notice keeps its token, so the same page can be asked again.
  if (page->notice && older) {
    inbox.notice = page->notice;
    return;
  }
  inbox.next_token = page->next_token;
  inbox.notice = page->notice;
}

void open_mention(RootUpdate& u, const std::string& room_id, const std::string& event_id) {
  RootState& state = u.state;
  MentionsInboxState& inbox = state.panes.mentions;
  if (!state.session) return;
  auto entry = std::find_if(inbox.entries.begin(), inbox.entries.end(), [&](const port::MentionEntry& e) {
    return e.room_id == room_id && e.message.event_id == event_id;
  });
  if (entry == inbox.entries.end()) return;
  // Raising the number makes a running page load outdated, and its result will then return without
  // clearing `loading`, so the flag is cleared here. If load 4 is running, the opening becomes 5
  // and the answer to 4 is dropped.
  ++inbox.request;
  inbox.loading = false;
  MentionOpen open{inbox.request, room_id, event_id, std::nullopt};
  // A mention in the thread's root message itself opens in the main timeline, with no thread root
  // set.
  if (const auto& root = entry->message.thread.root; root && *root != event_id) open.thread_root = *root;
  u.start("open_mention", [session = state.session, open] { return port::open_message_context(session, open.room_id, open.event_id); },
          [open](RootUpdate& next, Result<port::ContextPage>&& page, std::uint64_t) { apply_opened_mention(next, open, std::move(page)); });
}

void apply_opened_mention(RootUpdate& u, const MentionOpen& open, Result<port::ContextPage> page) {
  RootState& state = u.state;
  MentionsInboxState& inbox = state.panes.mentions;
  // Leaving the inbox or starting another request calls off this opening, so a late answer cannot
  // pull the user away.
  if (state.main_view != MainView::Mentions || inbox.request != open.request) return;
  if (!page) {
    inbox.notice = open_failed_prefix + page.error().full_text();
    return;
  }
  std::vector<ChatMessage>& messages = page->page.messages;
  if (open.thread_root) {
    // A reply in a thread opens among its thread's messages only, and pages no further.
    std::erase_if(messages, [&](const ChatMessage& m) { return m.event_id != *open.thread_root && m.thread.root != open.thread_root; });
    // Counted again after the filter, over the remaining messages that are still of the encrypted
    // type and not redacted.
    page->page.event_count = static_cast<std::uint64_t>(
        std::count_if(messages.begin(), messages.end(), [](const ChatMessage& m) { return m.event_type == "m.room.encrypted" && !m.redacted; }));
    page->older.reset();
    page->newer.reset();
  }
  const RoomSummary* room = state.room_by_id(open.room_id);
  // Checked after the thread filter and before navigating, so an entry that cannot be shown leaves
  // the user in the inbox with a notice.
  const bool held = std::any_of(messages.begin(), messages.end(), [&](const ChatMessage& m) { return m.event_id == open.event_id; });
  if (!held || !room || room->kind == RoomKind::Invite || room->kind == RoomKind::Space) {
    inbox.notice = mention_unavailable_text;
    return;
  }
  navigation::navigate_to_room(u, scope_for_room(state, *room), open.room_id);
  const std::optional<std::size_t> index = timeline::show_message_context(u, open.room_id, open.event_id, std::move(*page));
  if (!index) {
    inbox.notice = mention_unavailable_text;
    return;
  }
  TimelineState& t = state.timeline;
  const TimelineScroll place{*index, 0, false};
  // The number grows with each request, so asking for the same place twice still differs: 7
  // becomes 8 even with an equal index.
  t.scroll_request = {t.scroll_request.number + 1, place};
  t.scroll = place;
  // The view now stands at the mention, and a flag left true would let mark_room_read_at_bottom go
  // on as if the newest end were in sight.
  state.notifications.timeline_at_end = false;
  // Already marked as scrolled, so follow_opened_mention has nothing left to do but notice when
  // the user leaves.
  inbox.opened = OpenedMention{open.room_id, open.event_id, true};
}

void follow_opened_mention(RootState& state) {
  auto& opened = state.panes.mentions.opened;
  if (!opened) return;
  // Any other room or view ends the following, so coming back later does not scroll to the old
  // mention.
  if (state.selected_room_id != opened->room_id || state.main_view != MainView::Conversation) {
    opened.reset();
    return;
  }
  TimelineState& t = state.timeline;
  // Waits without dropping the entry while the room's messages are absent or loading.
  if (opened->scrolled || !t.messages || t.loading_room_id == opened->room_id) return;
  const auto& messages = *t.messages;
  auto found = std::find_if(messages.begin(), messages.end(), [&](const ChatMessage& m) { return m.event_id == opened->event_id; });
  // The entry stays unscrolled when the event is not among the messages, so a later call can still
  // find it.
  if (found == messages.end()) return;
  const TimelineScroll place{static_cast<std::size_t>(found - messages.begin()), 0, false};
  t.scroll_request = {t.scroll_request.number + 1, place};
  t.scroll = place;
  opened->scrolled = true;
}

}  // namespace tovren::ui::panes
