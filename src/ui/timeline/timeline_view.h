// The message list of one conversation. Its snapshot carries the messages and everything around
// them; both feed one list model keyed by event id, so a refresh changes only the rows that changed.
#pragma once

#include <QAbstractItemModel>
#include <QQuickItem>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <unordered_map>
#include <unordered_set>

#include "ui/controls/message_row_items.h"
#include "ui/regions/keyed_list_model.h"
#include "ui/regions/region_view.h"
#include "ui/timeline/converted_rows.h"
#include "ui/rich_text/message_text.h"
#include "ui/link_previews/link_preview_cards.h"
#include "ui/timeline/timeline_items.h"
#include "ui/timeline/timeline_snapshot.h"

// The typed property names the inline video player.
Q_MOC_INCLUDE("ui/video_player/video_player.h")

namespace tovren::ui {

struct ReactionChip {
  std::string key;
  std::size_t count = 0;
  bool mine = false;
  // Reactions: who reacted, for the chip's tooltip, and how many of its first bytes name them.
  std::string tooltip;
  std::size_t tooltip_names = 0;
  // Reactions: an "mxc://" key the homeserver serves is drawn as its picture (none until it arrives).
  bool picture = false;
  AvatarHandle image;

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
  // The link preview card under the text, when one is shown.
  std::optional<link_previews::PreviewCard> link_preview;
  bool highlighted = false;
  // The mark of a message sent in the clear into an encrypted room: label and its tooltip (empty
  // for every other message).
  std::string unencrypted_label;
  std::string unencrypted_tooltip;
  // The mark of an encrypted message whose device its sender's devices do not vouch for, and that of
  // a sender whose verified identity changed: label and tooltip (empty without).
  std::string sender_device_label;
  std::string sender_device_tooltip;
  std::string identity_changed_label;
  std::string identity_changed_tooltip;
  // Message text: the user asked for the whole of a long body; for a body that links to users,
  // what its pills are named from (a hash of the members' names), so a renamed member's pill follows.
  bool body_expanded = false;
  std::size_t body_part = 0;
  std::size_t pill_names = 0;
  // Pending rows: the row's send failed, with the error the retry's tooltip gives.
  bool send_failed = false;
  std::string send_error;
  // Message images: the load of the message's picture failed; its decrypted picture.
  bool media_load_failed = false;
  std::shared_ptr<const QImage> media_picture;

  bool operator==(const MessageRowData&) const = default;
};

inline constexpr const char* unencrypted_message_label = "Not encrypted";
// The mark of a gap in the conversation's history while its messages are still loading.
inline constexpr const char* timeline_gap_text = "Some messages in this conversation are still loading";
inline constexpr const char* unencrypted_message_tooltip = "This message was sent without end-to-end encryption";
inline constexpr const char* unverified_device_label = "Encrypted by a device not verified by its owner";
inline constexpr const char* unverified_device_tooltip =
    "Its sender has not verified the device this message came from: it may not have been sent by them.";
inline constexpr const char* unknown_device_label = "Encrypted by an unknown device";
inline constexpr const char* unknown_device_tooltip =
    "The device this message came from is not one its sender published: it may not have been sent by them.";
inline constexpr const char* mismatched_device_label = "Encrypted by a device that does not match its sender";
inline constexpr const char* mismatched_device_tooltip =
    "The keys of the device this message came from are not its sender's: it may have been forged.";
inline constexpr const char* identity_changed_label = "Identity changed";
inline constexpr const char* identity_changed_tooltip =
    "This person's verified identity has changed. Check with them, then acknowledge it on their profile.";

// The rows for `messages` in the context of `snapshot` (grouping, replies, reactions, images).
std::vector<MessageRowData> build_message_rows(const std::vector<ChatMessage>& messages, const TimelineSnapshot& snapshot);
// The rows of the messages from `from` up to `to` only, as the whole list's rows are.
std::vector<MessageRowData> build_message_rows(const std::vector<ChatMessage>& messages, const TimelineSnapshot& snapshot,
                                               std::size_t from, std::size_t to);

class ListPlaceReport;

class Timeline : public tovren::ui::RegionView {  // qualified: QML then knows the base
  Q_OBJECT
  // Typed in QML, so the list's handlers that run at every scroll step compile to native code
  // (untyped, each call makes script values the collector then pauses a frame for).
  QML_NAMED_ELEMENT(TimelineView)
  QML_UNCREATABLE("the window makes the conversation's view")
  Q_PROPERTY(QAbstractItemModel* messages READ messages CONSTANT FINAL)
  Q_PROPERTY(QString roomId READ room_id NOTIFY rendered FINAL)
  Q_PROPERTY(QString roomTitle READ room_title NOTIFY rendered FINAL)
  Q_PROPERTY(bool encryptionSettingsEnabled READ encryption_settings_enabled NOTIFY rendered FINAL)
  Q_PROPERTY(QString encryptionSettingsTooltip READ encryption_settings_tooltip NOTIFY rendered FINAL)
  Q_PROPERTY(bool isVoiceChannel READ is_voice_channel NOTIFY rendered FINAL)
  Q_PROPERTY(bool isDirect READ is_direct NOTIFY rendered FINAL)
  Q_PROPERTY(tovren::ui::RoomIntroItem intro READ intro NOTIFY rendered FINAL)
  Q_PROPERTY(bool loading READ loading NOTIFY rendered FINAL)
  Q_PROPERTY(bool hasOlder READ has_older NOTIFY rendered FINAL)
  Q_PROPERTY(bool loadingOlder READ loading_older NOTIFY rendered FINAL)
  Q_PROPERTY(QStringList quickReactions READ quick_reactions NOTIFY rendered FINAL)
  Q_PROPERTY(int messageCount READ message_count NOTIFY rendered FINAL)
  // The list's own controls: the notice about messages this device cannot read, the first page's
  // spinner and the way back to the newest message.
  Q_PROPERTY(bool undecryptableShown READ undecryptable_shown NOTIFY rendered FINAL)
  Q_PROPERTY(QString undecryptableTitle READ undecryptable_title NOTIFY rendered FINAL)
  Q_PROPERTY(QString undecryptableExplanation READ undecryptable_explanation NOTIFY rendered FINAL)
  Q_PROPERTY(QString retryDecryptionLabel READ retry_decryption_label NOTIFY rendered FINAL)
  Q_PROPERTY(bool retryDecryptionEnabled READ retry_decryption_enabled NOTIFY rendered FINAL)
  Q_PROPERTY(QString decryptionStatus READ decryption_status NOTIFY rendered FINAL)
  Q_PROPERTY(QString encryptionSettingsLabel READ encryption_settings_label CONSTANT FINAL)
  Q_PROPERTY(bool firstPageLoading READ first_page_loading NOTIFY rendered FINAL)
  Q_PROPERTY(QString loadingText READ loading_text CONSTANT FINAL)
  Q_PROPERTY(QString jumpToLatestLabel READ jump_to_latest_label CONSTANT FINAL)
  Q_PROPERTY(QString jumpToLatestAccessible READ jump_to_latest_accessible CONSTANT FINAL)
  // Message actions: the correction drawn in the row it edits.
  Q_PROPERTY(QString inlineEditRow READ inline_edit_row NOTIFY rendered FINAL)
  Q_PROPERTY(QString inlineEditText READ inline_edit_text NOTIFY rendered FINAL)
  Q_PROPERTY(QString inlineEditError READ inline_edit_error NOTIFY rendered FINAL)
  Q_PROPERTY(bool inlineEditSaving READ inline_edit_saving NOTIFY rendered FINAL)
  // Message actions: the row (by its key) whose menu is open; empty when none.
  Q_PROPERTY(QString messageMenuRow READ message_menu_row NOTIFY rendered FINAL)
  // The thread pane's list: its thread's root (empty in the main conversation).
  Q_PROPERTY(QString threadRootId READ thread_root_id NOTIFY rendered FINAL)
  // Under the pane's root: "1 reply" or "N replies", the more of the replies shown and the count
  // the root's summary holds.
  Q_PROPERTY(QString threadRepliesText READ thread_replies_text NOTIFY rendered FINAL)
  // A notice about the conversation's history (repeated events left out), over the list.
  Q_PROPERTY(QString timelineNotice READ timeline_notice NOTIFY rendered FINAL)
  // The mark of a gap in the conversation's history that is still loading; empty without one.
  Q_PROPERTY(QString gapNotice READ gap_notice NOTIFY rendered FINAL)
  // A history window after a jump: its newer messages, and their button's label.
  Q_PROPERTY(bool jumpWindow READ jump_window NOTIFY rendered FINAL)
  Q_PROPERTY(bool hasNewer READ has_newer NOTIFY rendered FINAL)
  Q_PROPERTY(bool loadingNewer READ loading_newer NOTIFY rendered FINAL)
  Q_PROPERTY(QString loadNewerLabel READ load_newer_label NOTIFY rendered FINAL)
  // The open video: the row that plays it (empty while the viewer shows it) and its player.
  Q_PROPERTY(QString inlineVideoRow READ inline_video_row NOTIFY rendered FINAL)
  Q_PROPERTY(tovren::ui::video_player::VideoPlayer* videoPlayer READ video_player NOTIFY rendered FINAL)

 public:
  explicit Timeline(QObject* parent = nullptr);

  bool set_snapshot(TimelineSnapshot next, RenderCause cause = RenderCause::UserAction);
  const TimelineSnapshot& snapshot() const { return snapshot_; }

  const KeyedListModel<MessageRowData>& row_model() const { return rows_; }
  // How many refreshes built every row (the others changed only the rows that changed).
  std::size_t full_row_builds() const { return full_row_builds_; }

  QAbstractItemModel* messages() { return &rows_; }
  QString room_id() const { return qstr(snapshot_.room_id); }
  QString room_title() const { return qstr(snapshot_.room_title); }
  RoomIntroItem intro() const;
  bool encryption_settings_enabled() const { return snapshot_.encryption_settings.enabled; }
  QString encryption_settings_tooltip() const { return qstr(snapshot_.encryption_settings.tooltip); }
  bool is_voice_channel() const { return snapshot_.is_voice_channel; }
  bool is_direct() const { return snapshot_.is_direct; }
  bool loading() const { return snapshot_.loading; }
  bool has_older() const { return snapshot_.has_older; }
  bool loading_older() const { return snapshot_.loading_older; }
  QStringList quick_reactions() const;
  int message_count() const;

  // The list's position while it shows `roomId`: its top row, how far that row is scrolled off
  // and whether it is at its newest row. Kept for coming back to the room.
  QString inline_video_row() const;
  video_player::VideoPlayer* video_player() const;
  // "play-video-<event id>" of a row's video tile.
  Q_INVOKABLE void playVideo(const QString& rowKey);
  Q_INVOKABLE void saveVideo(const QString& rowKey);

  // The list's position while it shows `roomId`: its top row, how far that row is scrolled off
  // and whether it is at its newest row. Kept for coming back to the room.
  Q_INVOKABLE void reportScroll(const QString& roomId, int firstRow, double offset, bool atNewest);
  // The conversation's list, whose place this then reports after each scroll step (its top row;
  // the list's lastRow and lastOffset hold the place last reported).
  Q_INVOKABLE void followList(QQuickItem* list);
  // The followed list's place, reported now (the list took a place).
  Q_INVOKABLE void reportListPlace();
  // The followed list's place (row -1 while it shows no row).
  Q_INVOKABLE tovren::ui::ListTopPlaceItem listTopPlace() const;
  // The user scrolled up to the first loaded message: the page before it is wanted.
  Q_INVOKABLE void loadOlder();

  // The list's own controls.
  bool undecryptable_shown() const { return snapshot_.undecryptable_count > 0; }
  QString undecryptable_title() const;
  QString undecryptable_explanation() const;
  QString retry_decryption_label() const;
  bool retry_decryption_enabled() const { return !snapshot_.checking_keys; }
  QString decryption_status() const { return qstr(snapshot_.key_recovery_text); }
  QString encryption_settings_label() const;
  // The first page of the main conversation is on its way and nothing is shown yet.
  bool first_page_loading() const;
  QString loading_text() const;
  QString jump_to_latest_label() const;
  QString jump_to_latest_accessible() const;
  // "Jump to present": the conversation's newest row (the thread pane's list scrolls by itself).
  Q_INVOKABLE void jumpToLatest();
  // "Encryption settings" under the notice.
  Q_INVOKABLE void openEncryptionSettings();
  // The room intro's "Edit Channel": the open conversation's settings.
  Q_INVOKABLE void editRoomSettings();
  // "Retry decryption" under the notice.
  Q_INVOKABLE void retryDecryption();
  bool jump_window() const { return snapshot_.in_event_context; }
  bool has_newer() const { return snapshot_.has_newer; }
  bool loading_newer() const { return snapshot_.loading_newer; }
  QString load_newer_label() const;
  // "Load newer messages", and the wheel turned towards newer messages with the list at its end.
  Q_INVOKABLE void loadNewer();
  // A left-button press in the list, with where the list stands.
  Q_INVOKABLE void listPressed(bool atEnd, bool firstRowShown);
  // A click on the reply quote of the row with this key.
  Q_INVOKABLE void openReplyPreview(const QString& rowKey);
  // A sender's name or avatar: their profile popup at the window point.
  Q_INVOKABLE void openSenderProfile(const QString& userId, const QString& name, double x, double y);
  // Attachments: a picture opens in the image viewer; a file's card saves the file.
  Q_INVOKABLE void openImage(const QString& rowKey);
  // The picture of the row's link preview card opens in the image viewer.
  Q_INVOKABLE void openLinkPreviewImage(const QString& rowKey);
  Q_INVOKABLE void saveAttachment(const QString& rowKey);
  // Thread summaries: opens the row's thread in the thread pane.
  Q_INVOKABLE void openThread(const QString& rowKey);
  // Message text: "Show more" of a row by its key, and a click on a link of a body.
  Q_INVOKABLE void toggleMessageExpanded(const QString& rowKey);
  // A body shown a part at a time: the part `part` (from 0) of the row's body.
  Q_INVOKABLE void showMessagePart(const QString& rowKey, int part);
  // The primary click at window position (x, y); the middle click (the desktop's opener only); the
  // link menu's first label, and its "Copy link".
  Q_INVOKABLE void openMessageLink(const QString& link, double x = 0, double y = 0);
  Q_INVOKABLE void openMessageLinkOnDesktop(const QString& link);
  Q_INVOKABLE QString linkMenuOpenLabel(const QString& link) const;
  Q_INVOKABLE void copyMessageLinkText(const QString& link);
  // Message actions: a row's menu entries (messageMenuEntryItem), built from the snapshot; choosing one
  // and the bar's reply run their handlers with the row's key, which finds the message again.
  Q_INVOKABLE QVariantList messageMenu(const QString& rowKey) const;
  Q_INVOKABLE void chooseMessageMenuEntry(const QString& rowKey, const QString& entryId);
  // "open-thread-in-channel" on the thread pane's root: the pane closes and the conversation goes
  // to the message.
  Q_INVOKABLE void openInChannel(const QString& eventId);
  QString thread_root_id() const { return snapshot_.thread_root ? qstr(*snapshot_.thread_root) : QString(); }
  QString thread_replies_text() const;
  QString timeline_notice() const { return snapshot_.timeline_notice ? qstr(*snapshot_.timeline_notice) : QString(); }
  QString gap_notice() const { return snapshot_.gap_unfilled ? qstr(timeline_gap_text) : QString(); }
  Q_INVOKABLE void replyToMessage(const QString& rowKey);
  // The bar's "•••" and the context-menu key on a row open its menu or close it; the menu's own
  // dismissal (a click outside) closes it.
  Q_INVOKABLE void toggleMessageMenu(const QString& rowKey);
  Q_INVOKABLE void closeMessageMenu();
  QString message_menu_row() const { return snapshot_.message_menu_row ? qstr(*snapshot_.message_menu_row) : QString(); }
  // The row's inline editor: Enter or "save" submits the text, Escape or "cancel" closes it.
  Q_INVOKABLE void submitInlineEdit(const QString& text);
  Q_INVOKABLE void cancelInlineEdit();
  QString inline_edit_row() const;
  QString inline_edit_text() const { return snapshot_.inline_edit ? qstr(snapshot_.inline_edit->text) : QString(); }
  QString inline_edit_error() const;
  bool inline_edit_saving() const { return snapshot_.inline_edit && snapshot_.inline_edit->saving; }
  // Reactions: a chip's click and a quick reaction of the hover bar, for the row with this key.
  Q_INVOKABLE void toggleReaction(const QString& rowKey, const QString& key);
  Q_INVOKABLE void quickReact(const QString& rowKey, const QString& emoji);
  // The add-reaction button: opens the emoji picker for the row's message, or closes it.
  Q_INVOKABLE void toggleReactionPicker(const QString& rowKey);
  // Pending rows: "Retry" and "Remove" of a row whose send failed, by its row key.
  Q_INVOKABLE void retrySend(const QString& rowKey);
  Q_INVOKABLE void removeSend(const QString& rowKey);
  // The thread pane's list: its replies and reactions go to the pane's thread (the main list's
  // snapshot names a thread too while a thread composer action runs).
  void serve_thread_pane() { serves_thread_pane_ = true; }

 signals:
  // The list should scroll to its newest row (the room changed).
  void resetScroll();
  // The list should take this place: its newest row, or the row scrolled off by the offset.
  // `freshRows`: the rows were all made afresh for it (another conversation); otherwise the rows
  // the list holds stay and only the place moves.
  void scrollRequested(bool toNewest, int firstRow, double offset, bool freshRows);
  // `count` rows came in above the first loaded one.
  void rowsAddedAbove(int count);
  // The rows held back for a frame are in: the list takes this place before it is drawn.
  void rowsLanded(bool toNewest, int firstRow, double offset);

 private:
  ListPlaceReport* place_report_ = nullptr;
  // `opened`: the list shows another conversation (or its held rows land).
  void rebuild_rows(bool opened = false);
  // A room opened by a scope switch: its rows wait for the frame that draws the scope's sidebar and
  // header; the list stays empty until then. True when they wait (there is a shown window).
  bool hold_rows_for_a_frame();
  void land_held_rows(std::uint64_t hold);

  TimelineSnapshot snapshot_;
  KeyedListModel<MessageRowData> rows_;
  // Timeline view: what the rows were last built from, so a refresh that changes some messages or
  // adds newer ones rebuilds those rows only. `built_from_` is empty when the next refresh builds
  // them all (another room, rows held back, a key seen twice).
  struct RowSources {
    std::optional<std::string> own_user_id;
    std::vector<MemberSummary> members;
    std::shared_ptr<const ImageCache> image_cache;
    std::shared_ptr<const LoadedImages> avatar_cache;
    std::optional<std::string> highlighted_event_id;
    std::set<std::string> expanded_rows;
    std::map<std::string, std::size_t> expanded_parts;
    std::string homeserver;                         // reaction pictures' download links
    std::map<std::string, std::string> failed_sends;  // pending rows
    std::shared_ptr<const link_previews::LoadedPreviews> loaded_previews;  // link previews made here
    bool operator==(const RowSources&) const = default;
  };
  // A conversation opened in a shown window: the rows of the place it opens at now (its newest
  // rows, or the stretch around a kept place), the newer ones below and the older ones above them
  // a step per turn of the event loop (false when it takes every row at once).
  bool start_with_rows_in_view(RowSources& sources);
  void add_rows_beyond(std::uint64_t run);
  // Every row still on its way at once (before the rows change), or none (another conversation opens).
  void finish_older_rows();
  void stop_older_rows();
  bool rows_on_their_way() const { return older_rows_list_ != nullptr; }
  // The message the list's first row shows: later than the first loaded while rows are on their way.
  std::size_t first_message_made() const { return rows_on_their_way() ? older_rows_from_ : 0; }
  // The list's row of the message at `message` of the conversation (rows above may be on their way).
  int shown_row_of(std::size_t message) const;
  // False when a message of list[from, to) has a key seen before (the keys seen are noted).
  bool keys_new_so_far(const std::vector<ChatMessage>& list, std::size_t from, std::size_t to);
  // A key seen twice among the older messages: the rows are made at once, as for a list that
  // holds one from the start.
  void make_every_row_at_once();
  // Tells the list how many rows now stand above the one that was first (`first_key`), if any.
  void tell_rows_added_above(const std::string& first_key);
  bool drawn_in_a_window() const;
  std::shared_ptr<const std::vector<ChatMessage>> older_rows_list_;
  std::unordered_set<std::string> older_rows_keys_;  // the keys of the rows made so far
  std::size_t older_rows_from_ = 0;  // the messages before this one have no row in the list yet
  // The run of older rows being made, messages [older_run_from_, older_rows_from_): those made so
  // far, not yet in the list (their keys are in `older_rows_keys_`).
  std::size_t older_run_from_ = 0;
  std::vector<MessageRowData> older_made_;
  std::size_t newer_rows_to_ = 0;    // nor have this one and those after it
  std::uint64_t older_rows_run_ = 0;
  // `known`: which messages changed, as the refresh found them (none: they are compared here).
  bool patch_rows(const std::vector<ChatMessage>& next, const timeline::MessageListChanges* known);
  void index_rows();
  std::shared_ptr<const std::vector<ChatMessage>> built_from_;
  RowSources built_sources_;
  // Positions in the two indexes count from `index_origin_` (the rows dropped from the front since
  // they were made), so dropping the first rows moves none of them.
  std::unordered_map<std::string, std::size_t> row_index_;     // row key -> position
  std::unordered_multimap<std::string, std::size_t> replies_;  // replied-to event id -> replying row
  std::size_t index_origin_ = 0;
  std::size_t full_row_builds_ = 0;
  std::vector<ChatMessage> named_senders_;                     // names for reaction tooltips and nameless rows
  std::unordered_set<std::string> named_seen_;
  // The rows held back, keyed by the hold's number: a hold lands once, with the snapshot of then.
  bool holding_rows_ = false;
  std::uint64_t hold_number_ = 0;
  QMetaObject::Connection hold_frame_;

  // Message text: a row's body as the row draws it, and the pill targets of the room links (made
  // again when the links change).
  QVariant body_text(const MessageRowData& row) const;
  QVariant make_body_text(const MessageRowData& row) const;
  QVariant accessible_label(const MessageRowData& row) const;
  // Made once per version of a message's content; those that may name rooms go when the pill
  // targets change, all when the own user does (`converted_for_`: the room links and own user they
  // were made with).
  mutable ConvertedRows converted_;
  mutable std::pair<std::shared_ptr<const std::vector<RoomLink>>, std::optional<std::string>> converted_for_;
  void follow_converted_inputs() const;
  // Timeline view: the profiling line of a row slow to make.
  std::string row_timing_line(const MessageRowData& row, std::chrono::nanoseconds elapsed) const;
  const std::vector<RoomMentionTarget>& room_mention_targets() const;
  mutable std::shared_ptr<const std::vector<RoomLink>> mention_links_;
  mutable std::vector<RoomMentionTarget> mention_targets_;

  bool serves_thread_pane_ = false;
};

}  // namespace tovren::ui
