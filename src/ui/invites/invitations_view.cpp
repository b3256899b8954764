#include "ui/invites/invitations_view.h"

#include <QStringList>
#include <QVariantMap>

#include <algorithm>

#include "ui/avatar/avatar_items.h"
#include "ui/invites/invites_handlers.h"

namespace tovren::ui {

namespace {
QString q(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

bool InvitationsView::set_snapshot(invites::InvitationsSnapshot next, RenderCause cause) {
  return apply_snapshot(snapshot_, std::move(next), cause, [](const invites::InvitationsSnapshot&) {});
}

QVariantList InvitationsView::cards() const {
  QVariantList list;
  for (const invites::InvitationCard& c : snapshot_.cards) {
    QStringList badges;
    for (const std::string& b : c.badges) badges.append(q(b));
    QVariantMap row;
    row.insert(QStringLiteral("elementId"), q(c.element_id));
    row.insert(QStringLiteral("roomId"), q(c.room_id));
    row.insert(QStringLiteral("name"), q(c.name));
    row.insert(QStringLiteral("topic"), q(c.topic));
    row.insert(QStringLiteral("badges"), badges);
    row.insert(QStringLiteral("inviter"), q(c.inviter));
    row.insert(QStringLiteral("declineLabel"), q(c.decline_label));
    row.insert(QStringLiteral("acceptLabel"), q(c.accept_label));
    row.insert(QStringLiteral("working"), c.working);
    row.insert(QStringLiteral("avatar"), avatar::avatar_variant(c.avatar));
    row.insert(QStringLiteral("senderElementId"), q(c.sender_element_id));
    row.insert(QStringLiteral("inviterName"), q(c.inviter_name));
    row.insert(QStringLiteral("profileEnabled"), c.profile.enabled);
    row.insert(QStringLiteral("profileTooltip"), q(c.profile.tooltip));
    list.append(row);
  }
  return list;
}

void InvitationsView::respond(const QString& roomId, bool accept) {
  const std::string room = roomId.toStdString();
  const bool drawn = std::any_of(snapshot_.cards.begin(), snapshot_.cards.end(),
                                 [&](const invites::InvitationCard& c) { return c.room_id == room; });
  if (!drawn) return;
  run([room, accept](RootUpdate& u) { invites::respond_to_invitation(u, room, accept); });
}

void InvitationsView::openInviterProfile(const QString& roomId, double x, double y) {
  const std::string room = roomId.toStdString();
  const bool drawn = std::any_of(snapshot_.cards.begin(), snapshot_.cards.end(), [&](const invites::InvitationCard& c) {
    return c.room_id == room && !c.sender_element_id.empty() && c.profile.enabled;
  });
  if (!drawn) return;
  run([room, x, y](RootUpdate& u) { invites::open_inviter_profile(u, room, x, y); });
}

}  // namespace tovren::ui
