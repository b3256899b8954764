#include "ui/search/search_builder.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>

#include "ui/avatar/generated_avatar.h"
#include "ui/panes/mentions_pane.h"
#include "ui/root/room_rules.h"

namespace tovren::ui::search {

namespace {

std::string scope_label(const RootState& state, const std::vector<std::string>& entries) {
  if (entries.empty()) return "In: All channels";
  if (entries.size() > 1) return "In: " + std::to_string(entries.size()) + " selected locations";
  const RoomSummary* room = state.room_by_id(entries.front());
  if (!room) return "In: " + entries.front();
  const char* prefix = room->kind == RoomKind::Direct ? "@" : room->kind == RoomKind::Space ? "Space: " : "#";
  return "In: " + std::string(prefix) + room_display_name(state, *room);
}

std::string hex_colour(std::uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", rgb & 0xFFFFFFu);
  return text;
}

bool conversation_selected(const RootState& state) {
  const RoomSummary* room = state.selected_room();
  return room && room->kind != RoomKind::Space && room->kind != RoomKind::Invite;
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

std::string search_time_text(std::int64_t timestamp_ms) {
  constexpr std::int64_t latest = 253402300799999;  // the end of year 9999
  constexpr std::int64_t earliest = -62135596800000;
  if (timestamp_ms > latest || timestamp_ms < earliest) return {};
  const QDateTime time = QDateTime::fromMSecsSinceEpoch(timestamp_ms, QTimeZone::utc());
  if (!time.isValid()) return {};
  return QLocale::c().toString(time, QStringLiteral("yyyy-MM-dd HH:mm")).toStdString() + " UTC";
}

std::set<std::string> resolve_search_scope(const RootState& state, const std::vector<std::string>& entries) {
  std::set<std::string> all;
  std::map<std::string, std::vector<std::string>> children;
  for (const RoomSummary& room : state.rooms) {
    if (room.kind == RoomKind::Space) children[room.id] = room.children;
    else if (room.kind != RoomKind::Invite) all.insert(room.id);
  }
  for (const auto& [space, rooms] : state.space_hierarchies)
    for (const SpaceRoomSummary& r : rooms) children[space].push_back(r.room_id);
  if (entries.empty()) return all;
  std::vector<std::string> stack = entries;
  std::set<std::string> visited;
  while (!stack.empty()) {
    std::string id = std::move(stack.back());
    stack.pop_back();
    if (!visited.insert(id).second) continue;  // a space reached twice is expanded once
    if (auto found = children.find(id); found != children.end()) stack.insert(stack.end(), found->second.begin(), found->second.end());
  }
  std::set<std::string> out;
  std::set_intersection(all.begin(), all.end(), visited.begin(), visited.end(), std::inserter(out, out.end()));
  return out;
}

SearchPanelSnapshot build_search_panel_snapshot(const RootState& state) {
  const SearchPanelState& panel = state.search_panel;
  SearchPanelSnapshot s;
  s.open = panel.open && state.main_view == MainView::Conversation;
  s.width = panel.width;
  s.query = panel.query;
  s.scroll_to_top = panel.scroll_to_top;
  s.scope_label = scope_label(state, panel.scope_entries);
  s.scope_menu_open = panel.scope_menu_open;
  s.current_channel_enabled = conversation_selected(state);
  s.toolbar_text = panel.searching ? "Searching…" : std::to_string(panel.total_matches) + " results";
  s.notice = panel.notice.value_or("");
  s.opening = panel.opening_result;
  for (std::size_t i = 0; i < panel.results.size(); ++i) {
    const port::MessageSearchHit& hit = panel.results[i];
    SearchResultRow row;
    row.element_id = "search-hit-" + hit.room_id + "-" + hit.message.event_id;
    const auto& name = hit.message.sender_display_name;
    row.sender_name = name && !name->empty() ? *name : hit.message.sender;
    row.initial = row.sender_name.empty() ? "?" : panes::first_characters(row.sender_name, 1);
    const avatar::AvatarColours colours = avatar::build_generated_avatar_colours(hit.message.sender);
    row.avatar_background = hex_colour(colours.background);
    row.avatar_foreground = hex_colour(colours.foreground);
    row.time_text = search_time_text(hit.timestamp_ms);
    const RoomSummary* room = state.room_by_id(hit.room_id);
    row.room_name = room ? room_display_name(state, *room) : hit.room_id;
    row.snippet = panes::first_characters(hit.message.body, search_snippet_limit);
    row.accessible_label = row.sender_name + " in " + row.room_name + ", " + row.time_text + ": " + row.snippet;
    row.selected = i == panel.selected;
    s.rows.push_back(std::move(row));
  }
  s.empty_shown = !panel.searching && panel.results.empty() && !panel.notice;
  if (trimmed(panel.query).empty()) {
    s.empty_title = "Search your conversations";
    s.empty_hint = "Enter a word or phrase to find a message.";
  } else if (panel.scope_entries.empty()) {
    s.empty_title = "No matching messages";
    s.empty_hint = "Try another term or adjust your filters.";
  } else {
    s.empty_title = "No matching messages";
    s.empty_hint = "Try another term or search all conversations.";
    s.broaden_shown = true;
  }
  s.more_shown = panel.results.size() < panel.total_matches;
  s.more_enabled = panel.result_limit < search_result_ceiling;
  s.more_label = s.more_enabled ? "Show more results"
                                : "Showing 500 of " + std::to_string(panel.total_matches) + ". Narrow the filters";
  return s;
}

}  // namespace tovren::ui::search
