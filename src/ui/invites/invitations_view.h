// The invitations pane in the conversation column: one card per pending invitation with its room's
// picture, Decline and Accept and the inviter's profile block, and the last answer's failure.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include "ui/invites/invitation_cards.h"
#include "ui/regions/region_view.h"

namespace tovren::ui {

// One invitation card. `avatar` holds the room's picture once loaded, else nothing.
struct InvitationCardItem {
  Q_GADGET
  QML_VALUE_TYPE(invitationCardItem)
  Q_PROPERTY(QString elementId MEMBER element_id CONSTANT)
  Q_PROPERTY(QString roomId MEMBER room_id CONSTANT)
  Q_PROPERTY(QString name MEMBER name CONSTANT)
  Q_PROPERTY(QString topic MEMBER topic CONSTANT)
  Q_PROPERTY(QStringList badges MEMBER badges CONSTANT)
  Q_PROPERTY(QString inviter MEMBER inviter CONSTANT)
  Q_PROPERTY(QString declineLabel MEMBER decline_label CONSTANT)
  Q_PROPERTY(QString acceptLabel MEMBER accept_label CONSTANT)
  Q_PROPERTY(bool working MEMBER working CONSTANT)
  Q_PROPERTY(QVariant avatar MEMBER avatar CONSTANT)
  Q_PROPERTY(QString senderElementId MEMBER sender_element_id CONSTANT)
  Q_PROPERTY(QString inviterName MEMBER inviter_name CONSTANT)
  Q_PROPERTY(bool profileEnabled MEMBER profile_enabled CONSTANT)
  Q_PROPERTY(QString profileTooltip MEMBER profile_tooltip CONSTANT)
 public:
  QString element_id, room_id, name, topic;
  QStringList badges;
  QString inviter, decline_label, accept_label;
  bool working = false;
  QVariant avatar;
  QString sender_element_id, inviter_name;
  bool profile_enabled = false;
  QString profile_tooltip;

  bool operator==(const InvitationCardItem&) const = default;
};

class InvitationsView : public tovren::ui::RegionView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(QVariantList cards READ cards NOTIFY rendered)
  Q_PROPERTY(QString error READ error NOTIFY rendered)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString emptyText READ empty_text CONSTANT)

 public:
  using RegionView::RegionView;

  bool set_snapshot(invites::InvitationsSnapshot next, RenderCause cause = RenderCause::UserAction);
  const invites::InvitationsSnapshot& snapshot() const { return snapshot_; }

  QVariantList cards() const;
  QString error() const { return QString::fromStdString(snapshot_.error); }
  QString title() const { return QString::fromUtf8(invites::pane_title); }
  QString empty_text() const { return QString::fromUtf8(invites::no_invitations_text); }

  // A click on a card's button; the card's room must be one the view was drawn with.
  Q_INVOKABLE void respond(const QString& roomId, bool accept);
  // A click on a card's inviter block at a window position: the inviter's profile opens (or closes).
  Q_INVOKABLE void openInviterProfile(const QString& roomId, double x, double y);

 private:
  invites::InvitationsSnapshot snapshot_;
};

}  // namespace tovren::ui
