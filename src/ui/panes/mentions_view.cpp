/*
 * Hands the inbox snapshot to QML and turns clicks into calls on the root state. Reads come from
 * the stored snapshot, while the actions go through run, which supplies the RootUpdate the inbox
 * functions need.
 */
#include "ui/panes/mentions_view.h"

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
    list.append(QVariant::fromValue(MentionRowItem{.element_id = q(r.element_id),
                                                   .room_id = q(r.room_id),
                                                   .event_id = q(r.event_id),
                                                   .room_label = q(r.room_label),
                                                   .sender = q(r.sender),
                                                   .time_text = q(r.time_text),
                                                   .body = q(r.body),
                                                   .accessible_name = q(r.accessible_name)}));
  }
  return list;
}

void MentionsView::refresh() {
  // The check uses the snapshot last set, so clicks made while it shows a load are dropped here.
  if (snapshot_.loading) return;
  run([](RootUpdate& u) { panes::load_mentions(u, false); });
}

void MentionsView::loadOlder() {
  // show_more mirrors whether the inbox holds a token to continue from; without one there is no
  // older page to ask for.
  if (snapshot_.loading || !snapshot_.show_more) return;
  run([](RootUpdate& u) { panes::load_mentions(u, true); });
}

void MentionsView::openMention(const QString& roomId, const QString& eventId) {
  // The ids are converted into strings the callback owns, so it does not depend on the QString
  // arguments.
  run([room = roomId.toStdString(), event = eventId.toStdString()](RootUpdate& u) { panes::open_mention(u, room, event); });
}

}  // namespace tovren::ui
