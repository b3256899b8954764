/*
 * Turns the root's search state into the snapshot the search panel draws, and works out which
 * rooms a chosen scope covers. Building a snapshot only reads the root: scope, results, filter
 * chips, status and empty texts are each derived from it anew. A result's text passes through the
 * same message rendering as a conversation row, with markers carrying the matched ranges through
 * it. Rendered snippets stay in a static cache between calls; it has no lock, so snapshots have to
 * be built on one thread.
 */
#include "ui/search/search_builder.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <iterator>
#include <map>
#include <unordered_map>

#include "ui/avatar/generated_avatar.h"
#include "ui/app/room_rules.h"
#include "ui/labels/member_names.h"
#include "ui/labels/short_labels.h"
#include "ui/lists/list_filters.h"
#include "ui/rich_text/message_text.h"
#include "ui/session_port/formatting.h"

namespace tovren::ui::search {

namespace {

// Counts the chosen entries, not the rooms they lead to: two spaces read "In: 2 selected
// locations" however many rooms they hold. A single entry that is not among the listed rooms shows
// its raw id.
std::string scope_label(const RootState& state, const std::vector<std::string>& entries) {
  if (entries.empty()) return "In: All channels";
  if (entries.size() > 1) return "In: " + std::to_string(entries.size()) + " selected locations";
  const RoomSummary* room = state.room_by_id(entries.front());
  if (!room) return "In: " + entries.front();
  const char* prefix = room->kind == RoomKind::Direct ? "@" : room->kind == RoomKind::Space ? "Space: " : "#";
  return "In: " + std::string(prefix) + room_display_name(state, *room);
}

// The sender's picture as the room's member list holds it, when it is loaded; nothing is fetched.
AvatarHandle sender_picture(const RootState& state, const std::string& room_id, const std::string& sender) {
  const RoomSummary* room = state.room_by_id(room_id);
  if (!room) return {};
  for (const MemberSummary& m : room->members)
    if (m.user_id == sender) return loaded_image(state, m.avatar_url);
  return {};
}

// Decides whether the current-channel scope can be offered: a selected space or invite does not
// count as a conversation.
bool conversation_selected(const RootState& state) {
  const RoomSummary* room = state.selected_room();
  return room && room->kind != RoomKind::Space && room->kind != RoomKind::Invite;
}

// Compares ids literally: a room that is covered only through a chosen space is not itself chosen.
bool chosen_entry(const std::vector<std::string>& entries, const std::string& id) {
  return std::find(entries.begin(), entries.end(), id) != entries.end();
}

// The title tells the state and the accessible label tells what activating the option does: a
// chosen room "ops" gives "Room: ops (selected)" and "Remove ops".
SearchScopeOption scope_option(const RootState& state, const RoomSummary& room, const std::vector<std::string>& entries) {
  SearchScopeOption o;
  o.element_id = "search-location-" + room.id;
  o.room_id = room.id;
  o.chosen = chosen_entry(entries, room.id);
  const std::string name = room_display_name(state, room);
  const char* kind = room.kind == RoomKind::Direct ? "DM" : room.kind == RoomKind::Space ? "Space" : "Room";
  o.title = std::string(kind) + ": " + name + (o.chosen ? " (selected)" : "");
  o.accessible_label = (o.chosen ? "Remove " : "Add ") + name;
  return o;
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  // Text of nothing but whitespace ends here, so the search from the back below always finds a
  // character. For "  a b " first is 2 and the last is 4, which gives the 3 characters "a b".
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Private-use characters that mark where a match begins and ends while the snippet is rendered;
// the text as sent never holds them (they are taken out of it first).
constexpr std::string_view match_open = "\uE000";
// Each marker is three bytes long in UTF-8, which is why the scans below compare and skip three
// bytes at a time. A marker of another length would need those steps changed too.
constexpr std::string_view match_close = "\uE001";

// Copies the text without any marker in it. Going byte by byte is enough, since the first byte of
// a marker cannot occur in the middle of another UTF-8 character, and near the end the shortened
// piece simply compares unequal.
void append_unmarked(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (text.substr(i, 3) == match_open || text.substr(i, 3) == match_close) {
      i += 3;
      continue;
    }
    out += text[i++];
  }
}

// The body as its row takes it: a message that came with a formatted body shows the formatted form
// of its text (the Markdown the composer renders, then sanitised and prepared as a received
// formatted body is, links and pills included); a plain one shows its text as it is, links marked.
ChatMessage shown_as_row(std::string_view text, bool formatted) {
  ChatMessage message;
  message.body = std::string(text);
  if (formatted) message.formatted_body = port::local_formatted_body(text);
  return message;
}

// The snippet drawn as the conversation's rows draw a message body (shown_as_row), with each
// matched range on the highlight. The highlight covers text only: it is closed before each tag
// inside a match and opened again after it, so it never changes how the tags nest, and a match
// inside a link's address highlights nothing of the tag.
std::string snippet_html(const ::tovren::search::ResultSnippet& snippet, bool formatted, bool high_contrast,
                         const std::string& own_user_id) {
  // The markers go in before the text is rendered, so the ranges never have to be mapped through
  // Markdown and HTML. Ranges are byte offsets into the snippet and must be ascending and must not
  // overlap, because each one starts from the end of the last. For "say hello" with the range 4 to
  // 9, this gives "say ", the opening marker, "hello", the closing marker.
  std::string marked;
  std::size_t at = 0;
  for (const auto& range : snippet.ranges) {
    append_unmarked(marked, std::string_view(snippet.text).substr(at, range.start - at));
    marked += match_open;
    append_unmarked(marked, std::string_view(snippet.text).substr(range.start, range.end - range.start));
    marked += match_close;
    at = range.end;
  }
  append_unmarked(marked, std::string_view(snippet.text).substr(at));
  const MessageBody body = message_body(shown_as_row(marked, formatted), true, {});
  const std::string html = rich_text_html(body.html, own_user_id.empty() ? std::nullopt : std::optional(own_user_id));

  const std::string highlight =
      std::string("<span style=\"background-color:#57C7A1;color:") + (high_contrast ? "#000000" : "#111214") + "\">";
  std::string out;
  out.reserve(html.size() + 64);
  // Whether the output has a highlight span open at this point. Every span written below follows a
  // change of this flag or a tag that interrupts it, so openings and closings stay paired.
  bool inside = false;
  for (std::size_t i = 0; i < html.size();) {
    const std::string_view rest = std::string_view(html).substr(i);
    if (rest.starts_with(match_open) || rest.starts_with(match_close)) {
      const bool opens = rest.starts_with(match_open);
      // A marker that repeats the current state writes nothing; otherwise two openings in a row
      // would leave a span unclosed.
      if (opens != inside) out += opens ? highlight : std::string("</span>");
      inside = opens;
      i += 3;
      continue;
    }
    if (html[i] != '<') {
      out += html[i++];
      continue;
    }
    // A tag is taken whole up to its closing bracket; without one, the rest of the text counts as
    // the tag.
    std::size_t end = html.find('>', i);
    end = end == std::string::npos ? html.size() : end + 1;
    const std::string_view tag = std::string_view(html).substr(i, end - i);
    const bool was = inside;
    // Markers can land inside a tag, such as in a link's address. They are removed from it, but
    // the last one found decides whether the text after the tag is highlighted, so a match that
    // begins in the address and ends in the text still shows its visible part.
    for (std::size_t m = 0; m + 3 <= tag.size(); ++m) {
      if (tag.substr(m, 3) == match_open) inside = true;
      else if (tag.substr(m, 3) == match_close) inside = false;
    }
    // Closing depends on the state before the tag and reopening on the state after it. A bold tag
    // in the middle of a match therefore comes out as the closing span, the bold tag, then a new
    // highlight span.
    if (was) out += "</span>";
    append_unmarked(out, tag);
    if (inside) out += highlight;
    i = end;
  }
  if (inside) out += "</span>";
  return out;
}

// The panel's snapshot is built with every push of the window: each snippet is rendered once, and
// at most `kept` of them are kept (the listed results are a page or a few).
std::string cached_snippet_html(const ::tovren::search::ResultSnippet& snippet, bool formatted, bool high_contrast,
                                const std::string& own_user_id) {
  constexpr std::size_t kept = 1024;
  static std::unordered_map<std::string, std::string> made;
  // The key holds everything that changes the rendered result: contrast, formatting, the user's
  // own id, the ranges and the text. An input added to the rendering must be added here as well,
  // or an old result would be returned for it. A plain snippet "say hello" matched at 4 to 9 in
  // normal contrast has the key "00", the own id, a line break, "4-9,", a line break and the text.
  std::string key = std::string(high_contrast ? "1" : "0") + (formatted ? "1" : "0") + own_user_id + '\n';
  for (const auto& range : snippet.ranges) key += std::to_string(range.start) + "-" + std::to_string(range.end) + ",";
  key += '\n';
  key += snippet.text;
  if (auto found = made.find(key); found != made.end()) return found->second;
  // A full cache is emptied as a whole instead of dropping single entries; the snippets still
  // listed are rendered once more. Callers get copies, so clearing leaves them nothing dangling.
  if (made.size() >= kept) made.clear();
  return made.emplace(std::move(key), snippet_html(snippet, formatted, high_contrast, own_user_id)).first->second;
}

}  // namespace

// Both bounds are inclusive, and a time outside them gives an empty text. The C locale and UTC
// keep the result the same on every machine: 0 becomes "1970-01-01 00:00 UTC".
std::string search_time_text(std::int64_t timestamp_ms) {
  constexpr std::int64_t latest = 253402300799999;  // the end of year 9999
  constexpr std::int64_t earliest = -62135596800000;
  if (timestamp_ms > latest || timestamp_ms < earliest) return {};
  const QDateTime time = QDateTime::fromMSecsSinceEpoch(timestamp_ms, QTimeZone::utc());
  if (!time.isValid()) return {};
  return QLocale::c().toString(time, QStringLiteral("yyyy-MM-dd HH:mm")).toStdString() + " UTC";
}

// No entries means every listed room except spaces and invites. Entries that lead to no such room
// give an empty set instead, so callers can tell "nothing covered" from "everything".
std::set<std::string> resolve_search_scope(const RootState& state, const std::vector<std::string>& entries) {
  std::set<std::string> all;
  std::map<std::string, std::vector<std::string>> children;
  for (const RoomSummary& room : state.rooms) {
    if (room.kind == RoomKind::Space) children[room.id] = room.children;
    else if (room.kind != RoomKind::Invite) all.insert(room.id);
  }
  // Adds to the children taken from the room list, so it has to run after the loop above, which
  // assigns them and would overwrite these. A room named by both sources is harmless, since the
  // walk visits an id once.
  for (const auto& [space, rooms] : state.space_hierarchies)
    for (const SpaceRoomSummary& r : rooms) children[space].push_back(r.room_id);
  if (entries.empty()) return all;
  // Walks down from the entries with a stack of its own, so nested spaces are followed to any
  // depth and spaces that contain each other still come to an end.
  std::vector<std::string> stack = entries;
  std::set<std::string> visited;
  while (!stack.empty()) {
    std::string id = std::move(stack.back());
    stack.pop_back();
    if (!visited.insert(id).second) continue;  // a space reached twice is expanded once
    if (auto found = children.find(id); found != children.end()) stack.insert(stack.end(), found->second.begin(), found->second.end());
  }
  std::set<std::string> out;
  // The visited ids also include the spaces themselves and rooms that are not listed; the
  // intersection leaves only searchable ones. A space with children A and B, of which only A is
  // listed, yields just A. Both sides are ordered sets, as the algorithm requires.
  std::set_intersection(all.begin(), all.end(), visited.begin(), visited.end(), std::inserter(out, out.end()));
  return out;
}

// The returned pointers refer to the elements of state.rooms and hold only until that list
// changes.
std::vector<const RoomSummary*> collect_scope_candidates(const RootState& state, const std::string& filter,
                                                         const std::vector<std::string>& scope_entries) {
  struct Candidate {
    const RoomSummary* room;
    bool chosen;
    std::string name;
  };
  const std::string wanted = unicode_lower(filter);
  std::vector<Candidate> found;
  for (const RoomSummary& room : state.rooms) {
    if (room.kind == RoomKind::Invite) continue;
    const std::string name = room_display_name(state, room);
    if (!room_matches_scope_query(room, name, wanted)) continue;
    found.push_back({&room, chosen_entry(scope_entries, room.id), unicode_lower(name)});
  }
  // Chosen entries come first, then spaces, then lowercased names, and equal ones keep the order
  // of the room list. With the room "zed" chosen, the space "Work" and the room "alpha" sort as
  // zed, Work, alpha.
  std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
    if (a.chosen != b.chosen) return a.chosen;
    const bool a_space = a.room->kind == RoomKind::Space, b_space = b.room->kind == RoomKind::Space;
    if (a_space != b_space) return a_space;
    return a.name < b.name;
  });
  std::vector<const RoomSummary*> out;
  for (const Candidate& c : found) out.push_back(c.room);
  return out;
}

SearchPanelSnapshot build_search_panel_snapshot(const RootState& state) {
  const SearchPanelState& panel = state.search_panel;
  SearchPanelSnapshot s;
  // Outside the conversation view the panel reports itself closed while its own state stays as it
  // is, so it shows again on return.
  s.open = panel.open && state.main_view == MainView::Conversation;
  s.width = panel.width;
  s.full_view = panel.full_view;
  s.result_opened = panel.result_opened;
  s.query = panel.query;
  s.scroll_to_top = panel.scroll_to_top;
  s.scope_label = scope_label(state, panel.scope_entries);
  s.scope_menu_open = panel.open_menu == SearchMenu::Scope;
  s.current_channel_enabled = conversation_selected(state);
  s.scope_picker_open = panel.open_menu == SearchMenu::ChooseChannels;
  s.scope_filter = panel.scope_filter;
  // Filtering and sorting all rooms is done only while the picker is open, because this snapshot
  // is rebuilt with each push.
  if (s.scope_picker_open)
    for (const RoomSummary* room : collect_scope_candidates(state, panel.scope_filter, panel.scope_entries))
      s.scope_options.push_back(scope_option(state, *room, panel.scope_entries));
  s.notice = panel.notice.value_or("");
  s.opening = panel.opening_result;
  const auto& results = panel.outcome.results;
  for (std::size_t i = 0; i < results.size(); ++i) {
    const ::tovren::search::MessageSearchResult& hit = results[i];
    SearchResultRow row;
    row.element_id = "search-hit-" + hit.room_id + "-" + hit.event_id;
    row.sender = hit.sender;
    row.sender_name = drawn_name(hit.sender_name);
    row.initial = hit.sender_name.empty() ? "?" : avatar::name_initial(hit.sender_name);
    row.avatar = sender_picture(state, hit.room_id, hit.sender);
    // The timestamp is unsigned, so it is checked before the cast: a value too large for the
    // signed type gives an empty text instead of turning negative.
    row.time_text = hit.timestamp > static_cast<std::uint64_t>(INT64_MAX) ? std::string()
                                                                          : search_time_text(static_cast<std::int64_t>(hit.timestamp));
    row.room_name = hit.room_name;
    const ::tovren::search::ResultSnippet snippet = ::tovren::search::build_result_snippet(hit);
    row.snippet = snippet.text;
    // The ranges index the shortened snippet text, not the whole message body.
    for (const auto& range : snippet.ranges) row.matches.push_back(snippet.text.substr(range.start, range.end - range.start));
    row.snippet_html = cached_snippet_html(snippet, hit.formatted, state.settings.appearance.high_contrast, state.own_user_id);
    // Spoken as the row shows it: no Markdown a formatted message's row does not show.
    row.accessible_label = row.sender_name + " in " + row.room_name + ", " + row.time_text + ": " +
                           message_spoken_text(shown_as_row(snippet.text, hit.formatted), {});
    row.selected = i == panel.selected;
    s.rows.push_back(std::move(row));
  }
  s.author = panel.author;
  s.on_or_after = panel.on_or_after;
  s.before = panel.before;
  const std::pair<const char*, const std::string*> filters[] = {{"author", &panel.author}, {"after", &panel.on_or_after}, {"before", &panel.before}};
  const char* labels[] = {"From", "On or after", "Before"};
  // A filter of only whitespace gets no chip, while a shown one keeps its value as typed. The
  // author "ana" gives the chip "author" with the text "From: ana".
  for (int f = 0; f < 3; ++f)
    if (!trimmed(*filters[f].second).empty())
      s.chips.push_back({filters[f].first, std::string(labels[f]) + ": " + *filters[f].second, labels[f]});
  s.filter_menu_open = panel.open_menu == SearchMenu::AddFilter;
  s.author_menu_open = panel.open_menu == SearchMenu::Author;
  s.date_menu_open = panel.open_menu == SearchMenu::Date;
  s.menu_open = panel.open_menu != SearchMenu::None;
  s.sort_menu_open = panel.open_menu == SearchMenu::Sort;
  s.oldest_first = panel.sort_oldest_first;
  s.sort_label = panel.sort_oldest_first ? "Oldest" : "Newest";
  // Several jobs can run at once; the first that applies here is the one named.
  s.status_text = panel.store_job_running    ? "Preparing search…"
                  : panel.older_page_running ? "Loading older messages…"
                  : panel.indexing_running   ? "Updating downloaded history…"
                                             : "Downloaded history only";
  s.job_text = panel.status_text;
  s.storage_notice = panel.storage_notice.value_or("");
  s.store_job_running = panel.store_job_running;
  s.indexing_running = panel.indexing_running;
  s.older_running = panel.older_page_running;
  // Older messages are loaded for one conversation at a time, so the control needs exactly one
  // entry that is listed and is not a space.
  const RoomSummary* single = panel.scope_entries.size() == 1 ? state.room_by_id(panel.scope_entries.front()) : nullptr;
  s.older_shown = single && single->kind != RoomKind::Space;
  const auto cursor = s.older_shown ? panel.history_cursors.find(single->id) : panel.history_cursors.end();
  // A room without an entry has no known end yet and keeps the button enabled; an entry that holds
  // no cursor means its beginning has been reached. The lookup above runs only when older_shown is
  // set, since the room pointer may be null otherwise.
  const bool start_indexed = cursor != panel.history_cursors.end() && !cursor->second;
  s.older_enabled = s.older_shown && !panel.older_page_running && !start_indexed;
  s.stop_shown = panel.indexing_running || panel.older_page_running;
  s.history_menu_open = panel.open_menu == SearchMenu::History;
  const auto& o = panel.outcome;
  s.limit_reached = o.limit_reached;
  s.coverage_text = std::to_string(o.messages_searched) + " downloaded messages in " + std::to_string(o.conversations_searched) +
                    " conversations. " + std::to_string(o.conversations_complete) +
                    " conversations indexed to their available beginning. Gaps may remain in downloaded history.";
  if (o.locked_messages) s.locked_text = std::to_string(o.locked_messages) + " messages need room keys.";
  // Loading an older page does not count as busy, so the result total stays in the toolbar
  // meanwhile.
  const bool busy = panel.searching || panel.store_job_running || panel.indexing_running;
  s.toolbar_text = busy ? "Searching…" : std::to_string(o.total_matches) + (o.total_matches == 1 ? " result" : " results");
  // A notice takes the place of the empty message, and a search still running shows neither result
  // nor emptiness. The texts below are filled in even when this is false.
  s.empty_shown = !busy && results.empty() && !panel.notice;
  if (trimmed(panel.query).empty()) {
    s.empty_title = "Search your conversations";
    s.empty_hint = "Enter a word or phrase to find a message.";
  } else if (panel.scope_entries.empty()) {
    s.empty_title = "No matching messages";
    s.empty_hint = "Try another term or adjust your filters.";
  } else {
    s.empty_title = "No matching messages";
    s.empty_hint = "Try another term or search all conversations.";
    // Widening to all conversations is offered only when a scope is narrowing the search.
    s.broaden_shown = true;
  }
  // Compares the listed rows with the full count: 50 rows of 120 matches show the button, 120 of
  // 120 hide it.
  s.more_shown = results.size() < o.total_matches;
  // At the ceiling of 500 the button searches again with 500.
  s.more_label = "Show more results";
  return s;
}

}  // namespace tovren::ui::search
