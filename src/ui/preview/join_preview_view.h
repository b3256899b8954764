// The join preview in the conversation column's place: the card of a space's room the user has
// not joined and its join button.
#pragma once

#include <QString>

#include "ui/preview/join_preview_builder.h"
#include "ui/regions/region_view.h"

namespace tovren::ui {

class JoinPreviewView : public tovren::ui::RegionView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(bool shown READ shown NOTIFY rendered)
  Q_PROPERTY(QString title READ title NOTIFY rendered)
  Q_PROPERTY(QString topic READ topic NOTIFY rendered)
  Q_PROPERTY(QString membersLine READ members_line NOTIFY rendered)
  Q_PROPERTY(QString error READ error NOTIFY rendered)
  Q_PROPERTY(bool joining READ joining NOTIFY rendered)
  Q_PROPERTY(QString buttonLabel READ button_label NOTIFY rendered)
  Q_PROPERTY(QString buttonId READ button_id CONSTANT)
  Q_PROPERTY(QString buttonAccessibleName READ button_accessible_name CONSTANT)

 public:
  using RegionView::RegionView;

  bool set_snapshot(preview::JoinPreviewSnapshot next, RenderCause cause = RenderCause::UserAction);
  const preview::JoinPreviewSnapshot& snapshot() const { return snapshot_; }

  bool shown() const { return snapshot_.shown; }
  QString title() const { return QString::fromStdString(snapshot_.title); }
  QString topic() const { return QString::fromStdString(snapshot_.topic); }
  QString members_line() const { return QString::fromStdString(snapshot_.members_line); }
  QString error() const { return QString::fromStdString(snapshot_.error); }
  bool joining() const { return snapshot_.joining; }
  QString button_label() const { return QString::fromStdString(snapshot_.button_label); }
  QString button_id() const { return QString::fromLatin1(preview::join_button_id); }
  QString button_accessible_name() const { return QString::fromLatin1(preview::join_button_accessible); }

  // The join button: joins the previewed room through its hierarchy entry's servers (nothing
  // while its join runs).
  Q_INVOKABLE void join();

 private:
  preview::JoinPreviewSnapshot snapshot_;
};

}  // namespace tovren::ui
