#include "ui/members/members_builder.h"

#include "ui/panels/panel_labels.h"
#include "ui/root/room_rules.h"
#include "ui/typing/typing.h"

namespace tovren::ui {

std::vector<MemberRow> member_rows_from_summaries(const RootState& root, const std::string& room_id,
                                                  const std::vector<MemberSummary>& members) {
  std::vector<MemberRow> rows;
  rows.reserve(members.size());
  for (const auto& m : members) {
    rows.push_back({m.user_id, m.name, m.avatar_url, m.power_level, m.membership, m.presence, loaded_image(root, m.avatar_url),
                    typing::is_member_typing(root.typing, root.own_user_id, room_id, m.user_id)});
  }
  return rows;
}

MemberListSnapshot build_member_list_snapshot(const RootState& root) {
  MemberListSnapshot snapshot;
  const RoomSummary* room = root.selected_room();
  if (!root.members.visible || !room) {
    snapshot.image_cache = std::make_shared<ImageCache>();
    return snapshot;
  }
  snapshot.visible = true;
  snapshot.room_id = room->id;
  snapshot.session = root.session;
  snapshot.image_cache = root.image_cache;
  std::vector<MemberSummary> shown;
  for (const MemberSummary& m : room->members)
    if (m.membership == root.members.filter) shown.push_back(m);
  snapshot.rows = member_rows_from_summaries(root, room->id, shown);
  snapshot.title = panels::member_count_title(snapshot.rows.size());
  snapshot.filter_menu = pickers::panel_member_filter_menu(root.members.filter);
  snapshot.sort_menu = pickers::panel_member_sort_menu(root.members.sort);
  return snapshot;
}

}  // namespace tovren::ui
