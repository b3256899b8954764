// The room header over the conversation: the room's name and topic, threads, pins and the
// member-list switch.
#pragma once

#include "ui/regions/keyed_list_model.h"
#include "ui/regions/region_view.h"
#include "ui/room/room_snapshot.h"

namespace tovren::ui {

class RoomHeader : public RegionView {
  Q_OBJECT
  Q_PROPERTY(QString title READ title NOTIFY rendered)
  Q_PROPERTY(QString topic READ topic NOTIFY rendered)
  Q_PROPERTY(bool voice READ voice NOTIFY rendered)
  Q_PROPERTY(bool memberListVisible READ member_list_visible NOTIFY rendered)
  Q_PROPERTY(bool threadsEnabled READ threads_enabled NOTIFY rendered)
  Q_PROPERTY(QString threadsTooltip READ threads_tooltip NOTIFY rendered)
  Q_PROPERTY(bool pinsEnabled READ pins_enabled NOTIFY rendered)
  Q_PROPERTY(QString pinsTooltip READ pins_tooltip NOTIFY rendered)
  Q_PROPERTY(QString detailsLabel READ details_label CONSTANT)

 public:
  using RegionView::RegionView;

  bool set_snapshot(RoomHeaderSnapshot next, RenderCause cause = RenderCause::UserAction) {
    return apply_snapshot(snapshot_, std::move(next), cause, [](const RoomHeaderSnapshot&) {});
  }
  const RoomHeaderSnapshot& snapshot() const { return snapshot_; }

  QString title() const { return qstr(snapshot_.title); }
  QString topic() const { return qstr(snapshot_.topic); }
  bool voice() const { return snapshot_.voice; }
  bool member_list_visible() const { return snapshot_.member_list_visible; }
  bool threads_enabled() const { return snapshot_.threads.enabled; }
  QString threads_tooltip() const { return qstr(snapshot_.threads.tooltip); }
  bool pins_enabled() const { return snapshot_.pins.enabled; }
  QString pins_tooltip() const { return qstr(snapshot_.pins.tooltip); }
  QString details_label() const { return QStringLiteral("View full conversation name and description"); }

  Q_INVOKABLE void toggleMemberList();
  // The title's click: the full name and topic in the conversation details dialog.
  Q_INVOKABLE void openDetails();

 private:
  RoomHeaderSnapshot snapshot_;
};

}  // namespace tovren::ui
