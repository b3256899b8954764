// The mentions inbox in the conversation column: Refresh, the explanation, the notice line, one
// row per mention and "Load older mentions".
#pragma once

#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "ui/panes/mentions_pane.h"
#include "ui/regions/region_view.h"

namespace tovren::ui {

// One mention in the inbox: its element id, the room and event it opens, and the lines it shows.
struct MentionRowItem {
  Q_GADGET
  QML_VALUE_TYPE(mentionRowItem)
  Q_PROPERTY(QString elementId MEMBER element_id CONSTANT)
  Q_PROPERTY(QString roomId MEMBER room_id CONSTANT)
  Q_PROPERTY(QString eventId MEMBER event_id CONSTANT)
  Q_PROPERTY(QString roomLabel MEMBER room_label CONSTANT)
  Q_PROPERTY(QString sender MEMBER sender CONSTANT)
  Q_PROPERTY(QString timeText MEMBER time_text CONSTANT)
  Q_PROPERTY(QString body MEMBER body CONSTANT)
  Q_PROPERTY(QString accessibleName MEMBER accessible_name CONSTANT)

 public:
  QString element_id, room_id, event_id, room_label, sender, time_text, body, accessible_name;

  bool operator==(const MentionRowItem&) const = default;
};

class MentionsView : public tovren::ui::RegionView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(QString refreshLabel READ refresh_label NOTIFY rendered)
  Q_PROPERTY(bool loading READ loading NOTIFY rendered)
  Q_PROPERTY(QString description READ description CONSTANT)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString moreLabel READ more_label CONSTANT)
  Q_PROPERTY(QString rowLabel READ row_label CONSTANT)
  Q_PROPERTY(QString notice READ notice NOTIFY rendered)
  Q_PROPERTY(QString emptyText READ empty_text NOTIFY rendered)
  // mentionRowItem each.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY rendered)
  Q_PROPERTY(bool showMore READ show_more NOTIFY rendered)

 public:
  using RegionView::RegionView;

  bool set_snapshot(panes::MentionsPaneSnapshot next, RenderCause cause = RenderCause::UserAction);
  const panes::MentionsPaneSnapshot& snapshot() const { return snapshot_; }

  QString refresh_label() const { return QString::fromStdString(snapshot_.refresh_label); }
  bool loading() const { return snapshot_.loading; }
  QString description() const { return QString::fromUtf8(panes::mentions_description); }
  QString title() const { return QString::fromUtf8(panes::mentions_title); }
  QString more_label() const { return QString::fromUtf8(panes::more_mentions_label); }
  QString row_label() const { return QString::fromUtf8(panes::open_mention_label); }
  QString notice() const { return QString::fromStdString(snapshot_.notice); }
  QString empty_text() const { return QString::fromStdString(snapshot_.empty_text); }
  QVariantList rows() const;
  bool show_more() const { return snapshot_.show_more; }

  Q_INVOKABLE void refresh();
  Q_INVOKABLE void loadOlder();
  // A row's click, by the mention's room and event (never its position, which a refresh may move).
  Q_INVOKABLE void openMention(const QString& roomId, const QString& eventId);

 private:
  panes::MentionsPaneSnapshot snapshot_;
};

}  // namespace tovren::ui
