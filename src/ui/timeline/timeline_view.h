// The message list of one conversation. Its snapshot carries the messages and everything around
// them; both feed one list model keyed by event id, so a refresh changes only the rows that changed.
#pragma once

#include <QAbstractItemModel>
#include <QStringList>
#include <QVariantMap>

#include "ui/regions/keyed_list_model.h"
#include "ui/regions/region_view.h"
#include "ui/timeline/timeline_snapshot.h"

namespace tovren::ui {

struct ReactionChip {
  std::string key;
  std::size_t count = 0;
  bool mine = false;
  // Reactions: who reacted, for the chip's tooltip, and how many of its first bytes name them.
  std::string tooltip;
  std::size_t tooltip_names = 0;

  bool operator==(const ReactionChip&) const = default;
};

// One drawn row: the message and what the row shows of it.
struct MessageRowData {
  std::string key;  // event id, or "local:" + transaction id for a row not yet sent
  ChatMessage message;
  std::string sender_name;
  std::string time_text;
  bool show_header = true;
  std::optional<std::string> deleted_reason;  // set for a deleted message (empty: no reason)
  std::string reply_sender;
  std::string reply_body;
  std::vector<ReactionChip> reactions;
  AvatarHandle avatar;
  std::string media_file;    // local file of the message's picture
  std::string preview_file;  // local file of its first link preview's image
  bool highlighted = false;
  // The mark of a message sent in the clear into an encrypted room: label and its tooltip (empty
  // for every other message).
  std::string unencrypted_label;
  std::string unencrypted_tooltip;

  bool operator==(const MessageRowData&) const = default;
};

inline constexpr const char* unencrypted_message_label = "Not encrypted";
inline constexpr const char* unencrypted_message_tooltip = "This message was sent without end-to-end encryption";

// The stable row key of a message.
std::string message_row_key(const ChatMessage& message);

// "HH:mm" in local time of a decimal millisecond timestamp; empty when it is not one.
std::string message_time_text(const std::string& timestamp);

// The rows for `messages` in the context of `snapshot` (grouping, replies, reactions, images).
std::vector<MessageRowData> build_message_rows(const std::vector<ChatMessage>& messages, const TimelineSnapshot& snapshot);

class Timeline : public RegionView {
  Q_OBJECT
  Q_PROPERTY(QAbstractItemModel* messages READ messages CONSTANT)
  Q_PROPERTY(QString roomId READ room_id NOTIFY rendered)
  Q_PROPERTY(QString roomTitle READ room_title NOTIFY rendered)
  Q_PROPERTY(bool attachEnabled READ attach_enabled NOTIFY rendered)
  Q_PROPERTY(QString attachTooltip READ attach_tooltip NOTIFY rendered)
  Q_PROPERTY(bool emojiEnabled READ emoji_enabled NOTIFY rendered)
  Q_PROPERTY(QString emojiTooltip READ emoji_tooltip NOTIFY rendered)
  Q_PROPERTY(bool sendEnabled READ send_enabled NOTIFY rendered)
  Q_PROPERTY(QString sendTooltip READ send_tooltip NOTIFY rendered)
  Q_PROPERTY(bool isVoiceChannel READ is_voice_channel NOTIFY rendered)
  Q_PROPERTY(bool isDirect READ is_direct NOTIFY rendered)
  // The room intro: shown, direct, title, userIdLine, text, image, initial, tileColour, showEdit,
  // editEnabled, editTooltip.
  Q_PROPERTY(QVariantMap intro READ intro NOTIFY rendered)
  Q_PROPERTY(bool loading READ loading NOTIFY rendered)
  Q_PROPERTY(bool hasOlder READ has_older NOTIFY rendered)
  Q_PROPERTY(bool loadingOlder READ loading_older NOTIFY rendered)
  Q_PROPERTY(QStringList quickReactions READ quick_reactions NOTIFY rendered)
  Q_PROPERTY(int messageCount READ message_count NOTIFY rendered)
  Q_PROPERTY(QObject* composerInput READ composer_input CONSTANT)

 public:
  explicit Timeline(QObject* parent = nullptr);

  bool set_snapshot(TimelineSnapshot next, RenderCause cause = RenderCause::UserAction);
  const TimelineSnapshot& snapshot() const { return snapshot_; }

  const KeyedListModel<MessageRowData>& row_model() const { return rows_; }

  QAbstractItemModel* messages() { return &rows_; }
  QString room_id() const { return qstr(snapshot_.room_id); }
  QString room_title() const { return qstr(snapshot_.room_title); }
  QVariantMap intro() const;
  bool attach_enabled() const { return snapshot_.attach.enabled; }
  QString attach_tooltip() const { return qstr(snapshot_.attach.tooltip); }
  bool emoji_enabled() const { return snapshot_.emoji.enabled; }
  QString emoji_tooltip() const { return qstr(snapshot_.emoji.tooltip); }
  bool send_enabled() const { return snapshot_.send.enabled; }
  QString send_tooltip() const { return qstr(snapshot_.send.tooltip); }
  bool is_voice_channel() const { return snapshot_.is_voice_channel; }
  bool is_direct() const { return snapshot_.is_direct; }
  bool loading() const { return snapshot_.loading; }
  bool has_older() const { return snapshot_.has_older; }
  bool loading_older() const { return snapshot_.loading_older; }
  QStringList quick_reactions() const;
  int message_count() const;
  // The composer's text input under the list (the root's input, set once at construction).
  QObject* composer_input() const { return composer_input_; }
  void set_composer_input(QObject* input) { composer_input_ = input; }

  // The list's position while it shows `roomId`: its top row, how far that row is scrolled off
  // and whether it is at its newest row. Kept for coming back to the room.
  Q_INVOKABLE void reportScroll(const QString& roomId, int firstRow, double offset, bool atNewest);
  // The user scrolled up to the first loaded message: the page before it is wanted.
  Q_INVOKABLE void loadOlder();

  // Reactions: a chip's click and a quick reaction of the hover bar, for the row with this key.
  Q_INVOKABLE void toggleReaction(const QString& rowKey, const QString& key);
  Q_INVOKABLE void quickReact(const QString& rowKey, const QString& emoji);

 signals:
  // The list should scroll to its newest row (the room changed).
  void resetScroll();
  // The list should take this place: its newest row, or the row scrolled off by the offset.
  void scrollRequested(bool toNewest, int firstRow, double offset);
  // `count` rows came in above the first loaded one.
  void rowsAddedAbove(int count);
  // The rows held back for a frame are in: the list takes this place before it is drawn.
  void rowsLanded(bool toNewest, int firstRow, double offset);

 private:
  void rebuild_rows();
  // A room opened by a scope switch: its rows wait for the frame that draws the scope's sidebar and
  // header; the list stays empty until then. True when they wait (there is a shown window).
  bool hold_rows_for_a_frame();
  void land_held_rows(std::uint64_t hold);

  TimelineSnapshot snapshot_;
  KeyedListModel<MessageRowData> rows_;
  QObject* composer_input_ = nullptr;
  // The rows held back, keyed by the hold's number: a hold lands once, with the snapshot of then.
  bool holding_rows_ = false;
  std::uint64_t hold_number_ = 0;
  QMetaObject::Connection hold_frame_;
};

}  // namespace tovren::ui
