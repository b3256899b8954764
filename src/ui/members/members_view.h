// The member panel of the selected room: its members grouped by presence, with typing badges.
#pragma once

#include <QAbstractItemModel>
#include <QStringList>

#include "ui/regions/keyed_list_model.h"
#include "ui/regions/region_view.h"
#include "ui/members/members_snapshot.h"

namespace tovren::ui::member_list {

class MemberList : public RegionView {
  Q_OBJECT
  Q_PROPERTY(QAbstractItemModel* members READ members CONSTANT)
  Q_PROPERTY(bool visible READ visible NOTIFY rendered)
  Q_PROPERTY(QString roomId READ room_id NOTIFY rendered)

 public:
  explicit MemberList(QObject* parent = nullptr);

  bool set_snapshot(MemberListSnapshot next, RenderCause cause = RenderCause::UserAction);
  const MemberListSnapshot& snapshot() const { return snapshot_; }
  const KeyedListModel<MemberRow>& row_model() const { return rows_; }

  QAbstractItemModel* members() { return &rows_; }
  bool visible() const { return snapshot_.visible; }
  QString room_id() const { return qstr(snapshot_.room_id); }

  Q_INVOKABLE void closePanel();
  // A click on a member's row at a window position.
  Q_INVOKABLE void openProfile(const QString& user_id, double x, double y);
  // The rows on screen need their avatars: asks for those of the shown members that have one.
  Q_INVOKABLE void requestAvatars();

 private:
  MemberListSnapshot snapshot_;
  KeyedListModel<MemberRow> rows_;
};

}  // namespace tovren::ui::member_list
