// The invitations pane in the conversation column: one card per pending invitation with its room's
// picture, Decline and Accept and the inviter's profile block, and the last answer's failure.
#pragma once

#include <QString>
#include <QVariantList>

#include "ui/invites/invitation_cards.h"
#include "ui/regions/region_view.h"

namespace tovren::ui {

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
