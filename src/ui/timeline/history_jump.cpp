/*
 * Moves the open conversation between its live end and a history window, which shows messages from
 * further back in its place. A jump looks among the loaded rows first and otherwise starts a task
 * whose result replaces the rows; further pages then extend them at either end. Tasks get copies
 * of what they need and touch the state only in their completion step. Jumps and newer pages note
 * in the timeline state what they wait for before they start, and a result that no longer matches
 * that note is dropped.
 */
#include "ui/timeline/history_jump.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <unordered_set>

#include "ui/notifications/notifications_handlers.h"
#include "ui/app/root_update.h"
#include "ui/timeline/message_actions.h"
#include "ui/timeline/message_page_merge.h"
#include "ui/timeline/room_switch.h"
#include "ui/app/timeline_rows.h"

namespace tovren::ui::timeline {

namespace {

bool thread_open(const RootState& state) { return state.timeline.thread_pane.thread_root.has_value(); }

// Reactions of a page whose message is not among its rows wait in the open conversation's list.
void keep_unattached(TimelineState& t, std::vector<UnattachedReaction> more) {
  // A reaction already waiting is skipped, so pages that overlap do not queue it twice.
  for (UnattachedReaction& r : more)
    if (std::find(t.unattached_reactions.begin(), t.unattached_reactions.end(), r) == t.unattached_reactions.end())
      t.unattached_reactions.push_back(std::move(r));
}

// Puts the waiting reactions on the messages now loaded.
void attach_waiting(TimelineState& t, std::vector<ChatMessage>& messages) {
  // A reaction leaves the waiting list once its message is found, even if the chip already counts
  // it; the others stay for a later page. Two waiting reactions with the same key on one message
  // end up as one chip with two event ids and two senders.
  std::erase_if(t.unattached_reactions, [&](const UnattachedReaction& r) {
    auto target = std::find_if(messages.begin(), messages.end(), [&](const ChatMessage& m) { return m.event_id == r.target_event_id; });
    if (target == messages.end()) return false;
    auto chip = std::find_if(target->reactions.begin(), target->reactions.end(), [&](const ChatReaction& c) { return c.key == r.key; });
    // insert may move the chips in memory, so the iterator it returns is the one to go on with.
    if (chip == target->reactions.end()) chip = target->reactions.insert(target->reactions.end(), ChatReaction{r.key, {}, {}});
    if (std::find(chip->event_ids.begin(), chip->event_ids.end(), r.event_id) == chip->event_ids.end()) {
      // Both lists grow together, so an event id and its sender share an index.
      chip->event_ids.push_back(r.event_id);
      chip->senders.push_back(r.sender);
    }
    return true;
  });
}

// A context page that failed is asked for again by scrolling on: the status line says so.
Error retry_advice(const Error& error) { return Error(error.full_text() + ". Scroll again to retry."); }

// The id of the loaded message at the older (or newer) end, leaving out rows not yet sent.
std::string end_message_id(const TimelineState& t, bool newer) {
  // Searches from the wanted end inwards past rows still being sent, since the homeserver has no
  // event for them to page from. Empty when nothing is loaded or no row has been sent.
  if (!t.messages) return {};
  const std::vector<ChatMessage>& messages = *t.messages;
  auto sent = [](const ChatMessage& m) { return !m.pending && !m.event_id.empty(); };
  if (newer) {
    auto found = std::find_if(messages.rbegin(), messages.rend(), sent);
    return found == messages.rend() ? std::string() : found->event_id;
  }
  auto found = std::find_if(messages.begin(), messages.end(), sent);
  return found == messages.end() ? std::string() : found->event_id;
}

// The caller must have checked that newer_token is set, as it is dereferenced here. The token goes
// along to the completion step, where apply_newer_page compares it with newer_loading.
void load_newer_context_page(RootUpdate& u, const HistoryWindow& window) {
  RootState& state = u.state;
  const std::string token = *window.newer_token;
  u.start("page_server_history",
          [session = state.session, room_id = window.room_id, token, anchor = end_message_id(state.timeline, true)] {
            return port::page_server_history(session, room_id, anchor, token, true);
          },
          [room_id = window.room_id, token](RootUpdate& next, Result<port::ContextHistoryPage>&& outcome, std::uint64_t) {
            // A placeholder, replaced in both branches below.
            Result<WindowPage> page = std::unexpected(Error{});
            if (outcome) page = WindowPage{std::move(outcome->page), std::move(outcome->next)};
            else page = std::unexpected(retry_advice(outcome.error()));
            apply_newer_page(next, room_id, token, std::move(page));
          });
}

}  // namespace

bool in_history_window(const RootState& state) {
  const auto& window = state.timeline.history_window;
  // A window kept for a room other than the selected one does not count.
  return window && state.selected_room_id == window->room_id;
}

bool highlight_message(RootUpdate& u, const std::string& event_id) {
  TimelineState& t = u.state.timeline;
  if (!t.messages || event_id.empty()) return false;
  const std::vector<ChatMessage>& messages = *t.messages;
  auto found = std::find_if(messages.begin(), messages.end(), [&](const ChatMessage& m) { return m.event_id == event_id; });
  if (found == messages.end()) return false;
  t.highlighted_event_id = event_id;
  // Each highlight takes a new number and its timer carries it. With a highlight at 0 s and
  // another at 1 s, the first timer fires at 3 s, finds a newer number and does nothing; the
  // second clears the mark at 4 s.
  const std::uint64_t number = ++t.highlight_number;
  const TimelineScroll place{static_cast<std::size_t>(found - messages.begin()), 0, false};
  // The number rises with each request, so a second jump to the same row still differs from the
  // first.
  t.scroll_request = {t.scroll_request.number + 1, place};
  t.scroll = place;
  // The list is now placed at the message, so it no longer counts as being at its end.
  u.state.notifications.timeline_at_end = false;
  u.request(effect::StepAfter{highlight_duration, [number](RootUpdate& next) { end_highlight(next, number); }});
  return true;
}

void end_highlight(RootUpdate& u, std::uint64_t number) {
  TimelineState& t = u.state.timeline;
  if (t.highlight_number != number) return;
  t.highlighted_event_id.reset();
}

void jump_to_event(RootUpdate& u, const std::string& event_id) {
  RootState& state = u.state;
  const RoomSummary* room = state.selected_room();
  if (!room || thread_open(state) || event_id.empty()) return;
  // A loaded message needs no session, so this comes before the session check.
  if (highlight_message(u, event_id)) return;
  if (!state.session) return;
  // The raised number makes each fetch unique: asking twice for the same event gives two different
  // records, and only the later result is applied.
  JumpFetch fetch{room->id, event_id, ++state.timeline.jump_number};
  state.timeline.jump_loading = fetch;
  u.start("load_event_window",
          [session = state.session, fetch] { return load_event_window(session, fetch.room_id, fetch.event_id); },
          [fetch](RootUpdate& next, Result<WindowPage>&& outcome, std::uint64_t) { apply_event_window(next, fetch, std::move(outcome)); });
}

void apply_event_window(RootUpdate& u, const JumpFetch& fetch, Result<WindowPage> outcome) {
  RootState& state = u.state;
  TimelineState& t = state.timeline;
  // Also drops the result when nothing is awaited any more, for instance after
  // show_message_context cleared the record.
  if (t.jump_loading != fetch) return;
  // Cleared before the checks below, so that a result for a room the user has left still ends the
  // loading state.
  t.jump_loading.reset();
  if (thread_open(state) || state.selected_room_id != fetch.room_id || !state.selected_room()) return;
  if (!outcome) {
    report_room_status(state, jump_failed_prefix + outcome.error().full_text(), fetch.room_id, StatusTopic::Conversation);
    return;
  }
  // The live timeline is left as the cache keeps it; coming back reads its live end again.
  t.older_page_loading.reset();
  // Waiting reactions belonged to the replaced rows. The page's own are queued and attached before
  // its messages are moved into the timeline.
  t.unattached_reactions.clear();
  keep_unattached(t, std::move(outcome->page.unattached_reactions));
  attach_waiting(t, outcome->page.messages);
  t.replace_messages(std::move(outcome->page.messages));
  t.older_page_token = std::move(outcome->page.older_token);
  t.timeline_notice.reset();
  state.undecryptable_count = outcome->page.event_count;
  t.history_window = HistoryWindow{fetch.room_id, std::move(outcome->newer_token), std::nullopt};
  // Must follow replace_messages, since it searches the timeline's rows. If the page does not hold
  // the event, the window stays open and the status line tells the user.
  if (!highlight_message(u, fetch.event_id))
    report_room_status(state, std::string(jump_failed_prefix) + "it is not in the room’s history", fetch.room_id, StatusTopic::Conversation);
}

std::optional<std::size_t> show_message_context(RootUpdate& u, const std::string& room_id, const std::string& event_id,
                                                port::ContextPage page) {
  RootState& state = u.state;
  TimelineState& t = state.timeline;
  std::vector<ChatMessage>& messages = page.page.messages;
  auto found = std::find_if(messages.begin(), messages.end(), [&](const ChatMessage& m) { return m.event_id == event_id; });
  // Tested before anything is changed, so a caller that gets no index still has the conversation
  // as it was.
  if (found == messages.end() || state.selected_room_id != room_id) return std::nullopt;
  // Taken now, because the messages are moved away below and the iterator must not be used after
  // that.
  const std::size_t index = static_cast<std::size_t>(found - messages.begin());
  // A jump still under way would otherwise replace this window when its result came in.
  t.jump_loading.reset();
  t.older_page_loading.reset();
  t.unattached_reactions.clear();
  keep_unattached(t, std::move(page.page.unattached_reactions));
  attach_waiting(t, messages);
  t.replace_messages(std::move(messages));
  t.older_page_token = std::move(page.older);
  t.timeline_notice.reset();
  // The last value sets from_context, which sends later paging through page_server_history instead
  // of load_window_page.
  t.history_window = HistoryWindow{room_id, std::move(page.newer), std::nullopt, true};
  state.undecryptable_count = page.page.event_count;
  return index;
}

void open_reply_preview(RootUpdate& u, const std::string& row_key) {
  const ChatMessage* message = find_timeline_message(u.state, row_key);
  if (!message || !message->reply_to) return;
  jump_to_event(u, *message->reply_to);
}

void load_newer_messages(RootUpdate& u) {
  RootState& state = u.state;
  if (!in_history_window(state) || thread_open(state) || !state.session) return;
  HistoryWindow& window = *state.timeline.history_window;
  // No token means the window has reached the present. A set newer_loading stops repeated
  // scrolling from asking for the same page twice.
  if (!window.newer_token || window.newer_loading) return;
  window.newer_loading = window.newer_token;
  if (window.from_context) {
    load_newer_context_page(u, window);
    return;
  }
  u.start("load_newer_page",
          [session = state.session, room_id = window.room_id, token = *window.newer_token] {
            return load_window_page(session, room_id, token, true);
          },
          [room_id = window.room_id, token = *window.newer_token](RootUpdate& next, Result<WindowPage>&& outcome, std::uint64_t) {
            apply_newer_page(next, room_id, token, std::move(outcome));
          });
}

void apply_newer_page(RootUpdate& u, const std::string& room_id, const std::string& token, Result<WindowPage> outcome) {
  RootState& state = u.state;
  TimelineState& t = state.timeline;
  // The room and the token must both match, so a page asked for by an earlier window is not added
  // to the one that replaced it.
  if (!t.history_window || t.history_window->room_id != room_id || t.history_window->newer_loading != token) return;
  // Cleared on failure too, while newer_token stays as it was: the next scroll asks for the same
  // page again.
  t.history_window->newer_loading.reset();
  if (thread_open(state) || state.selected_room_id != room_id) return;
  if (!outcome) {
    report_room_status(state, newer_failed_prefix + outcome.error().full_text(), room_id, StatusTopic::Conversation);
    return;
  }
  // After the loaded rows; a row the list holds already takes the page's fresher copy in its place,
  // so the rows on screen stay put.
  std::vector<ChatMessage> merged =
      merge_message_page(t.messages ? *t.messages : std::vector<ChatMessage>(), std::move(outcome->page.messages), true);
  keep_unattached(t, std::move(outcome->page.unattached_reactions));
  // Runs over the merged list, not just the new page, since a reaction from this page may belong
  // to a message loaded earlier.
  attach_waiting(t, merged);
  t.replace_messages(std::move(merged));
  // No token here marks the window as having reached the present; from then on
  // append_live_context_messages can extend a message context.
  t.history_window->newer_token = std::move(outcome->newer_token);
  state.undecryptable_count += outcome->page.event_count;
}

void append_live_context_messages(RootUpdate& u, const std::vector<ChatMessage>& messages) {
  RootState& state = u.state;
  TimelineState& t = state.timeline;
  if (!in_history_window(state) || thread_open(state) || messages.empty()) return;
  HistoryWindow& window = *t.history_window;
  // While newer pages remain or one is loading, live messages would land after a gap, so they are
  // left to paging.
  if (!window.from_context || window.newer_token || window.newer_loading) return;
  if (!t.messages || t.messages->empty()) return;
  const std::string& last = t.messages->back().event_id;
  // The window's last row is the joint. With rows A B C, a refresh of B C D E adds D and E; a
  // refresh of E F does not hold C, so nothing is added and paging starts again.
  auto found = std::find_if(messages.begin(), messages.end(), [&](const ChatMessage& m) { return m.event_id == last; });
  if (found == messages.end()) {
    window.newer_token = std::string();  // from the last row: the context's paging starts there
    return;
  }
  std::unordered_set<std::string> present;
  // Checks against all loaded rows, so a message that already has a row is not added again.
  for (const ChatMessage& m : *t.messages) present.insert(m.event_id);
  std::vector<ChatMessage> after;
  for (auto it = std::next(found); it != messages.end(); ++it)
    if (!present.contains(it->event_id)) after.push_back(*it);
  if (after.empty()) return;
  t.replace_messages(merge_message_page(*t.messages, std::move(after), true));
}

void load_older_window_page(RootUpdate& u, const OlderPageFetch& fetch) {
  RootState& state = u.state;
  // Recorded before the task starts, and the same fetch goes to apply_older_page with the result.
  state.timeline.older_page_loading = fetch;
  report_room_status(state, loading_older_text, fetch.room_id, StatusTopic::Conversation);
  // Call this only with a history window open: it is dereferenced without a check.
  if (state.timeline.history_window->from_context) {
    u.start("page_server_history",
            [session = state.session, fetch, anchor = end_message_id(state.timeline, false)] {
              return port::page_server_history(session, fetch.room_id, anchor, fetch.token, false);
            },
            [fetch](RootUpdate& next, Result<port::ContextHistoryPage>&& outcome, std::uint64_t) {
              Result<RoomPage> page = std::unexpected(Error{});
              if (outcome) {
                page = std::move(outcome->page);
                // The context page hands its next token over separately, so it is put where
                // apply_older_page gets the page's older token.
                page->older_token = std::move(outcome->next);
              } else {
                page = std::unexpected(retry_advice(outcome.error()));
              }
              apply_older_page(next, fetch, false, std::move(page));
            });
    return;
  }
  u.start("load_older_window_page",
          [session = state.session, fetch] { return load_window_page(session, fetch.room_id, fetch.token, false); },
          [fetch](RootUpdate& next, Result<WindowPage>&& outcome, std::uint64_t) {
            Result<RoomPage> page = outcome ? Result<RoomPage>(std::move(outcome->page)) : std::unexpected(outcome.error());
            apply_older_page(next, fetch, false, std::move(page));
          });
}

void return_to_live_timeline(RootUpdate& u) {
  RootState& state = u.state;
  if (!in_history_window(state)) return;
  const std::optional<std::size_t> index = state.selected_index();
  // Comes before the switch, so that the room already counts as having new events when it is
  // opened again, and before the reset, which would take the room id away.
  state.loops.rooms_with_new_events.insert(state.timeline.history_window->room_id);
  if (index) switch_to_room(u, *index);
  // Runs even when the selected room has no index: the window then closes without a switch.
  state.timeline.history_window.reset();
}

void list_pressed(RootUpdate& u, bool at_end, bool first_row_shown) {
  // Comes first, so the read mark is judged on the list as pressed, before any page is asked for.
  // Both loads can follow one press when a short list shows its first row and its end together.
  notifications::mark_room_read_at_bottom(u);
  if (at_end && in_history_window(u.state)) load_newer_messages(u);
  if (first_row_shown && u.state.timeline.older_page_token) load_older_messages(u, false);
}

}  // namespace tovren::ui::timeline
