// The composer under the open conversation: its text input, its buttons, the reply bar and the
// "@name" completion. Its actions run the composer's handlers.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include "ui/composer/composer_items.h"
#include "ui/composer/composer_snapshot.h"
#include "ui/regions/keyed_list_model.h"
#include "ui/regions/region_view.h"
#include "ui/app/text_inputs.h"

// The typed property names the "@name" suggestion list the composer holds.
Q_MOC_INCLUDE("ui/composer/completion_view.h")

namespace tovren::ui {

class MentionSuggestions;

class ComposerView : public tovren::ui::RegionView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(tovren::ui::TextInputState* input READ input_object CONSTANT)
  Q_PROPERTY(QString roomTitle READ room_title NOTIFY rendered)
  Q_PROPERTY(bool attachEnabled READ attach_enabled NOTIFY rendered)
  Q_PROPERTY(QString attachTooltip READ attach_tooltip NOTIFY rendered)
  Q_PROPERTY(bool emojiEnabled READ emoji_enabled NOTIFY rendered)
  Q_PROPERTY(QString emojiTooltip READ emoji_tooltip NOTIFY rendered)
  Q_PROPERTY(bool sendEnabled READ send_enabled NOTIFY rendered)
  Q_PROPERTY(QString sendTooltip READ send_tooltip NOTIFY rendered)
  // The text field's placeholder, and whether the draft holds something to send (text that is not
  // only white space, or an attachment): the send icon is dimmed while it does not.
  Q_PROPERTY(QString placeholder READ placeholder NOTIFY rendered)
  // Whether the text field takes typing (not before the drafts load, during an account transition
  // or once the window is closing), and the tooltips of the field's three buttons.
  Q_PROPERTY(bool inputEnabled READ input_enabled NOTIFY rendered)
  Q_PROPERTY(QString attachHint READ attach_hint CONSTANT)
  Q_PROPERTY(QString emojiHint READ emoji_hint CONSTANT)
  Q_PROPERTY(QString sendHint READ send_hint CONSTANT)
  Q_PROPERTY(bool hasContent READ has_content NOTIFY contentChanged)
  // Message actions: the reply bar.
  Q_PROPERTY(bool replyShown READ reply_shown NOTIFY rendered)
  Q_PROPERTY(QString replySender READ reply_sender NOTIFY rendered)
  // Mentions: the "@name" completion.
  Q_PROPERTY(tovren::ui::MentionSuggestions* mentionSuggestions READ mention_suggestions_object CONSTANT)
  // Attachments: the tray's cards (attachmentCardItem), the encryption strip's text (empty
  // in an encrypted room), whether files dragged over the conversation are taken, the copy notice.
  Q_PROPERTY(QVariantList attachments READ attachments NOTIFY rendered)
  Q_PROPERTY(QString encryptionNotice READ encryption_notice NOTIFY rendered)
  Q_PROPERTY(int encryptionState READ encryption_state NOTIFY rendered)  // an EncryptionState
  Q_PROPERTY(bool dropEnabled READ drop_enabled NOTIFY rendered)
  Q_PROPERTY(QString dropText READ drop_text NOTIFY rendered)
  // Status: the typing line and the status area's notices, the drafts error and its actions.
  Q_PROPERTY(bool typingShown READ typing_shown NOTIFY rendered)
  Q_PROPERTY(QString typingNames READ typing_names NOTIFY rendered)
  Q_PROPERTY(QString typingSuffix READ typing_suffix NOTIFY rendered)
  Q_PROPERTY(QString loadingNotice READ loading_notice NOTIFY rendered)
  Q_PROPERTY(QString copyingNotice READ copying_notice NOTIFY rendered)
  Q_PROPERTY(QString draftsError READ drafts_error NOTIFY rendered)
  Q_PROPERTY(QString retryDraftsLabel READ retry_drafts_label NOTIFY rendered)
  Q_PROPERTY(bool closeWithoutSavingShown READ close_without_saving_shown NOTIFY rendered)
  // The queued corrections' cards (correctionCardItem).
  Q_PROPERTY(QVariantList corrections READ corrections NOTIFY rendered)

 public:
  // `input`: the root's composer text input.
  explicit ComposerView(TextInputState* input, QObject* parent = nullptr);

  // The thread pane's reply composer: its actions run with the thread's composer in the room
  // composer's place, and Enter sends into the open thread.
  void serve_thread_pane();

  bool set_snapshot(ComposerSnapshot next, RenderCause cause = RenderCause::UserAction);
  const ComposerSnapshot& snapshot() const { return snapshot_; }

  TextInputState* input() const { return input_; }
  TextInputState* input_object() const;
  QString room_title() const { return qstr(snapshot_.room_title); }
  bool attach_enabled() const { return snapshot_.attach.enabled; }
  QString attach_tooltip() const { return qstr(snapshot_.attach.tooltip); }
  bool emoji_enabled() const { return snapshot_.emoji.enabled; }
  QString emoji_tooltip() const { return qstr(snapshot_.emoji.tooltip); }
  bool send_enabled() const { return snapshot_.send.enabled; }
  QString send_tooltip() const { return qstr(snapshot_.send.tooltip); }
  QString placeholder() const { return qstr(snapshot_.placeholder); }
  bool input_enabled() const { return snapshot_.input_enabled; }
  static QString attach_hint();
  static QString emoji_hint();
  static QString send_hint();
  // The drop zone's text: the thread pane's names the reply.
  QString drop_text() const;
  bool has_content() const;
  bool reply_shown() const { return snapshot_.reply_target.has_value(); }
  QString reply_sender() const;
  // Mentions: the "@name" completion.
  MentionSuggestions* mention_suggestions() const { return mention_suggestions_; }
  MentionSuggestions* mention_suggestions_object() const;
  // Status.
  bool typing_shown() const { return snapshot_.typing.has_value(); }
  QString typing_names() const { return snapshot_.typing ? qstr(snapshot_.typing->names) : QString(); }
  QString typing_suffix() const { return snapshot_.typing ? qstr(snapshot_.typing->suffix) : QString(); }
  QString loading_notice() const { return qstr(snapshot_.status.notice_loading.value_or(std::string())); }
  QString copying_notice() const { return qstr(snapshot_.status.notice_copying.value_or(std::string())); }
  QString drafts_error() const { return qstr(snapshot_.status.drafts_error.value_or(std::string())); }
  QString retry_drafts_label() const { return qstr(snapshot_.status.retry_label); }
  bool close_without_saving_shown() const { return snapshot_.status.close_without_saving; }
  QVariantList corrections() const;

  // Enter and the send button, the reply bar's cancel, and Up in the composer (true when it opened
  // the editor on the newest own message, which uses the key up).
  Q_INVOKABLE void send();
  Q_INVOKABLE void cancelReply();
  Q_INVOKABLE bool editLastOwnMessage();
  // Emoji: the emoji button.
  Q_INVOKABLE void togglePicker();
  // Attachments: the attach button (the file chooser), the tray's remove button, files dropped on
  // the conversation, and a paste in the composer (true when the clipboard's picture was taken).
  Q_INVOKABLE void addFiles();
  Q_INVOKABLE void removeAttachment(int index);
  Q_INVOKABLE void dropFiles(const QList<QUrl>& urls);
  Q_INVOKABLE bool pasteImage();
  QVariantList attachments() const;
  QString encryption_notice() const { return qstr(snapshot_.attachments.encryption_notice); }
  bool drop_enabled() const { return snapshot_.attachments.drop_enabled; }
  int encryption_state() const { return static_cast<int>(snapshot_.attachments.encryption); }
  // Status: "retry-draft-storage" and "close-without-draft-save".
  Q_INVOKABLE void retryDraftStorage();
  Q_INVOKABLE void closeWithoutDraftSave();
  // A correction card's "Retry correction".
  Q_INVOKABLE void retryCorrection(const QString& original_transaction_id);

 signals:
  void contentChanged();

 private:
  // Runs a composer action on this view's composer.
  void act(const std::function<void(RootUpdate&)>& action);

  bool thread_pane_ = false;
  ComposerSnapshot snapshot_;
  TextInputState* input_ = nullptr;
  // Mentions: the "@name" completion.
  MentionSuggestions* mention_suggestions_ = nullptr;
};

}  // namespace tovren::ui
