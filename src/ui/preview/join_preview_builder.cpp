/*
 * Finds the previewed room among the loaded space hierarchies and turns it into the join card's
 * content. Join progress and failures are looked up by room id, so each room keeps its own.
 */
#include "ui/preview/join_preview_builder.h"

#include <QString>

#include "ui/app/status_notice.h"

namespace tovren::ui::preview {

// The pointer refers into the state's own hierarchy entries, so use it before they change. Null
// means no room is previewed or no hierarchy holds it.
const SpaceRoomSummary* previewed_hierarchy_room(const RootState& state) {
  if (!state.previewed_room_id) return nullptr;
  for (const auto& [space, entries] : state.space_hierarchies)
    for (const SpaceRoomSummary& entry : entries)
      if (entry.room_id == *state.previewed_room_id) return &entry;
  return nullptr;
}

JoinPreviewSnapshot build_join_preview_snapshot(const RootState& state) {
  JoinPreviewSnapshot s;
  const SpaceRoomSummary* entry = previewed_hierarchy_room(state);
  if (!entry) return s;
  s.shown = true;
  s.room_id = entry->room_id;
  s.via = entry->via;
  s.title = "#" + entry->name;
  // QString's trimming knows every Unicode space, not only ASCII ones.
  s.topic = QString::fromStdString(entry->topic).trimmed().toStdString();
  if (s.topic.empty()) s.topic = no_topic_text;
  s.members_line = std::to_string(entry->joined_members) + " members  \u00b7  " + entry->join_rule;
  const auto failed = state.join_preview.errors.find(entry->room_id);
  if (failed != state.join_preview.errors.end()) s.error = "Could not join: " + plain_error_text(failed->second);
  s.joining = state.join_preview.joining.contains(entry->room_id);
  // A running join wins over an earlier failure, and a recorded failure turns the plain label into
  // a retry.
  s.button_label = s.joining ? "Joining\u2026" : failed != state.join_preview.errors.end() ? "Retry Join" : "Join Channel";
  return s;
}

}  // namespace tovren::ui::preview
