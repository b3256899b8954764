// The message row the timeline's list hands from message to message while it scrolls. The row's
// values are held here rather than as QML properties: handing a row a new message then makes no
// script strings or objects (which the script heap collects in pauses long enough to drop a
// frame), and tells only the bindings of a value that changed. The body text, its colours and the
// attachment come as one value each and are read out into their parts.
#pragma once

#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tovren::ui {

class MessageRowItem : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString eventId READ event_id WRITE set_event_id NOTIFY eventIdChanged REQUIRED)
  Q_PROPERTY(QString rowKey READ row_key WRITE set_row_key NOTIFY rowKeyChanged REQUIRED)
  Q_PROPERTY(QString accessibleLabel READ accessible_label WRITE set_accessible_label NOTIFY accessibleLabelChanged REQUIRED)
  Q_PROPERTY(QString senderName READ sender_name WRITE set_sender_name NOTIFY senderNameChanged REQUIRED)
  Q_PROPERTY(QString sender READ sender_id WRITE set_sender_id NOTIFY senderChanged REQUIRED)
  Q_PROPERTY(QString body READ body WRITE set_body NOTIFY bodyChanged REQUIRED)
  Q_PROPERTY(QString timeText READ time_text WRITE set_time_text NOTIFY timeTextChanged REQUIRED)
  Q_PROPERTY(QString deletedReason READ deleted_reason WRITE set_deleted_reason NOTIFY deletedReasonChanged REQUIRED)
  Q_PROPERTY(QString replySender READ reply_sender WRITE set_reply_sender NOTIFY replySenderChanged REQUIRED)
  Q_PROPERTY(QString replyBody READ reply_body WRITE set_reply_body NOTIFY replyBodyChanged REQUIRED)
  Q_PROPERTY(QString mediaKind READ media_kind WRITE set_media_kind NOTIFY mediaKindChanged REQUIRED)
  Q_PROPERTY(QString mediaUrl READ media_url WRITE set_media_url NOTIFY mediaUrlChanged REQUIRED)
  Q_PROPERTY(QString previewTitle READ preview_title WRITE set_preview_title NOTIFY previewTitleChanged REQUIRED)
  Q_PROPERTY(QString previewDescription READ preview_description WRITE set_preview_description NOTIFY previewDescriptionChanged REQUIRED)
  Q_PROPERTY(QString previewUrl READ preview_url WRITE set_preview_url NOTIFY previewUrlChanged REQUIRED)
  Q_PROPERTY(QString previewImage READ preview_image WRITE set_preview_image NOTIFY previewImageChanged REQUIRED)
  Q_PROPERTY(QString previewHost READ preview_host WRITE set_preview_host NOTIFY previewHostChanged REQUIRED)
  Q_PROPERTY(QString unencryptedLabel READ unencrypted_label WRITE set_unencrypted_label NOTIFY unencryptedLabelChanged REQUIRED)
  Q_PROPERTY(QString unencryptedTooltip READ unencrypted_tooltip WRITE set_unencrypted_tooltip NOTIFY unencryptedTooltipChanged REQUIRED)
  Q_PROPERTY(QString sendError READ send_error WRITE set_send_error NOTIFY sendErrorChanged REQUIRED)
  Q_PROPERTY(bool showHeader READ show_header WRITE set_show_header NOTIFY showHeaderChanged REQUIRED)
  Q_PROPERTY(bool deleted READ deleted WRITE set_deleted NOTIFY deletedChanged REQUIRED)
  Q_PROPERTY(bool edited READ edited WRITE set_edited NOTIFY editedChanged REQUIRED)
  Q_PROPERTY(bool pending READ pending WRITE set_pending NOTIFY pendingChanged REQUIRED)
  Q_PROPERTY(bool hasReply READ has_reply WRITE set_has_reply NOTIFY hasReplyChanged REQUIRED)
  Q_PROPERTY(bool hasLinkPreview READ has_link_preview WRITE set_has_link_preview NOTIFY hasLinkPreviewChanged REQUIRED)
  Q_PROPERTY(bool previewPictureOnly READ preview_picture_only WRITE set_preview_picture_only NOTIFY previewPictureOnlyChanged REQUIRED)
  Q_PROPERTY(bool previewSizeKnown READ preview_size_known WRITE set_preview_size_known NOTIFY previewSizeKnownChanged REQUIRED)
  Q_PROPERTY(bool highlighted READ highlighted WRITE set_highlighted NOTIFY highlightedChanged REQUIRED)
  Q_PROPERTY(bool sendFailed READ send_failed WRITE set_send_failed NOTIFY sendFailedChanged REQUIRED)
  Q_PROPERTY(int threadReplies READ thread_replies WRITE set_thread_replies NOTIFY threadRepliesChanged REQUIRED)
  Q_PROPERTY(double previewImageWidth READ preview_image_width WRITE set_preview_image_width NOTIFY previewImageWidthChanged REQUIRED)
  Q_PROPERTY(double previewImageHeight READ preview_image_height WRITE set_preview_image_height NOTIFY previewImageHeightChanged REQUIRED)
  // {shown, plain, html, collapsed}
  Q_PROPERTY(QVariantMap bodyText READ body_text WRITE set_body_text NOTIFY bodyTextChanged REQUIRED)
  // (normal, high contrast)
  Q_PROPERTY(QStringList bodyColours READ body_colours WRITE set_body_colours NOTIFY bodyColoursChanged REQUIRED)
  // {kind, tileWidth, tileHeight, placeholder, name, status}; a video's tile has its own fields.
  Q_PROPERTY(QVariantMap attachment READ attachment WRITE set_attachment NOTIFY attachmentChanged REQUIRED)
  Q_PROPERTY(bool bodyShown READ body_shown NOTIFY bodyShownChanged)
  Q_PROPERTY(bool bodyPlain READ body_plain NOTIFY bodyPlainChanged)
  // A row waiting in the list's pool for its next message: it answers to no message's name and
  // opens none of its message's menu, picker or editor.
  Q_PROPERTY(bool pooled READ pooled WRITE set_pooled NOTIFY pooledChanged)
  // The rows whose menu, inline editor and emoji picker are open (the view's, "" for none), and
  // whether that is this row.
  Q_PROPERTY(QString openMenuRow READ open_menu_row WRITE set_open_menu_row NOTIFY openMenuRowChanged)
  Q_PROPERTY(QString openEditorRow READ open_editor_row WRITE set_open_editor_row NOTIFY openEditorRowChanged)
  Q_PROPERTY(QString openPickerRow READ open_picker_row WRITE set_open_picker_row NOTIFY openPickerRowChanged)
  Q_PROPERTY(bool actionsMenuOpen READ actions_menu_open NOTIFY actionsMenuOpenChanged)
  Q_PROPERTY(bool editingInline READ editing_inline NOTIFY editingInlineChanged)
  Q_PROPERTY(bool reactionPickerOpen READ reaction_picker_open NOTIFY reactionPickerOpenChanged)
  Q_PROPERTY(QString bodyHtml READ body_html NOTIFY bodyHtmlChanged)
  Q_PROPERTY(bool bodyCollapsed READ body_collapsed NOTIFY bodyCollapsedChanged)
  Q_PROPERTY(QString bodyColour READ body_colour NOTIFY bodyColourChanged)
  Q_PROPERTY(QString bodyContrastColour READ body_contrast_colour NOTIFY bodyContrastColourChanged)
  Q_PROPERTY(QString attachmentKind READ attachment_kind NOTIFY attachmentKindChanged)
  Q_PROPERTY(double attachmentTileWidth READ attachment_tile_width NOTIFY attachmentTileWidthChanged)
  Q_PROPERTY(double attachmentTileHeight READ attachment_tile_height NOTIFY attachmentTileHeightChanged)
  Q_PROPERTY(QString attachmentPlaceholder READ attachment_placeholder NOTIFY attachmentPlaceholderChanged)
  Q_PROPERTY(QString attachmentName READ attachment_name NOTIFY attachmentNameChanged)
  Q_PROPERTY(QString attachmentStatus READ attachment_status NOTIFY attachmentStatusChanged)

 public:
  explicit MessageRowItem(QQuickItem* parent = nullptr) : QQuickItem(parent) { follow_row(); }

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

  const QVariantMap& body_text() const { return body_text_; }
  void set_body_text(const QVariantMap& value);
  const QStringList& body_colours() const { return body_colours_; }
  void set_body_colours(const QStringList& value);
  const QVariantMap& attachment() const { return attachment_; }
  void set_attachment(const QVariantMap& value);
  bool body_shown() const { return body_shown_; }
  bool body_plain() const { return body_plain_; }
  const QString& body_html() const { return body_html_; }
  bool body_collapsed() const { return body_collapsed_; }
  const QString& body_colour() const { return body_colour_; }
  const QString& body_contrast_colour() const { return body_contrast_colour_; }
  const QString& attachment_kind() const { return attachment_kind_; }
  double attachment_tile_width() const { return attachment_tile_width_; }
  double attachment_tile_height() const { return attachment_tile_height_; }
  const QString& attachment_placeholder() const { return attachment_placeholder_; }
  const QString& attachment_name() const { return attachment_name_; }
  const QString& attachment_status() const { return attachment_status_; }

 signals:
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
  void take_body_shown(bool value) { if (body_shown_ == value) return; body_shown_ = value; emit bodyShownChanged(); }
  void take_body_plain(bool value) { if (body_plain_ == value) return; body_plain_ = value; emit bodyPlainChanged(); }
  void take_body_html(const QString& value) { if (body_html_ == value) return; body_html_ = value; emit bodyHtmlChanged(); }
  void take_body_collapsed(bool value) { if (body_collapsed_ == value) return; body_collapsed_ = value; emit bodyCollapsedChanged(); }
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
  QString body_colour_;
  QString body_contrast_colour_;
  QString attachment_kind_;
  double attachment_tile_width_ = 0;
  double attachment_tile_height_ = 0;
  QString attachment_placeholder_;
  QString attachment_name_;
  QString attachment_status_;
  bool pooled_ = false;
  QString open_menu_row_, open_editor_row_, open_picker_row_;
  bool actions_menu_open_ = false, editing_inline_ = false, reaction_picker_open_ = false;
  QVariantMap body_text_;
  QStringList body_colours_;
  QVariantMap attachment_;
};

}  // namespace tovren::ui
