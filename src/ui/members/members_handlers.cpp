#include "ui/members/members_handlers.h"

#include <QClipboard>
#include <QGuiApplication>

#include "ui/root/tovren.h"
#include "ui/root/view_utilities.h"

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

void dismiss_profile_popup(RootUpdate& u) {
  u.state.members.profile_popup.reset();
  u.state.layers.user_profile_popup = false;
}

void copy_profile_link(RootUpdate& u) {
  auto& popup = u.state.members.profile_popup;
  if (!popup) return;
  const QString link = QString::fromStdString(user_permalink(popup->member.user_id));
  dismiss_profile_popup(u);
  u.state.status_text = "User link copied";
  u.effect([link](Tovren&) {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) app->clipboard()->setText(link);
  });
}

void download_member_avatars(RootUpdate& u, const std::string& room_id, const QStringList& sources) {
  const RoomSummary* room = u.state.selected_room();
  if (!u.state.members.visible || !room || room->id != room_id) return;
  u.effect([sources](Tovren& t) { t.request_avatar_downloads(sources); });
}

}  // namespace tovren::ui::members
