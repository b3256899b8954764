/*
 * Hands the header's snapshot to QML and turns clicks into root updates. The click methods change
 * nothing themselves: each passes run a lambda that calls a handler on the RootUpdate, and the
 * result comes back as a new snapshot through set_snapshot. Text arguments are converted to
 * std::string in the capture, so the lambda owns its copy. pin_cards joins the snapshot's cards,
 * previews and extras into one list of values for QML.
 */
#include "ui/threads/threads_handlers.h"
#include "ui/room/room_view.h"

#include <QDateTime>
#include <QTextBoundaryFinder>
#include <QUrl>

#include "ui/avatar/avatar_items.h"
#include "ui/room/pins_handlers.h"
#include "ui/room/room_handlers.h"
#include "ui/search/search_handlers.h"
#include "ui/attachments/attachment_preview_handlers.h"
#include "ui/attachments/attachment_preview_items.h"
#include "ui/rich_text/message_text.h"
#include "ui/layers/room_details.h"
#include "ui/app/root_update.h"
#include "ui/session_port/message_changes.h"
#include "ui/labels/member_names.h"

namespace tovren::ui {

QVariant RoomHeader::avatar() const { return avatar::avatar_variant(snapshot_.avatar); }

void RoomHeader::toggleMessageSearch() {
  run([](RootUpdate& u) { search::toggle_search_from_header(u); });
}

// Boundaries are offsets into the QString, which is why they can be compared with size() and
// passed to left().
QString RoomHeader::title_start() const {
  // Whole characters (a flag or an accented letter is one), so that the ellipsis never splits one;
  // a title at most one character longer than that is kept whole, being no wider.
  constexpr int kept = 3;
  const QString whole = title();
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, whole);
  int end = 0;
  // Looks one character past the kept three. "General" has a boundary at 4, short of its end at 7,
  // so it becomes "Gen…". "Chat" reaches its end at 4 and is returned whole, as is any shorter or
  // empty title.
  for (int n = 0; n <= kept; ++n) {
    const int next = graphemes.toNextBoundary();
    if (next < 0 || next >= whole.size()) return whole;
    if (n < kept) end = next;
  }
  return whole.left(end) + QStringLiteral("…");
}

void RoomHeader::toggleMemberList() {
  run([](RootUpdate& u) { room::toggle_member_list(u); });
}

void RoomHeader::toggleChannelNotifications() {
  run([](RootUpdate& u) {
    // Reads the selection from the state being updated, not from the snapshot on screen, and does
    // nothing when no room is selected.
    if (u.state.selected_room_id) room::toggle_channel_notifications(u, *u.state.selected_room_id);
  });
}

void RoomHeader::startCall() {
  run([](RootUpdate& u) { room::start_room_call(u); });
}

void RoomHeader::closePinnedMessages() {
  run([](RootUpdate& u) { room::close_pinned_messages(u); });
}

void RoomHeader::backToSearchResults() {
  run([](RootUpdate& u) { room::back_to_search_results(u); });
}

void RoomHeader::openDetails() {
  run([](RootUpdate& u) {
    // As with the bell, no dialog opens without a selected room.
    if (u.state.selected_room_id) open_room_details(u, *u.state.selected_room_id);
  });
}

// Message actions: the pinned-messages panel.
namespace {
// "%e %b %Y, %H:%M" in local time of a millisecond timestamp; the text itself when it is not one.
QString pin_time_text(const std::string& timestamp) {
  // Fails for empty text or anything that is not a whole number, and the text is then shown as it
  // came.
  bool ok = false;
  const qint64 ms = QString::fromStdString(timestamp).toLongLong(&ok);
  if (!ok) return QString::fromStdString(timestamp);
  const QDateTime when = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
  // The day is padded to two places with a space, which the date format has no code for, so it is
  // written separately. Timestamp 0 in a UTC zone gives " 1 Jan 1970, 00:00".
  return QStringLiteral("%1 ").arg(when.date().day(), 2, 10, QLatin1Char(' ')) + when.toString(QStringLiteral("MMM yyyy, HH:mm"));
}
// Splits an id the way pin_sender_localpart does for the reply line and the initial; keep the two
// alike, or a card's name and its tile may disagree.
QString localpart(const std::string& user_id) {
  const auto colon = user_id.find(':');
  if (user_id.starts_with('@') && colon != std::string::npos) return QString::fromStdString(user_id.substr(1, colon - 1));
  return QString::fromStdString(user_id);
}
}  // namespace

// Builds the whole list anew at each read of the property. A card without a message still gets an
// item, with the sender's localpart as its name, no time, and card.text as its body.
QVariantList RoomHeader::pin_cards() const {
  QVariantList list;
  for (std::size_t i = 0; i < snapshot_.pin_cards.size(); ++i) {
    const port::PinnedCard& card = snapshot_.pin_cards[i];
    const ChatMessage* m = card.message ? &*card.message : nullptr;
    const QString name = m && m->sender_display_name ? qstr(drawn_name(*m->sender_display_name)) : localpart(card.sender);
    // The body as links in escaped text; a message's own HTML goes through the sanitiser first.
    const std::string html = m && m->formatted_body ? prepare_message_html(*m->formatted_body, {})
                                                    : segments_to_html(split_link_spans(card.text));
    // These values fill PinCardItem by position, so they must follow the order of its members. The
    // members after has_link keep their defaults until the extras are copied below.
    PinCardItem item{
        qstr(card.event_id), name, m ? pin_time_text(m->timestamp) : QString(), qstr(html), card.unavailable, m && m->edited,
        attachment_preview_item(i < snapshot_.pin_previews.size() ? snapshot_.pin_previews[i] : std::nullopt),
        port::message_permalink(snapshot_.pins_room_id, card.event_id).has_value()};
    // The builder adds one entry per card; this check and the one for previews keep the index in
    // range for a snapshot whose lists are shorter.
    if (i < snapshot_.pin_extras.size()) {
      const PinCardExtras& extras = snapshot_.pin_extras[i];
      item.reply_line = extras.reply_line ? qstr(*extras.reply_line) : QString();
      item.avatar = avatar::avatar_variant(extras.avatar);
      item.initial = qstr(extras.initial);
      // QColor's QRgb constructor ignores the alpha byte, so a colour such as 0x336699 still comes
      // out opaque.
      item.tile_colour = QColor(QRgb(extras.tile_colour));
      item.letter_colour = QColor(QRgb(extras.letter_colour));
      if (const auto& preview = extras.link_preview) {
        item.has_link_preview = true;
        item.link_title = qstr(preview->title_line);
        item.link_url = qstr(preview->url);
        item.link_description = qstr(preview->description);
        // The image is a local path, while QML expects a URL, so it is turned into a file URL.
        // Without an image the string stays empty.
        item.link_image = preview->image_path.empty() ? QString() : QUrl::fromLocalFile(qstr(preview->image_path)).toString();
      }
    }
    // Wrapped as a QVariant of the gadget type, which lets QML read the item's properties by name.
    list.append(QVariant::fromValue(std::move(item)));
  }
  return list;
}

void RoomHeader::toggleThreadBrowser() {
  run([](RootUpdate& u) { threads::toggle_thread_browser(u); });
}
void RoomHeader::togglePinnedMessages() {
  run([](RootUpdate& u) { room::toggle_pinned_messages_panel(u); });
}
void RoomHeader::loadMorePins() {
  run([](RootUpdate& u) { room::load_pinned_messages(u); });
}
void RoomHeader::retryPins() {
  run([](RootUpdate& u) {
    const PinnedPanelState& panel = u.state.room_header.pinned;
    // With cards still missing, such as 8 of 20, the retry asks for the next batch and keeps those
    // already shown. With none missing, as with 8 of 8 or an empty list, there is no next batch,
    // so the panel starts again from the room's list.
    if (panel.cards.size() < panel.event_ids.size()) room::load_pinned_messages(u);
    else room::refresh_pinned_messages(u);
  });
}
void RoomHeader::unpinMessage(const QString& eventId) {
  // The card gives only the event id; the handler takes the room from the open panel.
  run([id = eventId.toStdString()](RootUpdate& u) { room::unpin_pinned_card(u, id); });
}
void RoomHeader::jumpToPinnedMessage(const QString& eventId) {
  run([id = eventId.toStdString()](RootUpdate& u) { room::jump_to_pinned_message(u, id); });
}
void RoomHeader::copyPinnedMessageLink(const QString& eventId) {
  run([id = eventId.toStdString()](RootUpdate& u) { room::copy_pinned_message_link(u, id); });
}
void RoomHeader::openPinnedMessageLink(const QString& link) {
  // The link goes on as plain text; open_pinned_message_link decides through desktop_link whether
  // it opens.
  run([link = link.toStdString()](RootUpdate& u) { room::open_pinned_message_link(u, link); });
}
void RoomHeader::openPreviewPicture(const QString& eventId) {
  // This and the preview methods below pass only the event id, so the attachment handlers have to
  // find the message from the root state.
  run([id = eventId.toStdString()](RootUpdate& u) { attachment_preview::open_picture(u, id); });
}
void RoomHeader::retryPreview(const QString& eventId) {
  run([id = eventId.toStdString()](RootUpdate& u) { attachment_preview::retry_picture(u, id); });
}
void RoomHeader::playPreviewVideo(const QString& eventId) {
  run([id = eventId.toStdString()](RootUpdate& u) { attachment_preview::play_video(u, id); });
}
void RoomHeader::savePreviewVideo(const QString& eventId) {
  run([id = eventId.toStdString()](RootUpdate& u) { attachment_preview::save_video(u, id); });
}
void RoomHeader::downloadAttachment(const QString& eventId) {
  run([id = eventId.toStdString()](RootUpdate& u) { attachment_preview::save_attachment(u, id); });
}

}  // namespace tovren::ui
