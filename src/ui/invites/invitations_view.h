// The invitation cards above the channel list: one card per pending invitation with Decline and
// Accept, and the last answer's failure.
#pragma once

#include <QString>
#include <QVariantList>

#include "ui/invites/invitation_cards.h"
#include "ui/regions/region_view.h"

namespace tovren::ui {

class InvitationsView : public RegionView {
  Q_OBJECT
  Q_PROPERTY(QVariantList cards READ cards NOTIFY rendered)
  Q_PROPERTY(QString error READ error NOTIFY rendered)

 public:
  using RegionView::RegionView;

  bool set_snapshot(invites::InvitationsSnapshot next, RenderCause cause = RenderCause::UserAction);
  const invites::InvitationsSnapshot& snapshot() const { return snapshot_; }

  QVariantList cards() const;
  QString error() const { return QString::fromStdString(snapshot_.error); }

  // A click on a card's button; the card's room must be one the view was drawn with.
  Q_INVOKABLE void respond(const QString& roomId, bool accept);

 private:
  invites::InvitationsSnapshot snapshot_;
};

}  // namespace tovren::ui
