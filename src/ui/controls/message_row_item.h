// The message row the timeline's list hands from message to message while it scrolls. The row's
// values are held here rather than as QML properties: handing a row a new message then makes no
// script strings or objects (which the script heap collects in pauses long enough to drop a
// frame), and tells only the bindings of a value that changed. The body text, its colours and the
// attachment come as one value each and are read out into their parts.
#pragma once

#include <QMetaProperty>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

#include "ui/controls/message_row_items.h"

namespace tovren::ui {

// One reaction chip of a row: the row keeps one per chip it has drawn and hands it each message's
// reaction in place, so a chip reads plain values and a hand-over makes no script objects. A chip
// the message does not use keeps the reaction it showed last.
class ReactionChipValue : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("A message row's reaction chip")
  Q_PROPERTY(QString key READ key NOTIFY changed FINAL)
  Q_PROPERTY(QString shownKey READ shown_key NOTIFY changed FINAL)
  Q_PROPERTY(int count READ count NOTIFY changed FINAL)
  Q_PROPERTY(bool mine READ mine NOTIFY changed FINAL)
  Q_PROPERTY(QString tooltip READ tooltip NOTIFY changed FINAL)
  Q_PROPERTY(int tooltipNames READ tooltip_names NOTIFY changed FINAL)
  Q_PROPERTY(QString tooltipMarkup READ tooltip_markup NOTIFY changed FINAL)
  Q_PROPERTY(bool picture READ picture NOTIFY changed FINAL)
  // A custom key's picture (an opaque value AvatarView draws); none until it arrived.
  Q_PROPERTY(QVariant image READ image NOTIFY changed FINAL)
  // An "mxc://" key, drawn as its picture rather than as text.
  Q_PROPERTY(bool custom READ custom NOTIFY changed FINAL)
  // The element ids of the chip and its key, count and picture: "message-reaction-" with the
  // row's place and the chip's, made here as the row moves rather than by script on each hand-over.
  Q_PROPERTY(QString name READ name NOTIFY named FINAL)
  Q_PROPERTY(QString keyName READ key_name NOTIFY named FINAL)
  Q_PROPERTY(QString countName READ count_name NOTIFY named FINAL)
  Q_PROPERTY(QString pictureName READ picture_name NOTIFY named FINAL)

 public:
  using QObject::QObject;
  void take(const MessageReaction& reaction);
  // Named for the chip at `position` of the row at `row`.
  void name_for(int row, int position);
  // Whether the row's message has a reaction for this chip: only a chip in use carries the names.
  void set_used(bool used);
  // The chip's items, which this names ("" while the chip is not in use): a name set here costs
  // the row's hand-over no script string, as a bound name does on every message.
  Q_INVOKABLE void nameItems(QObject* chip, QObject* key, QObject* picture, QObject* count);

  const QString& key() const { return key_; }
  const QString& shown_key() const { return shown_key_; }
  int count() const { return count_; }
  bool mine() const { return mine_; }
  const QString& tooltip() const { return tooltip_; }
  int tooltip_names() const { return tooltip_names_; }
  const QString& tooltip_markup() const { return tooltip_markup_; }
  bool picture() const { return picture_; }
  const QVariant& image() const { return image_; }
  bool custom() const { return key_.startsWith(QStringLiteral("mxc://")); }
  const QString& name() const { return name_; }
  const QString& key_name() const { return key_name_; }
  const QString& count_name() const { return count_name_; }
  const QString& picture_name() const { return picture_name_; }

 signals:
  void changed();
  void named();

 private:
  void name_items();

  QString name_, key_name_, count_name_, picture_name_;
  QPointer<QObject> chip_item_, key_item_, picture_item_, count_item_;
  bool used_ = false;
  MessageReaction taken_;
  QString key_, shown_key_;
  int count_ = 0;
  bool mine_ = false;
  QString tooltip_;
  int tooltip_names_ = 0;
  QString tooltip_markup_;
  bool picture_ = false;
  QVariant image_;
};

class MessageRowItem : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString eventId READ event_id WRITE set_event_id NOTIFY eventIdChanged REQUIRED FINAL)
  Q_PROPERTY(QString rowKey READ row_key WRITE set_row_key NOTIFY rowKeyChanged REQUIRED FINAL)
  Q_PROPERTY(QString accessibleLabel READ accessible_label WRITE set_accessible_label NOTIFY accessibleLabelChanged REQUIRED FINAL)
  Q_PROPERTY(QString senderName READ sender_name WRITE set_sender_name NOTIFY senderNameChanged REQUIRED FINAL)
  Q_PROPERTY(QString sender READ sender_id WRITE set_sender_id NOTIFY senderChanged REQUIRED FINAL)
  Q_PROPERTY(QString body READ body WRITE set_body NOTIFY bodyChanged REQUIRED FINAL)
  Q_PROPERTY(QString timeText READ time_text WRITE set_time_text NOTIFY timeTextChanged REQUIRED FINAL)
  Q_PROPERTY(QString deletedReason READ deleted_reason WRITE set_deleted_reason NOTIFY deletedReasonChanged REQUIRED FINAL)
  Q_PROPERTY(QString replySender READ reply_sender WRITE set_reply_sender NOTIFY replySenderChanged REQUIRED FINAL)
  Q_PROPERTY(QString replyBody READ reply_body WRITE set_reply_body NOTIFY replyBodyChanged REQUIRED FINAL)
  Q_PROPERTY(QString mediaKind READ media_kind WRITE set_media_kind NOTIFY mediaKindChanged REQUIRED FINAL)
  Q_PROPERTY(QString mediaUrl READ media_url WRITE set_media_url NOTIFY mediaUrlChanged REQUIRED FINAL)
  Q_PROPERTY(QString previewTitle READ preview_title WRITE set_preview_title NOTIFY previewTitleChanged REQUIRED FINAL)
  Q_PROPERTY(QString previewDescription READ preview_description WRITE set_preview_description NOTIFY previewDescriptionChanged REQUIRED FINAL)
  Q_PROPERTY(QString previewUrl READ preview_url WRITE set_preview_url NOTIFY previewUrlChanged REQUIRED FINAL)
  Q_PROPERTY(QString previewImage READ preview_image WRITE set_preview_image NOTIFY previewImageChanged REQUIRED FINAL)
  Q_PROPERTY(QString previewHost READ preview_host WRITE set_preview_host NOTIFY previewHostChanged REQUIRED FINAL)
  Q_PROPERTY(QString unencryptedLabel READ unencrypted_label WRITE set_unencrypted_label NOTIFY unencryptedLabelChanged REQUIRED FINAL)
  Q_PROPERTY(QString unencryptedTooltip READ unencrypted_tooltip WRITE set_unencrypted_tooltip NOTIFY unencryptedTooltipChanged REQUIRED FINAL)
  Q_PROPERTY(QString senderDeviceLabel READ sender_device_label WRITE set_sender_device_label NOTIFY senderDeviceLabelChanged REQUIRED FINAL)
  Q_PROPERTY(QString senderDeviceTooltip READ sender_device_tooltip WRITE set_sender_device_tooltip NOTIFY senderDeviceTooltipChanged REQUIRED FINAL)
  Q_PROPERTY(QString identityChangedLabel READ identity_changed_label WRITE set_identity_changed_label NOTIFY identityChangedLabelChanged REQUIRED FINAL)
  Q_PROPERTY(QString identityChangedTooltip READ identity_changed_tooltip WRITE set_identity_changed_tooltip NOTIFY identityChangedTooltipChanged REQUIRED FINAL)
  Q_PROPERTY(QString sendError READ send_error WRITE set_send_error NOTIFY sendErrorChanged REQUIRED FINAL)
  Q_PROPERTY(bool showHeader READ show_header WRITE set_show_header NOTIFY showHeaderChanged REQUIRED FINAL)
  Q_PROPERTY(bool deleted READ deleted WRITE set_deleted NOTIFY deletedChanged REQUIRED FINAL)
  Q_PROPERTY(bool edited READ edited WRITE set_edited NOTIFY editedChanged REQUIRED FINAL)
  Q_PROPERTY(bool pending READ pending WRITE set_pending NOTIFY pendingChanged REQUIRED FINAL)
  Q_PROPERTY(bool hasReply READ has_reply WRITE set_has_reply NOTIFY hasReplyChanged REQUIRED FINAL)
  Q_PROPERTY(bool hasLinkPreview READ has_link_preview WRITE set_has_link_preview NOTIFY hasLinkPreviewChanged REQUIRED FINAL)
  Q_PROPERTY(bool previewPictureOnly READ preview_picture_only WRITE set_preview_picture_only NOTIFY previewPictureOnlyChanged REQUIRED FINAL)
  Q_PROPERTY(bool previewSizeKnown READ preview_size_known WRITE set_preview_size_known NOTIFY previewSizeKnownChanged REQUIRED FINAL)
  Q_PROPERTY(bool highlighted READ highlighted WRITE set_highlighted NOTIFY highlightedChanged REQUIRED FINAL)
  Q_PROPERTY(bool sendFailed READ send_failed WRITE set_send_failed NOTIFY sendFailedChanged REQUIRED FINAL)
  Q_PROPERTY(int threadReplies READ thread_replies WRITE set_thread_replies NOTIFY threadRepliesChanged REQUIRED FINAL)
  Q_PROPERTY(double previewImageWidth READ preview_image_width WRITE set_preview_image_width NOTIFY previewImageWidthChanged REQUIRED FINAL)
  Q_PROPERTY(double previewImageHeight READ preview_image_height WRITE set_preview_image_height NOTIFY previewImageHeightChanged REQUIRED FINAL)
  Q_PROPERTY(tovren::ui::MessageBodyText bodyText READ body_text WRITE set_body_text NOTIFY bodyTextChanged REQUIRED FINAL)
  // (normal, high contrast)
  Q_PROPERTY(QStringList bodyColours READ body_colours WRITE set_body_colours NOTIFY bodyColoursChanged REQUIRED FINAL)
  Q_PROPERTY(tovren::ui::MessageAttachment attachment READ attachment WRITE set_attachment NOTIFY attachmentChanged REQUIRED FINAL)
  // The sender's avatar and the decrypted picture (opaque values AvatarView and MessagePictureView
  // draw), held here so a hand-over makes no script object for them.
  Q_PROPERTY(QVariant avatar READ avatar WRITE set_avatar NOTIFY avatarChanged REQUIRED FINAL)
  Q_PROPERTY(QVariant mediaPicture READ media_picture WRITE set_media_picture NOTIFY mediaPictureChanged REQUIRED FINAL)
  // Thread summaries: a thread root's (empty otherwise).
  Q_PROPERTY(tovren::ui::MessageThreadSummary threadSummary READ thread_summary WRITE set_thread_summary NOTIFY threadSummaryChanged REQUIRED FINAL)
  Q_PROPERTY(bool hasThreadSummary READ has_thread_summary NOTIFY hasThreadSummaryChanged FINAL)
  // Reactions: a list of messageReaction, read out into the chips (reactionChip) of which as many are made as the most reactions the row has shown.
  Q_PROPERTY(QVariantList reactions READ reactions WRITE set_reactions NOTIFY reactionsChanged REQUIRED FINAL)
  Q_PROPERTY(int reactionCount READ reaction_count NOTIFY reactionCountChanged FINAL)
  Q_PROPERTY(int reactionChipsMade READ reaction_chips_made NOTIFY reactionChipsMadeChanged FINAL)
  // The row's place in the list, and the element id of its "Add Reaction" button that follows it.
  Q_PROPERTY(int index READ index WRITE set_index NOTIFY indexChanged REQUIRED FINAL)
  Q_PROPERTY(QString addReactionName READ add_reaction_name NOTIFY indexChanged FINAL)
  Q_PROPERTY(bool bodyShown READ body_shown NOTIFY bodyShownChanged FINAL)
  Q_PROPERTY(bool bodyPlain READ body_plain NOTIFY bodyPlainChanged FINAL)
  // A row waiting in the list's pool for its next message: it answers to no message's name and
  // opens none of its message's menu, picker or editor.
  Q_PROPERTY(bool pooled READ pooled WRITE set_pooled NOTIFY pooledChanged FINAL)
  // Set a while after the row was made, once the list has settled: the row then makes, hidden,
  // the parts only some messages show (a reply's quote, reactions, a picture's tile, a file's
  // card), so that scrolling hands it such a message without making them within a frame.
  Q_PROPERTY(bool partsAhead READ parts_ahead NOTIFY partsAheadChanged FINAL)
  // The rows whose menu, inline editor and emoji picker are open (the view's, "" for none), and
  // whether that is this row.
  Q_PROPERTY(QString openMenuRow READ open_menu_row WRITE set_open_menu_row NOTIFY openMenuRowChanged FINAL)
  Q_PROPERTY(QString openEditorRow READ open_editor_row WRITE set_open_editor_row NOTIFY openEditorRowChanged FINAL)
  Q_PROPERTY(QString openPickerRow READ open_picker_row WRITE set_open_picker_row NOTIFY openPickerRowChanged FINAL)
  Q_PROPERTY(bool actionsMenuOpen READ actions_menu_open NOTIFY actionsMenuOpenChanged FINAL)
  Q_PROPERTY(bool editingInline READ editing_inline NOTIFY editingInlineChanged FINAL)
  Q_PROPERTY(bool reactionPickerOpen READ reaction_picker_open NOTIFY reactionPickerOpenChanged FINAL)
  Q_PROPERTY(QString bodyHtml READ body_html NOTIFY bodyHtmlChanged FINAL)
  Q_PROPERTY(bool bodyCollapsed READ body_collapsed NOTIFY bodyCollapsedChanged FINAL)
  // A long expanded body shown a part at a time (which part: bodyText).
  Q_PROPERTY(bool bodyInParts READ body_in_parts NOTIFY bodyInPartsChanged FINAL)
  Q_PROPERTY(QString bodyColour READ body_colour NOTIFY bodyColourChanged FINAL)
  Q_PROPERTY(QString bodyContrastColour READ body_contrast_colour NOTIFY bodyContrastColourChanged FINAL)
  Q_PROPERTY(QString attachmentKind READ attachment_kind NOTIFY attachmentKindChanged FINAL)
  Q_PROPERTY(double attachmentTileWidth READ attachment_tile_width NOTIFY attachmentTileWidthChanged FINAL)
  Q_PROPERTY(double attachmentTileHeight READ attachment_tile_height NOTIFY attachmentTileHeightChanged FINAL)
  Q_PROPERTY(QString attachmentPlaceholder READ attachment_placeholder NOTIFY attachmentPlaceholderChanged FINAL)
  Q_PROPERTY(QString attachmentName READ attachment_name NOTIFY attachmentNameChanged FINAL)
  Q_PROPERTY(QString attachmentStatus READ attachment_status NOTIFY attachmentStatusChanged FINAL)

 public:
  explicit MessageRowItem(QQuickItem* parent = nullptr) : QQuickItem(parent) { follow_row(); }

 protected:
  void componentComplete() override;
  void itemChange(ItemChange change, const ItemChangeData& data) override;

 public:

  const QString& event_id() const { return event_id_; }
  void set_event_id(const QString& value) { if (event_id_ == value) return; event_id_ = value; emit eventIdChanged(); }
  const QString& row_key() const { return row_key_; }
  void set_row_key(const QString& value) {
    if (row_key_ == value) return;
    row_key_ = value;
    emit rowKeyChanged();
    follow_row();
  }
  const QString& accessible_label() const { return accessible_label_; }
  void set_accessible_label(const QString& value) { if (accessible_label_ == value) return; accessible_label_ = value; emit accessibleLabelChanged(); }
  const QString& sender_name() const { return sender_name_; }
  void set_sender_name(const QString& value) { if (sender_name_ == value) return; sender_name_ = value; emit senderNameChanged(); }
  const QString& sender_id() const { return sender_id_; }
  void set_sender_id(const QString& value) { if (sender_id_ == value) return; sender_id_ = value; emit senderChanged(); }
  const QString& body() const { return body_; }
  void set_body(const QString& value) { if (body_ == value) return; body_ = value; emit bodyChanged(); }
  const QString& time_text() const { return time_text_; }
  void set_time_text(const QString& value) { if (time_text_ == value) return; time_text_ = value; emit timeTextChanged(); }
  const QString& deleted_reason() const { return deleted_reason_; }
  void set_deleted_reason(const QString& value) { if (deleted_reason_ == value) return; deleted_reason_ = value; emit deletedReasonChanged(); }
  const QString& reply_sender() const { return reply_sender_; }
  void set_reply_sender(const QString& value) { if (reply_sender_ == value) return; reply_sender_ = value; emit replySenderChanged(); }
  const QString& reply_body() const { return reply_body_; }
  void set_reply_body(const QString& value) { if (reply_body_ == value) return; reply_body_ = value; emit replyBodyChanged(); }
  const QString& media_kind() const { return media_kind_; }
  void set_media_kind(const QString& value) { if (media_kind_ == value) return; media_kind_ = value; emit mediaKindChanged(); }
  const QString& media_url() const { return media_url_; }
  void set_media_url(const QString& value) { if (media_url_ == value) return; media_url_ = value; emit mediaUrlChanged(); }
  const QString& preview_title() const { return preview_title_; }
  void set_preview_title(const QString& value) { if (preview_title_ == value) return; preview_title_ = value; emit previewTitleChanged(); }
  const QString& preview_description() const { return preview_description_; }
  void set_preview_description(const QString& value) { if (preview_description_ == value) return; preview_description_ = value; emit previewDescriptionChanged(); }
  const QString& preview_url() const { return preview_url_; }
  void set_preview_url(const QString& value) { if (preview_url_ == value) return; preview_url_ = value; emit previewUrlChanged(); }
  const QString& preview_image() const { return preview_image_; }
  void set_preview_image(const QString& value) { if (preview_image_ == value) return; preview_image_ = value; emit previewImageChanged(); }
  const QString& preview_host() const { return preview_host_; }
  void set_preview_host(const QString& value) { if (preview_host_ == value) return; preview_host_ = value; emit previewHostChanged(); }
  const QString& unencrypted_label() const { return unencrypted_label_; }
  void set_unencrypted_label(const QString& value) { if (unencrypted_label_ == value) return; unencrypted_label_ = value; emit unencryptedLabelChanged(); }
  const QString& unencrypted_tooltip() const { return unencrypted_tooltip_; }
  void set_unencrypted_tooltip(const QString& value) { if (unencrypted_tooltip_ == value) return; unencrypted_tooltip_ = value; emit unencryptedTooltipChanged(); }
  const QString& sender_device_label() const { return sender_device_label_; }
  void set_sender_device_label(const QString& value) { if (sender_device_label_ == value) return; sender_device_label_ = value; emit senderDeviceLabelChanged(); }
  const QString& sender_device_tooltip() const { return sender_device_tooltip_; }
  void set_sender_device_tooltip(const QString& value) { if (sender_device_tooltip_ == value) return; sender_device_tooltip_ = value; emit senderDeviceTooltipChanged(); }
  const QString& identity_changed_label() const { return identity_changed_label_; }
  void set_identity_changed_label(const QString& value) { if (identity_changed_label_ == value) return; identity_changed_label_ = value; emit identityChangedLabelChanged(); }
  const QString& identity_changed_tooltip() const { return identity_changed_tooltip_; }
  void set_identity_changed_tooltip(const QString& value) { if (identity_changed_tooltip_ == value) return; identity_changed_tooltip_ = value; emit identityChangedTooltipChanged(); }
  const QString& send_error() const { return send_error_; }
  void set_send_error(const QString& value) { if (send_error_ == value) return; send_error_ = value; emit sendErrorChanged(); }
  bool show_header() const { return show_header_; }
  void set_show_header(bool value) { if (show_header_ == value) return; show_header_ = value; emit showHeaderChanged(); }
  bool deleted() const { return deleted_; }
  void set_deleted(bool value) { if (deleted_ == value) return; deleted_ = value; emit deletedChanged(); }
  bool edited() const { return edited_; }
  void set_edited(bool value) { if (edited_ == value) return; edited_ = value; emit editedChanged(); }
  bool pending() const { return pending_; }
  void set_pending(bool value) { if (pending_ == value) return; pending_ = value; emit pendingChanged(); }
  bool has_reply() const { return has_reply_; }
  void set_has_reply(bool value) { if (has_reply_ == value) return; has_reply_ = value; emit hasReplyChanged(); }
  bool has_link_preview() const { return has_link_preview_; }
  void set_has_link_preview(bool value) { if (has_link_preview_ == value) return; has_link_preview_ = value; emit hasLinkPreviewChanged(); }
  bool preview_picture_only() const { return preview_picture_only_; }
  void set_preview_picture_only(bool value) { if (preview_picture_only_ == value) return; preview_picture_only_ = value; emit previewPictureOnlyChanged(); }
  bool preview_size_known() const { return preview_size_known_; }
  void set_preview_size_known(bool value) { if (preview_size_known_ == value) return; preview_size_known_ = value; emit previewSizeKnownChanged(); }
  bool highlighted() const { return highlighted_; }
  void set_highlighted(bool value) { if (highlighted_ == value) return; highlighted_ = value; emit highlightedChanged(); }
  bool send_failed() const { return send_failed_; }
  void set_send_failed(bool value) { if (send_failed_ == value) return; send_failed_ = value; emit sendFailedChanged(); }
  int thread_replies() const { return thread_replies_; }
  void set_thread_replies(int value) { if (thread_replies_ == value) return; thread_replies_ = value; emit threadRepliesChanged(); }
  double preview_image_width() const { return preview_image_width_; }
  void set_preview_image_width(double value) { if (preview_image_width_ == value) return; preview_image_width_ = value; emit previewImageWidthChanged(); }
  double preview_image_height() const { return preview_image_height_; }
  void set_preview_image_height(double value) { if (preview_image_height_ == value) return; preview_image_height_ = value; emit previewImageHeightChanged(); }

  bool pooled() const { return pooled_; }
  bool parts_ahead() const { return parts_ahead_; }
  // Makes the parts now (rows make them by themselves when the program is idle).
  void make_parts_ahead();
  void set_pooled(bool value) {
    if (pooled_ == value) return;
    pooled_ = value;
    emit pooledChanged();
    follow_row();
  }
  const QString& open_menu_row() const { return open_menu_row_; }
  void set_open_menu_row(const QString& value) { take_open(open_menu_row_, value, &MessageRowItem::openMenuRowChanged); }
  const QString& open_editor_row() const { return open_editor_row_; }
  void set_open_editor_row(const QString& value) { take_open(open_editor_row_, value, &MessageRowItem::openEditorRowChanged); }
  const QString& open_picker_row() const { return open_picker_row_; }
  void set_open_picker_row(const QString& value) { take_open(open_picker_row_, value, &MessageRowItem::openPickerRowChanged); }
  bool actions_menu_open() const { return actions_menu_open_; }
  bool editing_inline() const { return editing_inline_; }
  bool reaction_picker_open() const { return reaction_picker_open_; }

  const MessageBodyText& body_text() const { return body_text_; }
  void set_body_text(const MessageBodyText& value);
  const QStringList& body_colours() const { return body_colours_; }
  void set_body_colours(const QStringList& value);
  const MessageAttachment& attachment() const { return attachment_; }
  void set_attachment(const MessageAttachment& value);
  bool body_shown() const { return body_shown_; }
  bool body_plain() const { return body_plain_; }
  const QString& body_html() const { return body_html_; }
  bool body_collapsed() const { return body_collapsed_; }
  bool body_in_parts() const { return body_in_parts_; }
  const QString& body_colour() const { return body_colour_; }
  const QString& body_contrast_colour() const { return body_contrast_colour_; }
  const QString& attachment_kind() const { return attachment_kind_; }
  double attachment_tile_width() const { return attachment_tile_width_; }
  double attachment_tile_height() const { return attachment_tile_height_; }
  const QString& attachment_placeholder() const { return attachment_placeholder_; }
  const QString& attachment_name() const { return attachment_name_; }
  const QString& attachment_status() const { return attachment_status_; }

  const QVariant& avatar() const { return avatar_; }
  void set_avatar(const QVariant& value) {
    if (same_value(avatar_, value)) return;
    avatar_ = value;
    avatar_view_.show(avatar_);
    emit avatarChanged();
  }
  const QVariant& media_picture() const { return media_picture_; }
  void set_media_picture(const QVariant& value) {
    if (same_value(media_picture_, value)) return;
    media_picture_ = value;
    picture_view_.show(media_picture_);
    emit mediaPictureChanged();
  }
  const MessageThreadSummary& thread_summary() const { return thread_summary_; }
  void set_thread_summary(const MessageThreadSummary& value);
  bool has_thread_summary() const { return has_thread_summary_; }
  const QVariantList& reactions() const { return reactions_; }
  void set_reactions(const QVariantList& value);
  int reaction_count() const { return static_cast<int>(reactions_.size()); }
  int reaction_chips_made() const { return static_cast<int>(chips_.size()); }
  int index() const { return index_; }
  void set_index(int value);
  const QString& add_reaction_name() const { return add_reaction_name_; }
  // The chip at `index` (null past the chips made).
  Q_INVOKABLE tovren::ui::ReactionChipValue* reactionChip(int index) const;
  // The "Add Reaction" button after the chips, which this names (addReactionName while the
  // message has reactions, else ""), as the chips are named.
  Q_INVOKABLE void nameAddReaction(QObject* button);
  // The views that draw the sender's avatar (its "image") and the decrypted picture (its
  // "picture"): the row hands them each message's value itself. A binding to such an opaque value
  // wraps it in a script object each time, and a list handing its rows new messages makes many.
  Q_INVOKABLE void drawAvatarIn(QObject* view) { avatar_view_.take(view, "image", avatar_); }
  Q_INVOKABLE void drawPictureIn(QObject* view) { picture_view_.take(view, "picture", media_picture_); }

 signals:
  void avatarChanged();
  void mediaPictureChanged();
  void threadSummaryChanged();
  void hasThreadSummaryChanged();
  void reactionsChanged();
  void reactionCountChanged();
  void reactionChipsMadeChanged();
  void indexChanged();
  void eventIdChanged();
  void rowKeyChanged();
  void accessibleLabelChanged();
  void senderNameChanged();
  void senderChanged();
  void bodyChanged();
  void timeTextChanged();
  void deletedReasonChanged();
  void replySenderChanged();
  void replyBodyChanged();
  void mediaKindChanged();
  void mediaUrlChanged();
  void previewTitleChanged();
  void previewDescriptionChanged();
  void previewUrlChanged();
  void previewImageChanged();
  void previewHostChanged();
  void unencryptedLabelChanged();
  void unencryptedTooltipChanged();
  void senderDeviceLabelChanged();
  void senderDeviceTooltipChanged();
  void identityChangedLabelChanged();
  void identityChangedTooltipChanged();
  void sendErrorChanged();
  void showHeaderChanged();
  void deletedChanged();
  void editedChanged();
  void pendingChanged();
  void hasReplyChanged();
  void hasLinkPreviewChanged();
  void previewPictureOnlyChanged();
  void previewSizeKnownChanged();
  void highlightedChanged();
  void sendFailedChanged();
  void threadRepliesChanged();
  void previewImageWidthChanged();
  void previewImageHeightChanged();
  void bodyTextChanged();
  void pooledChanged();
  void partsAheadChanged();
  void openMenuRowChanged();
  void openEditorRowChanged();
  void openPickerRowChanged();
  void actionsMenuOpenChanged();
  void editingInlineChanged();
  void reactionPickerOpenChanged();
  void bodyColoursChanged();
  void attachmentChanged();
  void bodyShownChanged();
  void bodyPlainChanged();
  void bodyHtmlChanged();
  void bodyCollapsedChanged();
  void bodyInPartsChanged();
  void bodyColourChanged();
  void bodyContrastColourChanged();
  void attachmentKindChanged();
  void attachmentTileWidthChanged();
  void attachmentTileHeightChanged();
  void attachmentPlaceholderChanged();
  void attachmentNameChanged();
  void attachmentStatusChanged();

 private:
  void take_open(QString& held, const QString& value, void (MessageRowItem::*changed)()) {
    if (held == value) return;
    held = value;
    emit (this->*changed)();
    follow_row();
  }
  // The name and the open states, after the row's key, its pool state or an open row changed.
  void follow_row();
  // Keeps the row among its list's rows in their order: a screen reader reads the rows in the
  // order of the list's children, which rows handed on to other messages (or made for older ones
  // scrolled into view) would leave shuffled.
  void keep_in_row_order();
  // Opaque values of the same type compare by what they hold; an empty one equals only another.
  static bool same_value(const QVariant& a, const QVariant& b) { return a.metaType() == b.metaType() && a == b; }
  void take_body_shown(bool value) { if (body_shown_ == value) return; body_shown_ = value; emit bodyShownChanged(); }
  void take_body_plain(bool value) { if (body_plain_ == value) return; body_plain_ = value; emit bodyPlainChanged(); }
  void take_body_html(const QString& value) { if (body_html_ == value) return; body_html_ = value; emit bodyHtmlChanged(); }
  void take_body_collapsed(bool value) { if (body_collapsed_ == value) return; body_collapsed_ = value; emit bodyCollapsedChanged(); }
  void take_body_in_parts(bool value) { if (body_in_parts_ == value) return; body_in_parts_ = value; emit bodyInPartsChanged(); }
  void take_body_colour(const QString& value) { if (body_colour_ == value) return; body_colour_ = value; emit bodyColourChanged(); }
  void take_body_contrast_colour(const QString& value) { if (body_contrast_colour_ == value) return; body_contrast_colour_ = value; emit bodyContrastColourChanged(); }
  void take_attachment_kind(const QString& value) { if (attachment_kind_ == value) return; attachment_kind_ = value; emit attachmentKindChanged(); }
  void take_attachment_tile_width(double value) { if (attachment_tile_width_ == value) return; attachment_tile_width_ = value; emit attachmentTileWidthChanged(); }
  void take_attachment_tile_height(double value) { if (attachment_tile_height_ == value) return; attachment_tile_height_ = value; emit attachmentTileHeightChanged(); }
  void take_attachment_placeholder(const QString& value) { if (attachment_placeholder_ == value) return; attachment_placeholder_ = value; emit attachmentPlaceholderChanged(); }
  void take_attachment_name(const QString& value) { if (attachment_name_ == value) return; attachment_name_ = value; emit attachmentNameChanged(); }
  void take_attachment_status(const QString& value) { if (attachment_status_ == value) return; attachment_status_ = value; emit attachmentStatusChanged(); }

  QString event_id_;
  QString row_key_;
  QString accessible_label_;
  QString sender_name_;
  QString sender_id_;
  QString body_;
  QString time_text_;
  QString deleted_reason_;
  QString reply_sender_;
  QString reply_body_;
  QString media_kind_;
  QString media_url_;
  QString preview_title_;
  QString preview_description_;
  QString preview_url_;
  QString preview_image_;
  QString preview_host_;
  QString unencrypted_label_;
  QString unencrypted_tooltip_;
  QString sender_device_label_;
  QString sender_device_tooltip_;
  QString identity_changed_label_;
  QString identity_changed_tooltip_;
  QString send_error_;
  bool show_header_ = false;
  bool deleted_ = false;
  bool edited_ = false;
  bool pending_ = false;
  bool has_reply_ = false;
  bool has_link_preview_ = false;
  bool preview_picture_only_ = false;
  bool preview_size_known_ = false;
  bool highlighted_ = false;
  bool send_failed_ = false;
  int thread_replies_ = 0;
  double preview_image_width_ = 0;
  double preview_image_height_ = 0;
  bool body_shown_ = false;
  bool body_plain_ = false;
  QString body_html_;
  bool body_collapsed_ = false;
  bool body_in_parts_ = false;
  QString body_colour_;
  QString body_contrast_colour_;
  QString attachment_kind_;
  double attachment_tile_width_ = 0;
  double attachment_tile_height_ = 0;
  QString attachment_placeholder_;
  QString attachment_name_;
  QString attachment_status_;
  bool pooled_ = false;
  bool parts_ahead_ = false;
  QString open_menu_row_, open_editor_row_, open_picker_row_;
  bool actions_menu_open_ = false, editing_inline_ = false, reaction_picker_open_ = false;
  MessageBodyText body_text_;
  QStringList body_colours_;
  MessageAttachment attachment_;
  QVariant avatar_;
  QVariant media_picture_;
  MessageThreadSummary thread_summary_;
  bool has_thread_summary_ = false;
  QVariantList reactions_;
  std::vector<ReactionChipValue*> chips_;  // children of the row
  int index_ = -1;
  QString add_reaction_name_ = QStringLiteral("add-inline-reaction--1");
  QPointer<QObject> add_reaction_item_;
  void name_add_reaction();
  // A view's property the row writes its value to.
  class ValueSink {
   public:
    void take(QObject* view, const char* property, const QVariant& value);
    void show(const QVariant& value) {
      if (view_) property_.write(view_, value);
    }

   private:
    QPointer<QObject> view_;
    QMetaProperty property_;
  };
  ValueSink avatar_view_, picture_view_;
};

}  // namespace tovren::ui
