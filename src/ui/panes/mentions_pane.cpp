/*
 * Turns the stored mentions inbox into the text and flags its view draws, without changing the
 * state. One pass over the loaded entries keeps their order and resolves a room label, sender,
 * local time and shortened body for each. The loading flag decides both the button label and the
 * text for an empty list.
 */
#include "ui/panes/mentions_pane.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <algorithm>

#include "ui/app/room_rules.h"
#include "ui/labels/member_names.h"
#include "ui/labels/short_labels.h"

namespace tovren::ui::panes {

namespace {

// The first listed space that has the room among its children gives the prefix, so a room held by
// two spaces shows only one of them.
std::string room_label(const RootState& state, const std::string& room_id) {
  const RoomSummary* room = state.room_by_id(room_id);
  if (!room) return room_id;
  const std::string name = room_display_name(state, *room);
  for (const RoomSummary& space : state.rooms) {
    if (space.kind != RoomKind::Space) continue;
    if (std::find(space.children.begin(), space.children.end(), room_id) != space.children.end()) return space.name + " / " + name;
  }
  return name;
}

}  // namespace

std::string mention_time_text(std::int64_t timestamp_ms, const std::string& fallback) {
  // Beyond year 9999 (or before year 1) the calendar has no date to show.
  constexpr std::int64_t latest = 253402300799999;
  constexpr std::int64_t earliest = -62135596800000;
  // Both limits are inclusive: 253402300799999 is still formatted, while 253402300800000 returns
  // the fallback.
  if (timestamp_ms > latest || timestamp_ms < earliest) return fallback;
  const QDateTime time = QDateTime::fromMSecsSinceEpoch(timestamp_ms).toLocalTime();
  if (!time.isValid()) return fallback;
  // The C locale keeps month names English whatever the system language; 0 in a UTC zone reads "01
  // Jan 1970 · 00:00".
  return QLocale::c().toString(time, QStringLiteral("dd MMM yyyy · HH:mm")).toStdString();
}

MentionsPaneSnapshot build_mentions_pane_snapshot(const RootState& state) {
  const MentionsInboxState& inbox = state.panes.mentions;
  MentionsPaneSnapshot s;
  s.loading = inbox.loading;
  s.refresh_label = inbox.loading ? "Loading…" : "Refresh";
  s.notice = inbox.notice.value_or("");
  s.empty_text = inbox.loading ? "Loading mentions…" : "No mentions available.";
  s.show_more = inbox.next_token.has_value();
  for (std::size_t i = 0; i < inbox.entries.size(); ++i) {
    const port::MentionEntry& entry = inbox.entries[i];
    MentionRow row;
    row.element_id = "mention-" + std::to_string(i);
    row.room_id = entry.room_id;
    row.event_id = entry.message.event_id;
    row.room_label = room_label(state, entry.room_id);
    const auto& name = entry.message.sender_display_name;
    // An empty display name counts as missing, so the row shows the user id instead of a blank.
    row.sender = drawn_name(name && !name->empty() ? *name : entry.message.sender);
    row.time_text = mention_time_text(entry.timestamp_ms, entry.message.timestamp);
    row.body = first_characters(entry.message.body, mention_body_limit);
    row.accessible_name = row.sender + " in " + row.room_label + ": " + row.body;
    s.rows.push_back(std::move(row));
  }
  return s;
}

}  // namespace tovren::ui::panes
