/*
 * Turns the last applied snapshot of invitation cards into Qt values for QML and runs the clicks
 * on them as root updates. A click brings only a room id, which has to match a card of the current
 * snapshot before an update runs. The invitation handlers then check the room once more against
 * the root state.
 */
#include "ui/invites/invitations_view.h"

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

// Builds a new list on each call, in the snapshot's order; QML gets copies, so nothing it holds
// points into snapshot_.
QVariantList InvitationsView::cards() const {
  QVariantList list;
  for (const invites::InvitationCard& c : snapshot_.cards) {
    InvitationCardItem card;
    card.element_id = q(c.element_id);
    card.room_id = q(c.room_id);
    card.name = q(c.name);
    card.topic = q(c.topic);
    for (const std::string& b : c.badges) card.badges.append(q(b));
    card.inviter = q(c.inviter);
    card.decline_label = q(c.decline_label);
    card.accept_label = q(c.accept_label);
    card.working = c.working;
    card.avatar = avatar::avatar_variant(c.avatar);
    card.sender_element_id = q(c.sender_element_id);
    card.inviter_name = q(c.inviter_name);
    card.profile_enabled = c.profile.enabled;
    card.profile_tooltip = q(c.profile.tooltip);
    list.append(QVariant::fromValue(card));
  }
  return list;
}

void InvitationsView::respond(const QString& roomId, bool accept) {
  const std::string room = roomId.toStdString();
  const bool drawn = std::any_of(snapshot_.cards.begin(), snapshot_.cards.end(),
                                 [&](const invites::InvitationCard& c) { return c.room_id == room; });
  // A click for a card that the current snapshot no longer holds ends here.
  if (!drawn) return;
  run([room, accept](RootUpdate& u) { invites::respond_to_invitation(u, room, accept); });
}

void InvitationsView::openInviterProfile(const QString& roomId, double x, double y) {
  const std::string room = roomId.toStdString();
  const bool drawn = std::any_of(snapshot_.cards.begin(), snapshot_.cards.end(), [&](const invites::InvitationCard& c) {
    // The card builder leaves the sender element id empty for an unknown inviter, so such a card
    // has no profile to open.
    return c.room_id == room && !c.sender_element_id.empty() && c.profile.enabled;
  });
  if (!drawn) return;
  run([room, x, y](RootUpdate& u) { invites::open_inviter_profile(u, room, x, y); });
}

}  // namespace tovren::ui
