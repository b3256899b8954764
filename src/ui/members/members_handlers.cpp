#include "ui/members/members_handlers.h"

#include "ui/root/tovren.h"

namespace tovren::ui::members {

void close_panel(RootUpdate& u) {
  u.state.members.visible = false;
  u.focus("composer-input");
}

void toggle_profile_popup(RootUpdate& u, const MemberSummary& member, double x, double y) {
  auto& popup = u.state.members.profile_popup;
  if (popup && popup->member.user_id == member.user_id) {
    popup.reset();
    u.state.layers.user_profile_popup = false;
    return;
  }
  popup = UserProfilePopup{member, x, y};
  u.state.layers.user_profile_popup = true;
  if (member.avatar_url)
    u.effect([source = QString::fromStdString(*member.avatar_url)](Tovren& t) { t.request_avatar_downloads({source}); });
}

void download_member_avatars(RootUpdate& u, const std::string& room_id, const QStringList& sources) {
  const RoomSummary* room = u.state.selected_room();
  if (!u.state.members.visible || !room || room->id != room_id) return;
  u.effect([sources](Tovren& t) { t.request_avatar_downloads(sources); });
}

}  // namespace tovren::ui::members
