#include "ui/panes/mentions_view.h"

#include <QVariantMap>

#include "ui/panes/mentions_inbox.h"

namespace tovren::ui {

namespace {
QString q(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

bool MentionsView::set_snapshot(panes::MentionsPaneSnapshot next, RenderCause cause) {
  return apply_snapshot(snapshot_, std::move(next), cause, [](const panes::MentionsPaneSnapshot&) {});
}

QVariantList MentionsView::rows() const {
  QVariantList list;
  for (const panes::MentionRow& r : snapshot_.rows) {
    QVariantMap row;
    row.insert(QStringLiteral("elementId"), q(r.element_id));
    row.insert(QStringLiteral("roomId"), q(r.room_id));
    row.insert(QStringLiteral("eventId"), q(r.event_id));
    row.insert(QStringLiteral("roomLabel"), q(r.room_label));
    row.insert(QStringLiteral("sender"), q(r.sender));
    row.insert(QStringLiteral("timeText"), q(r.time_text));
    row.insert(QStringLiteral("body"), q(r.body));
    list.append(row);
  }
  return list;
}

void MentionsView::refresh() {
  if (snapshot_.loading) return;
  run([](RootUpdate& u) { panes::load_mentions(u, false); });
}

void MentionsView::loadOlder() {
  if (snapshot_.loading || !snapshot_.show_more) return;
  run([](RootUpdate& u) { panes::load_mentions(u, true); });
}

void MentionsView::openMention(const QString& roomId, const QString& eventId) {
  run([room = roomId.toStdString(), event = eventId.toStdString()](RootUpdate& u) { panes::open_mention(u, room, event); });
}

}  // namespace tovren::ui
