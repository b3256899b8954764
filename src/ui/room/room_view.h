// The room header over the conversation: the room's name and topic, threads, pins and the
// member-list switch.
#pragma once

#include <QColor>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "ui/attachments/attachment_preview_items.h"
#include "ui/regions/keyed_list_model.h"
#include "ui/regions/region_view.h"
#include "ui/room/room_snapshot.h"

namespace tovren::ui {

// A card of the pinned-messages panel: the message's sender and time, its text as HTML (or why it
// is unavailable), its media, and whether a permalink can be made.
struct PinCardItem {
  Q_GADGET
  QML_VALUE_TYPE(pinCardItem)
  Q_PROPERTY(QString eventId MEMBER event_id CONSTANT)
  Q_PROPERTY(QString senderName MEMBER sender_name CONSTANT)
  Q_PROPERTY(QString timeText MEMBER time_text CONSTANT)
  Q_PROPERTY(QString text MEMBER text CONSTANT)
  Q_PROPERTY(bool unavailable MEMBER unavailable CONSTANT)
  Q_PROPERTY(bool edited MEMBER edited CONSTANT)
  Q_PROPERTY(tovren::ui::AttachmentPreviewItem preview MEMBER preview CONSTANT)
  Q_PROPERTY(bool hasLink MEMBER has_link CONSTANT)
  // The line of the message it answers (empty: no reply), the sender's picture or tile.
  Q_PROPERTY(QString replyLine MEMBER reply_line CONSTANT)
  Q_PROPERTY(QVariant avatar MEMBER avatar CONSTANT)
  Q_PROPERTY(QString initial MEMBER initial CONSTANT)
  Q_PROPERTY(QColor tileColour MEMBER tile_colour CONSTANT)
  Q_PROPERTY(QColor letterColour MEMBER letter_colour CONSTANT)
  // The link preview block: its line (the title, else the address) opens the address.
  Q_PROPERTY(bool hasLinkPreview MEMBER has_link_preview CONSTANT)
  Q_PROPERTY(QString linkTitle MEMBER link_title CONSTANT)
  Q_PROPERTY(QString linkUrl MEMBER link_url CONSTANT)
  Q_PROPERTY(QString linkDescription MEMBER link_description CONSTANT)
  Q_PROPERTY(QString linkImage MEMBER link_image CONSTANT)

 public:
  QString event_id, sender_name, time_text, text;
  bool unavailable = false;
  bool edited = false;
  AttachmentPreviewItem preview;
  bool has_link = false;
  QString reply_line;
  QVariant avatar;
  QString initial;
  QColor tile_colour, letter_colour;
  bool has_link_preview = false;
  QString link_title, link_url, link_description, link_image;

  bool operator==(const PinCardItem&) const = default;
};

class RoomHeader : public tovren::ui::RegionView {
  Q_OBJECT
  QML_NAMED_ELEMENT(RoomHeaderView)
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(QString title READ title NOTIFY rendered)
  // The least of the title a narrow header keeps: its first characters and an ellipsis (the whole
  // title when it is hardly longer).
  Q_PROPERTY(QString titleStart READ title_start NOTIFY rendered)
  Q_PROPERTY(QString topic READ topic NOTIFY rendered)
  Q_PROPERTY(bool voice READ voice NOTIFY rendered)
  // The title's picture: "avatar" (none while not loaded) and whether an avatar is drawn at all.
  Q_PROPERTY(QVariant avatar READ avatar NOTIFY rendered)
  Q_PROPERTY(bool avatarShown READ avatar_shown NOTIFY rendered)
  // What the generated avatar's colour follows: a direct chat's person; empty: the title.
  Q_PROPERTY(QString avatarColourKey READ avatar_colour_key NOTIFY rendered)
  Q_PROPERTY(bool memberListVisible READ member_list_visible NOTIFY rendered)
  // The column without a selected room shows `emptyText` alone.
  Q_PROPERTY(bool roomSelected READ room_selected NOTIFY rendered)
  Q_PROPERTY(QString emptyText READ empty_text NOTIFY rendered)
  // "channel-notifications": shown for a room that is not a direct chat, muted for a room set to
  // Off, lit while its popup is open.
  Q_PROPERTY(bool notificationsShown READ notifications_shown NOTIFY rendered)
  Q_PROPERTY(bool notificationsMuted READ notifications_muted NOTIFY rendered)
  Q_PROPERTY(bool notificationsOpen READ notifications_open NOTIFY rendered)
  // "start-call": shown for a text room or a direct chat while no call runs.
  Q_PROPERTY(bool callShown READ call_shown NOTIFY rendered)
  // The pin button's badge (hidden at 0).
  Q_PROPERTY(int pinnedCount READ pinned_count NOTIFY rendered)
  Q_PROPERTY(bool threadsEnabled READ threads_enabled NOTIFY rendered)
  Q_PROPERTY(QString threadsTooltip READ threads_tooltip NOTIFY rendered)
  Q_PROPERTY(bool pinsEnabled READ pins_enabled NOTIFY rendered)
  Q_PROPERTY(QString pinsTooltip READ pins_tooltip NOTIFY rendered)
  Q_PROPERTY(QString detailsLabel READ details_label CONSTANT)
  // Message actions: the pinned-messages panel and its cards (pinCardItem).
  Q_PROPERTY(bool pinsOpen READ pins_open NOTIFY rendered)
  Q_PROPERTY(bool threadsOpen READ threads_open NOTIFY rendered)
  Q_PROPERTY(QVariantList pinCards READ pin_cards NOTIFY rendered)
  Q_PROPERTY(bool pinsLoading READ pins_loading NOTIFY rendered)
  Q_PROPERTY(QString pinsError READ pins_error NOTIFY rendered)
  Q_PROPERTY(bool morePins READ more_pins NOTIFY rendered)
  Q_PROPERTY(bool mayUnpin READ may_unpin NOTIFY rendered)
  Q_PROPERTY(bool pinChangePending READ pin_change_pending NOTIFY rendered)

 public:
  using RegionView::RegionView;

  bool set_snapshot(RoomHeaderSnapshot next, RenderCause cause = RenderCause::UserAction) {
    return apply_snapshot(snapshot_, std::move(next), cause, [](const RoomHeaderSnapshot&) {});
  }
  const RoomHeaderSnapshot& snapshot() const { return snapshot_; }

  QString title() const { return qstr(snapshot_.title); }
  QString title_start() const;
  QString topic() const { return qstr(snapshot_.topic); }
  bool voice() const { return snapshot_.voice; }
  QVariant avatar() const;
  bool avatar_shown() const { return snapshot_.avatar || snapshot_.direct; }
  QString avatar_colour_key() const { return qstr(snapshot_.avatar_colour_key); }
  bool member_list_visible() const { return snapshot_.member_list_visible; }
  bool room_selected() const { return snapshot_.room_selected; }
  QString empty_text() const { return qstr(snapshot_.empty_text); }
  bool notifications_shown() const { return snapshot_.notifications_shown; }
  bool notifications_muted() const { return snapshot_.notifications_muted; }
  bool notifications_open() const { return snapshot_.notifications_open; }
  bool call_shown() const { return snapshot_.call_shown; }
  int pinned_count() const { return static_cast<int>(snapshot_.pinned_total); }
  bool threads_enabled() const { return snapshot_.threads.enabled; }
  QString threads_tooltip() const { return qstr(snapshot_.threads.tooltip); }
  bool pins_enabled() const { return snapshot_.pins.enabled; }
  QString pins_tooltip() const { return qstr(snapshot_.pins.tooltip); }
  QString details_label() const { return QStringLiteral("View full conversation name and description"); }

  Q_INVOKABLE void toggleMemberList();
  // The bell: the open room's notification popup opens, or closes when it is open.
  Q_INVOKABLE void toggleChannelNotifications();
  // "start-call": the open room's call starts.
  Q_INVOKABLE void startCall();
  // "close-pins": the panel closes and the composer takes the keyboard.
  Q_INVOKABLE void closePinnedMessages();
  // "Back to results" over a search hit's conversation in a narrow window.
  Q_INVOKABLE void backToSearchResults();
  // The header's search field: opens the message search for this conversation, or closes it.
  Q_INVOKABLE void toggleMessageSearch();
  // The title's click: the full name and topic in the conversation details dialog.
  Q_INVOKABLE void openDetails();
  // Message actions: the Pins button, "Load more pins", the retry of a failed load, a card's unpin.
  Q_INVOKABLE void togglePinnedMessages();
  // "browse-threads": opens or closes the thread browser.
  Q_INVOKABLE void toggleThreadBrowser();
  Q_INVOKABLE void loadMorePins();
  Q_INVOKABLE void retryPins();
  Q_INVOKABLE void unpinMessage(const QString& eventId);
  // A card's "Jump" and its right-click "Copy Message Link".
  Q_INVOKABLE void jumpToPinnedMessage(const QString& eventId);
  Q_INVOKABLE void copyPinnedMessageLink(const QString& eventId);
  // A link in a card's text: the panel closes and the link opens.
  Q_INVOKABLE void openPinnedMessageLink(const QString& link);
  // A card's attachment preview: its picture, "Retry preview", the video's play and save, and
  // "Download attachment".
  Q_INVOKABLE void openPreviewPicture(const QString& eventId);
  Q_INVOKABLE void retryPreview(const QString& eventId);
  Q_INVOKABLE void playPreviewVideo(const QString& eventId);
  Q_INVOKABLE void savePreviewVideo(const QString& eventId);
  Q_INVOKABLE void downloadAttachment(const QString& eventId);
  bool pins_open() const { return snapshot_.pins_open; }
  bool threads_open() const { return snapshot_.threads_open; }
  QVariantList pin_cards() const;
  bool pins_loading() const { return snapshot_.pins_loading; }
  QString pins_error() const { return snapshot_.pins_error ? qstr(*snapshot_.pins_error) : QString(); }
  bool more_pins() const { return snapshot_.pin_cards.size() < snapshot_.pin_count; }
  bool may_unpin() const { return snapshot_.may_unpin; }
  bool pin_change_pending() const { return snapshot_.pin_change_pending; }

 private:
  RoomHeaderSnapshot snapshot_;
};

}  // namespace tovren::ui
