#include "ui/timeline/timeline_view.h"

#include "ui/timeline/list_place_report.h"

#include <QColor>
#include <QDateTime>
#include <QQuickWindow>
#include "ui/lists/free_elsewhere.h"
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <QUrl>
#include <QVariantList>

#include <cstdio>
#include <ctime>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "ui/avatar/avatar_items.h"
#include "ui/media/image_viewer_handlers.h"
#include "ui/media/media_saving.h"
#include "ui/controls/controls.h"
#include "ui/app/derived_lists.h"
#include "ui/labels/member_names.h"
#include "ui/notifications/notifications_handlers.h"
#include "ui/regions/render_cause.h"
#include "ui/app/root_access.h"
#include "ui/attachments/message_attachment.h"  // message images
#include "ui/video_player/video_player.h"
#include "ui/video_player/video_viewer_handlers.h"
#include "ui/controls/message_picture_item.h"
#include "ui/timeline/message_text_handlers.h"
#include "ui/timeline/room_switch.h"
#include "ui/timeline/timeline_handlers.h"
#include "ui/timeline/history_jump.h"
// Message actions.
#include "ui/timeline/message_actions.h"
#include "ui/draft_ui/message_editing.h"
#include "ui/app/text_inputs.h"
// Pending rows.
#include "ui/draft_ui/pending_rows.h"
#include "ui/draft_ui/pending_rows_sync.h"
#include "ui/threads/threads_handlers.h"
#include "ui/threads/thread_summaries.h"
// Reactions
#include "ui/timeline/reactions_chips.h"
#include "ui/emoji/reactions_handlers.h"
#include "ui/emoji/emoji_picker_handlers.h"
#include "ui/app/timeline_rows.h"
#include "ui/timeline/timeline_builder.h"
#include "ui/labels/short_labels.h"

namespace tovren::ui {

namespace {
// How long held rows wait for their frame at most.
constexpr std::chrono::milliseconds held_rows_deadline{100};
// A conversation opened at its newest message shows a page of history first (more than a screen
// holds); the older rows go in above, this many per turn of the event loop.
constexpr std::size_t first_rows_shown = 50;
constexpr std::size_t older_rows_per_turn = 500;
// A conversation opened at a kept place shows these rows above its top row first as well.
constexpr std::size_t rows_above_kept_place = 10;
}  // namespace

namespace {
const MemberSummary* member_of(const std::string& user_id, std::span<const MemberSummary> members) {
  for (const MemberSummary& member : members)
    if (member.user_id == user_id) return &member;
  return nullptr;
}

// The name a row shows for the sender of `m`: the message's own display name; for a message that
// names no one (an undecryptable or deleted message, a sticker) the sender's member name, else the
// name another message of the sender in the timeline carries, so that every row of one sender reads
// alike; the user id when nothing names them.
std::string display_name_of(const ChatMessage& m, std::span<const MemberSummary> members, const std::vector<ChatMessage>& named) {
  if (m.sender_display_name && !m.sender_display_name->empty()) return *m.sender_display_name;
  if (const std::string* name = member_name_of(m.sender, members)) return *name;
  for (const ChatMessage& other : named)
    if (other.sender == m.sender && other.sender_display_name && !other.sender_display_name->empty()) return *other.sender_display_name;
  return m.sender;
}

// The picture of the sender of `m`: the message's own, else the sender's member picture.
const std::optional<std::string>& avatar_url_of(const ChatMessage& m, std::span<const MemberSummary> members) {
  if (m.sender_avatar_url) return m.sender_avatar_url;
  static const std::optional<std::string> none;
  const MemberSummary* member = member_of(m.sender, members);
  return member ? member->avatar_url : none;
}

std::int64_t millis(const std::string& timestamp) {
  bool ok = false;
  qint64 ms = QString::fromStdString(timestamp).toLongLong(&ok);
  return ok ? ms : 0;
}
}  // namespace

namespace {
// Timeline view: the reaction tooltips name a sender by the first of the timeline's messages that
// carries their display name; one such message per sender, in timeline order, gives the same names
// without a walk through the whole timeline for every reaction.
void note_named_sender(const ChatMessage& m, std::vector<ChatMessage>& named, std::unordered_set<std::string>& seen) {
  if (!m.sender_display_name || !seen.insert(m.sender).second) return;
  ChatMessage entry;
  entry.sender = m.sender;
  entry.sender_display_name = m.sender_display_name;
  named.push_back(std::move(entry));
}

// Whether received HTML may hold a user pill: a Matrix link of either form (a user's id may be
// percent-encoded in it).
bool links_to_users(const std::string& html) { return html.find("matrix") != std::string::npos; }

// The row of `m`, after `previous` in the list, replying to `replied` when that is loaded (the local
// time zone read beforehand).
MessageRowData build_row(const ChatMessage& m, const ChatMessage* previous, const ChatMessage* replied,
                         const TimelineSnapshot& snapshot, const std::vector<ChatMessage>& named_senders,
                         const RoomNames& names) {
  MessageRowData row;
  row.key = message_row_key(m);
  row.message = m;
  row.sender_name = names.drawn(m.sender, display_name_of(m, snapshot.members, named_senders));
  row.time_text = local_time_text(m.timestamp);
  if (m.formatted_body && links_to_users(*m.formatted_body)) {
    VersionHash pill_names;
    for (const MemberSummary& member : snapshot.members)
      pill_names.add(member.user_id).add(member.name).add(static_cast<std::size_t>(member.membership));
    row.pill_names = pill_names.value();
  }
  // A run of messages from one sender within five minutes shares one header.
  row.show_header = !previous || previous->sender != m.sender || m.reply_to.has_value() ||
                    millis(m.timestamp) - millis(previous->timestamp) > 5 * 60 * 1000 || previous->redacted;
  if (m.redacted) row.deleted_reason = controls::deleted_message_reason(m.body).value_or(std::string());
  if (m.reply_to) {
    if (replied) {
      row.reply_sender = names.drawn(replied->sender, display_name_of(*replied, snapshot.members, named_senders));
      // Message text: the first line of the replied-to body (without the quote of its own reply);
      // the texts of one not loaded.
      row.reply_body = reply_preview_line(shown_body(*replied));
    } else {
      row.reply_sender = reply_unknown_sender;
      row.reply_body = reply_not_loaded;
    }
  }
  // Reactions: one chip per key with its tooltip.
  row.reactions = m.reactions.empty() ? std::vector<ReactionChip>()
                                      : described_reaction_chips(m, snapshot.own_user_id, snapshot.members, named_senders);
  attach_reaction_pictures(row.reactions, snapshot.homeserver, snapshot.avatar_cache.get());
  if (const std::optional<std::string>& avatar_url = avatar_url_of(m, snapshot.members); snapshot.avatar_cache && avatar_url) {
    if (auto found = snapshot.avatar_cache->find(*avatar_url); found != snapshot.avatar_cache->end()) row.avatar = found->second;
  }
  if (snapshot.image_cache) {
    const auto& files = snapshot.image_cache->files;
    if (auto found = files.find(m.event_id); found != files.end()) row.media_file = found->second;
    // Message images: a failed load, a decrypted picture.
    row.media_load_failed = snapshot.image_cache->failed.contains(m.event_id);
    if (auto found = snapshot.image_cache->pictures.find(m.event_id); found != snapshot.image_cache->pictures.end())
      row.media_picture = found->second;
  }
  // Link previews: the sender's or the locally made preview, once it has something to show.
  const bool may_preview = (m.link_previews && !m.link_previews->empty()) || (snapshot.loaded_previews && !snapshot.loaded_previews->empty());
  if (!m.redacted && may_preview &&
      (m.body.find("http") != std::string::npos || (m.formatted_body && m.formatted_body->find("http") != std::string::npos))) {
    static const std::map<std::string, std::string> no_files;
    if (auto shown = link_previews::shown_link_preview(m, snapshot.loaded_previews.get(),
                                                       snapshot.image_cache ? snapshot.image_cache->files : no_files))
      row.link_preview = link_previews::preview_card(*shown);
  }
  row.highlighted = snapshot.highlighted_event_id && *snapshot.highlighted_event_id == m.event_id;
  row.body_expanded = snapshot.expanded_rows.contains(row.key);  // message text
  if (auto part = snapshot.expanded_parts.find(row.key); row.body_expanded && part != snapshot.expanded_parts.end())
    row.body_part = part->second;
  // Pending rows: a failed send, with its error for the retry's tooltip.
  if (!snapshot.failed_sends.empty())
    if (auto failed = snapshot.failed_sends.find(row.key); failed != snapshot.failed_sends.end()) {
      row.send_failed = true;
      row.send_error = failed->second.empty() ? draft_ui::retry_send_tooltip : failed->second;
    }
  if (m.unencrypted) {
    row.unencrypted_label = unencrypted_message_label;
    row.unencrypted_tooltip = unencrypted_message_tooltip;
  }
  switch (m.sender_device_warning) {
    case SenderDeviceWarning::None:
      break;
    case SenderDeviceWarning::NotVerifiedByOwner:
      row.sender_device_label = unverified_device_label;
      row.sender_device_tooltip = unverified_device_tooltip;
      break;
    case SenderDeviceWarning::UnknownDevice:
      row.sender_device_label = unknown_device_label;
      row.sender_device_tooltip = unknown_device_tooltip;
      break;
    case SenderDeviceWarning::Mismatched:
      row.sender_device_label = mismatched_device_label;
      row.sender_device_tooltip = mismatched_device_tooltip;
      break;
  }
  if (m.sender_identity_changed) {
    row.identity_changed_label = identity_changed_label;
    row.identity_changed_tooltip = identity_changed_tooltip;
  }
  return row;
}

// True when `key` is the row key of `m` (without making the key).
bool is_row_key_of(const std::string& key, const ChatMessage& m) {
  if (!m.event_id.empty()) return key == m.event_id;
  const std::string_view local = "local:";
  const std::string& transaction = m.transaction_id ? *m.transaction_id : std::string();
  return key.size() == local.size() + transaction.size() && key.starts_with(local) && key.ends_with(transaction);
}
}  // namespace

std::vector<MessageRowData> build_message_rows(const std::vector<ChatMessage>& messages, const TimelineSnapshot& snapshot) {
  return build_message_rows(messages, snapshot, 0, messages.size());
}

namespace {
// What the rows of a stretch of the list look up in the whole of it: the message a reply quotes and
// the first message of each reaction sender that carries their display name. The whole list's
// rows index it once; a stretch (a long conversation's newest page) looks a little above each reply
// first and walks the list only for what that misses, so its rows cost what the stretch holds.
// A stretch's list holds each key once (its caller makes sure), so the quoted message found nearby
// is the one the index would give.
class RowLookups {
 public:
  RowLookups(const std::vector<ChatMessage>& messages, std::size_t from, std::size_t to) : messages_(messages) {
    stretch_ = from > 0 || to < messages.size();
  }

  const ChatMessage* replied(std::size_t at, const std::string& id) {
    if (stretch_ && !indexed_ && !id.empty()) {
      constexpr std::size_t nearby = 200;
      const std::size_t floor = at > nearby ? at - nearby : 0;
      for (std::size_t i = at; i-- > floor;)
        if (messages_[i].event_id == id) return &messages_[i];
    }
    index();
    auto found = by_id_.find(id);
    return found == by_id_.end() ? nullptr : found->second;
  }

  // The named messages the rows of messages[from, to) need, in list order: for a stretch only those
  // of reaction senders the members do not name.
  std::vector<ChatMessage> named_senders(const std::vector<ChatMessage>& timeline, const TimelineSnapshot& snapshot,
                                         std::size_t from, std::size_t to) const {
    std::vector<ChatMessage> named;
    std::unordered_set<std::string> seen;
    if (!stretch_) {
      for (const ChatMessage& m : timeline) note_named_sender(m, named, seen);
      return named;
    }
    std::unordered_set<std::string_view> wanted;
    for (std::size_t i = from; i < to; ++i) {
      const ChatMessage& m = messages_[i];
      // A row without a name of its own that no member gives takes one from another message of its sender.
      if (!m.sender_display_name && !member_name_of(m.sender, snapshot.members)) wanted.insert(m.sender);
    }
    for (std::size_t i = from; i < to; ++i)
      for (const ChatReaction& reaction : messages_[i].reactions)
        for (const std::string& sender : reaction.senders)
          if (!member_name_of(sender, snapshot.members)) wanted.insert(sender);
    for (auto m = timeline.begin(); m != timeline.end() && seen.size() < wanted.size(); ++m)
      if (m->sender_display_name && wanted.contains(m->sender)) note_named_sender(*m, named, seen);
    return named;
  }

 private:
  void index() {
    if (indexed_) return;
    indexed_ = true;
    by_id_.reserve(messages_.size());
    for (const auto& m : messages_)
      if (!m.event_id.empty()) by_id_.emplace(m.event_id, &m);
  }

  const std::vector<ChatMessage>& messages_;
  bool stretch_ = false;
  bool indexed_ = false;
  std::unordered_map<std::string_view, const ChatMessage*> by_id_;
};
}  // namespace

std::vector<MessageRowData> build_message_rows(const std::vector<ChatMessage>& messages, const TimelineSnapshot& snapshot,
                                               std::size_t from, std::size_t to) {
  to = std::min(to, messages.size());
  from = std::min(from, to);
  RowLookups lookups(messages, from, to);
  std::vector<MessageRowData> rows;
  // With the room the list model keeps for rows appended later, so it takes these without moving them.
  rows.reserve((to - from) + (to - from) / 8);
  tzset();
  const std::vector<ChatMessage> named_senders =
      lookups.named_senders(snapshot.messages ? *snapshot.messages : messages, snapshot, from, to);
  const std::shared_ptr<const RoomNames> names = room_names_of(snapshot.members);
  for (std::size_t i = from; i < to; ++i) {
    const ChatMessage& m = messages[i];
    const ChatMessage* replied = m.reply_to ? lookups.replied(i, *m.reply_to) : nullptr;
    rows.push_back(build_row(m, i ? &messages[i - 1] : nullptr, replied, snapshot, named_senders, *names));
  }
  return rows;
}

namespace {
QVariant local_url(const std::string& path) {
  if (path.empty()) return QString();
  return QUrl::fromLocalFile(QString::fromStdString(path)).toString();
}
// Message images: what the row draws of its media.
QVariant attachment_variant(const MessageRowData& r) {
  const AttachmentSendState send{.local = r.key.starts_with("local:"), .send_failed = false};
  const AttachmentView view = attachment_view(r.message, send, !r.media_file.empty() || r.media_picture, r.media_load_failed);
  const char* kind = view.kind == AttachmentKind::Image ? "image" : view.kind == AttachmentKind::File ? "file" : "";
  // A video is drawn as its still tile until it plays.
  if (view.kind == AttachmentKind::File && r.message.media_kind == "video") {
    const video_player::VideoTileView tile = video_player::render_video_tile(r.message);
    MessageAttachment video{.kind = QStringLiteral("video"),
                            .tile_width = static_cast<double>(tile.size.width),
                            .tile_height = static_cast<double>(tile.size.height),
                            .name = QString::fromStdString(tile.name),
                            .uploading = tile.uploading,
                            .play_label = QString::fromStdString(tile.play_label),
                            .duration = QString::fromStdString(tile.duration)};
    return QVariant::fromValue(video);
  }
  return QVariant::fromValue(MessageAttachment{.kind = QString::fromLatin1(kind),
                                               .tile_width = static_cast<double>(view.tile.width),
                                               .tile_height = static_cast<double>(view.tile.height),
                                               .placeholder = QString::fromStdString(view.placeholder),
                                               .name = QString::fromStdString(view.name),
                                               .status = QString::fromStdString(view.status)});
}
}  // namespace

Timeline::Timeline(QObject* parent)
    : RegionView(parent),
      rows_([](const MessageRowData& r) { return r.key; },
            {{"eventId", [](const MessageRowData& r) { return QVariant(qstr(r.message.event_id)); }},
             {"sender", [](const MessageRowData& r) { return QVariant(qstr(r.message.sender)); }},
             {"senderName", [](const MessageRowData& r) { return QVariant(qstr(r.sender_name)); }},
             {"avatar", [](const MessageRowData& r) { return avatar::avatar_variant(r.avatar); }},
             {"body", [](const MessageRowData& r) { return QVariant(qstr(r.message.body)); }},
             {"timeText", [](const MessageRowData& r) { return QVariant(qstr(r.time_text)); }},
             {"showHeader", [](const MessageRowData& r) { return QVariant(r.show_header); }},
             {"deleted", [](const MessageRowData& r) { return QVariant(r.deleted_reason.has_value()); }},
             {"deletedReason", [](const MessageRowData& r) { return QVariant(qstr(r.deleted_reason.value_or(""))); }},
             {"edited", [](const MessageRowData& r) { return QVariant(r.message.edited); }},
             {"pending", [](const MessageRowData& r) { return QVariant(r.message.pending); }},
             {"hasReply", [](const MessageRowData& r) { return QVariant(r.message.reply_to.has_value()); }},
             {"replySender", [](const MessageRowData& r) { return QVariant(qstr(r.reply_sender)); }},
             {"replyBody", [](const MessageRowData& r) { return QVariant(qstr(r.reply_body)); }},
             {"reactions", [](const MessageRowData& r) {
                QVariantList list;
                for (const auto& chip : r.reactions)
                  list.append(QVariant::fromValue(MessageReaction{.key = qstr(chip.key),
                                                                  .shown_key = qstr(shown_reaction_key(chip.key)),
                                                                  .count = static_cast<int>(chip.count),
                                                                  .mine = chip.mine,
                                                                  .tooltip = qstr(chip.tooltip),
                                                                  .tooltip_names = static_cast<int>(chip.tooltip_names),
                                                                  .tooltip_markup = qstr(reaction_tooltip_markup(chip)),
                                                                  .picture = chip.picture,
                                                                  .image = avatar::avatar_variant(chip.image)}));
                return QVariant(list);
              }},
             {"threadReplies", [](const MessageRowData& r) { return QVariant(static_cast<int>(r.message.thread.reply_count)); }},
             {"mediaKind", [](const MessageRowData& r) { return QVariant(qstr(r.message.media_kind.value_or(""))); }},
             {"mediaUrl", [](const MessageRowData& r) { return local_url(r.media_file); }},
             // Link previews: the card's texts, picture and its drawn size (0 by 0: the picture's own).
             {"hasLinkPreview", [](const MessageRowData& r) { return QVariant(r.link_preview.has_value()); }},
             {"previewPictureOnly", [](const MessageRowData& r) { return QVariant(r.link_preview && r.link_preview->picture_only); }},
             {"previewHost", [](const MessageRowData& r) { return QVariant(r.link_preview ? qstr(r.link_preview->host_line) : QString()); }},
             {"previewTitle", [](const MessageRowData& r) { return QVariant(r.link_preview ? qstr(r.link_preview->title_line) : QString()); }},
             {"previewDescription",
              [](const MessageRowData& r) { return QVariant(r.link_preview ? qstr(r.link_preview->description) : QString()); }},
             {"previewUrl", [](const MessageRowData& r) { return QVariant(r.link_preview ? qstr(r.link_preview->url) : QString()); }},
             {"previewImage", [](const MessageRowData& r) { return r.link_preview ? local_url(r.link_preview->image_path) : QVariant(QString()); }},
             {"previewImageWidth", [](const MessageRowData& r) { return QVariant(r.link_preview ? r.link_preview->picture_width : 0.0); }},
             {"previewImageHeight", [](const MessageRowData& r) { return QVariant(r.link_preview ? r.link_preview->picture_height : 0.0); }},
             {"previewSizeKnown", [](const MessageRowData& r) { return QVariant(r.link_preview && r.link_preview->dimensions_known); }},
             {"highlighted", [](const MessageRowData& r) { return QVariant(r.highlighted); }},
             // Message text: {shown, html, collapsed}, made when the list asks for the row.
             {"bodyText", [this](const MessageRowData& r) { return body_text(r); }},
             // Message text: the body's colour (normal, high contrast) and the row's spoken label.
             {"bodyColours", [](const MessageRowData& r) {
                const BodyTone tone = message_body_tone(r.send_failed, r.message.pending, r.message.event_type);
                return QVariant(QStringList{qstr(body_tone_colour(tone, false)), qstr(body_tone_colour(tone, true))});
              }},
             {"accessibleLabel", [this](const MessageRowData& r) { return accessible_label(r); }},
             // Message images: the attachment under the text, {kind "image"/"file"/"", tile size,
             // placeholder text, file name and status}.
             {"attachment", [](const MessageRowData& r) { return attachment_variant(r); }},
             {"mediaPicture", [](const MessageRowData& r) { return message_picture_variant(r.media_picture); }},
             // The key the row's actions find the message by (event id, or "local:" and the transaction id).
             {"rowKey", [](const MessageRowData& r) { return QVariant(qstr(r.key)); }},
             {"unencryptedLabel", [](const MessageRowData& r) { return QVariant(qstr(r.unencrypted_label)); }},
             {"unencryptedTooltip", [](const MessageRowData& r) { return QVariant(qstr(r.unencrypted_tooltip)); }},
             {"senderDeviceLabel", [](const MessageRowData& r) { return QVariant(qstr(r.sender_device_label)); }},
             {"senderDeviceTooltip", [](const MessageRowData& r) { return QVariant(qstr(r.sender_device_tooltip)); }},
             {"identityChangedLabel", [](const MessageRowData& r) { return QVariant(qstr(r.identity_changed_label)); }},
             {"identityChangedTooltip", [](const MessageRowData& r) { return QVariant(qstr(r.identity_changed_tooltip)); }},
             // Pending rows: the failed send's bar.
             {"sendFailed", [](const MessageRowData& r) { return QVariant(r.send_failed); }},
             {"sendError", [](const MessageRowData& r) { return QVariant(qstr(r.send_error)); }},
             // Thread summaries: a root's thread (empty for any other message).
             {"threadSummary", [](const MessageRowData& r) {
                const ThreadInfo& thread = r.message.thread;
                if (thread.root || thread.reply_count == 0) return QVariant::fromValue(MessageThreadSummary{});
                return QVariant::fromValue(
                    MessageThreadSummary{.count = qstr(threads::thread_reply_count_text(thread.reply_count)),
                                         .accessible = qstr(threads::thread_summary_accessible(thread.reply_count)),
                                         .last_reply = qstr(threads::thread_last_reply_text(thread.latest_timestamp))});
              }}}) {}

namespace {
// A long conversation's replaced message list is freed on a pool thread: taking thousands of
// messages apart costs the UI thread a good part of a frame. Only a list nothing else holds goes;
// its messages are plain values, so no other thread can see them meanwhile.
void free_off_the_ui_thread(std::shared_ptr<const std::vector<ChatMessage>> replaced) {
  if (replaced && replaced.use_count() == 1 && replaced->size() >= worth_freeing_elsewhere)
    free_on_a_pool_thread(std::move(replaced));
}

// The same for the rows of a conversation the list no longer shows (plain values as well); fewer
// go with the list's next change.
void free_rows_off_the_ui_thread(KeyedListModel<MessageRowData>& model) {
  if (model.rows().size() >= worth_freeing_elsewhere) free_on_a_pool_thread(model.take_all());
}
}  // namespace

bool Timeline::set_snapshot(TimelineSnapshot next, RenderCause cause) {
  std::shared_ptr<const std::vector<ChatMessage>> replaced = snapshot_.messages;
  const bool changed = apply_snapshot(snapshot_, std::move(next), cause, [this](const TimelineSnapshot& previous) {
    bool reset = previous.room_id != snapshot_.room_id || previous.own_user_id != snapshot_.own_user_id;
    // A room whose conversation the window let go takes its converted rows with it.
    if (previous.kept_rooms != snapshot_.kept_rooms || previous.room_id != snapshot_.room_id)
      converted_.keep_rooms([&](const std::string& room) {
        return room == snapshot_.room_id || std::binary_search(snapshot_.kept_rooms.begin(), snapshot_.kept_rooms.end(), room);
      });
    // Held rows land with the snapshot of their frame, whatever came in meanwhile.
    if (holding_rows_) return;
    // No row of the room left is kept for the one opened.
    if (previous.room_id != snapshot_.room_id) {
      stop_older_rows();
      free_rows_off_the_ui_thread(rows_);
      built_from_.reset();  // the rows of the room opened are all made afresh
    }
    if (previous.room_id != snapshot_.room_id && previous.scope_switch != snapshot_.scope_switch && hold_rows_for_a_frame())
      return;
    // Older rows still on their way go in before the change (they say so themselves).
    if (rows_on_their_way()) {
      if (reset) stop_older_rows();
      else finish_older_rows();
    }
    const std::string first_key = rows_.rows().empty() ? std::string() : rows_.rows().front().key;
    rebuild_rows(reset);
    // Rows that came in above the first one (an older page): the list keeps the rows it shows.
    if (!reset) tell_rows_added_above(first_key);
    // A room the pills name was renamed, added or given an address: the rows shown keep their
    // values, but the texts of those that may name rooms are made from the links: they went from the
    // converted forms (as any not held there) and are read again.
    if (!reset && !(previous.room_links == snapshot_.room_links)) {
      follow_converted_inputs();
      rows_.tell_roles_changed({"bodyText", "accessibleLabel"}, [&](const MessageRowData& row) { return !converted_.holds_body(row.key); });
    }
    if (previous.scroll_request != snapshot_.scroll_request) {
      const TimelineScroll& place = snapshot_.scroll_request.place;
      emit scrollRequested(place.at_newest, shown_row_of(place.first_row), place.offset, reset);
    } else if (reset) {
      emit resetScroll();
    }
  });
  if (replaced != snapshot_.messages) free_off_the_ui_thread(std::move(replaced));
  return changed;
}

bool Timeline::hold_rows_for_a_frame() {
  auto* root = dynamic_cast<RootAccess*>(parent());
  QQuickWindow* window = root ? root->window() : nullptr;
  if (snapshot_.thread_root || !window || !window->isVisible() || !window->isExposed()) return false;
  holding_rows_ = true;
  const std::uint64_t hold = ++hold_number_;
  // No row of the room left behind shows under the new header (the room switch let them go).
  rows_.apply({});
  hold_frame_ = connect(window, &QQuickWindow::afterFrameEnd, this, [this, hold] { land_held_rows(hold); }, Qt::QueuedConnection);
  window->update();
  // Should no frame come (the window hidden meanwhile), the rows land all the same.
  QTimer::singleShot(held_rows_deadline, this, [this, hold] { land_held_rows(hold); });
  return true;
}

void Timeline::land_held_rows(std::uint64_t hold) {
  if (!holding_rows_ || hold != hold_number_) return;
  holding_rows_ = false;
  disconnect(hold_frame_);
  rebuild_rows(true);
  const TimelineScroll& place = snapshot_.scroll_request.place;
  emit rowsLanded(place.at_newest, shown_row_of(place.first_row), place.offset);
}

int Timeline::shown_row_of(std::size_t message) const {
  return static_cast<int>(message - std::min(message, first_message_made()));
}

bool Timeline::drawn_in_a_window() const {
  auto* root = dynamic_cast<RootAccess*>(parent());
  QQuickWindow* window = root ? root->window() : nullptr;
  return window && window->isVisible() && window->isExposed();
}

void Timeline::rebuild_rows(bool opened) {
  static const std::vector<ChatMessage> none;
  RowSources sources{snapshot_.own_user_id,  snapshot_.members,          snapshot_.image_cache,
                     snapshot_.avatar_cache, snapshot_.highlighted_event_id, snapshot_.expanded_rows,
                     snapshot_.expanded_parts, snapshot_.homeserver,   snapshot_.failed_sends, snapshot_.loaded_previews};
  // Older rows still on their way: a conversation opened again drops them, any other change finds
  // every row in place first.
  if (rows_on_their_way()) {
    if (opened) stop_older_rows();
    else finish_older_rows();
  }
  if (opened && start_with_rows_in_view(sources)) return;
  if (built_from_ && sources == built_sources_) {
    // Nothing the rows show changed; or only messages did, and those rows are rebuilt alone.
    if (built_from_ == snapshot_.messages) return;
    const timeline::MessageListChanges* known = snapshot_.message_changes.get();
    if (!timeline::changes_lead_from(known, built_from_, snapshot_.messages)) known = nullptr;
    if (snapshot_.messages && patch_rows(*snapshot_.messages, known)) {
      built_from_ = snapshot_.messages;
      return;
    }
  }
  rows_.apply(build_message_rows(snapshot_.messages ? *snapshot_.messages : none, snapshot_));
  ++full_row_builds_;
  built_sources_ = std::move(sources);
  built_from_ = snapshot_.messages;
  index_rows();
}

bool Timeline::start_with_rows_in_view(RowSources& sources) {
  const std::shared_ptr<const std::vector<ChatMessage>>& list = snapshot_.messages;
  if (!list || list->size() <= first_rows_shown || snapshot_.thread_root || !drawn_in_a_window()) return false;
  // The newest page; or, for a kept place away from the newest row, a page from a little above
  // its top row (the list takes a place of a row it holds).
  const TimelineScroll& place = snapshot_.scroll_request.place;
  std::size_t from = list->size() - first_rows_shown;
  std::size_t to = list->size();
  if (!place.at_newest && place.first_row < list->size()) {
    from = place.first_row - std::min(place.first_row, rows_above_kept_place);
    to = std::min(list->size(), place.first_row + first_rows_shown);
  }
  // Rows go in beside them in steps later: a key seen twice would make a second row of it there.
  // The keys are checked as the rows are made, the first page's here, the others' at their step.
  older_rows_keys_.clear();
  if (!keys_new_so_far(*list, from, to)) return false;
  rows_.apply(build_message_rows(*list, snapshot_, from, to));
  ++full_row_builds_;
  built_sources_ = std::move(sources);
  built_from_.reset();
  older_rows_list_ = list;
  older_rows_from_ = from;
  older_run_from_ = from;
  newer_rows_to_ = to;
  const std::uint64_t run = ++older_rows_run_;
  QTimer::singleShot(0, this, [this, run] { add_rows_beyond(run); });
  return true;
}

bool Timeline::keys_new_so_far(const std::vector<ChatMessage>& list, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i)
    if (!older_rows_keys_.insert(message_row_key(list[i])).second) return false;
  return true;
}

void Timeline::make_every_row_at_once() {
  std::shared_ptr<const std::vector<ChatMessage>> list = std::move(older_rows_list_);
  stop_older_rows();
  const std::string first_key = rows_.rows().empty() ? std::string() : rows_.rows().front().key;
  rows_.apply(build_message_rows(*list, snapshot_));
  ++full_row_builds_;
  built_from_ = std::move(list);
  index_rows();
  // The rows shown stay where they are; those made above them say so.
  tell_rows_added_above(first_key);
}

void Timeline::tell_rows_added_above(const std::string& first_key) {
  if (first_key.empty()) return;
  const auto& rows = rows_.rows();
  auto found = std::find_if(rows.begin(), rows.end(), [&](const MessageRowData& r) { return r.key == first_key; });
  if (found != rows.end() && found != rows.begin()) emit rowsAddedAbove(static_cast<int>(found - rows.begin()));
}

void Timeline::add_rows_beyond(std::uint64_t run) {
  if (run != older_rows_run_ || !rows_on_their_way()) return;
  const std::vector<ChatMessage>& list = *older_rows_list_;
  // Newer rows first: below the rows shown, they move none of them.
  if (newer_rows_to_ < list.size()) {
    const std::size_t to = std::min(list.size(), newer_rows_to_ + older_rows_per_turn);
    if (!keys_new_so_far(list, newer_rows_to_, to)) {
      make_every_row_at_once();
      return;
    }
    rows_.insert_at(rows_.rows().size(), build_message_rows(list, snapshot_, newer_rows_to_, to));
    newer_rows_to_ = to;
  } else {
    // Rows going in above move every row below them: the older ones go in by runs as many as the
    // list holds, each made a step per turn, so each row moves a few times in all, not once per step.
    if (older_run_from_ == older_rows_from_) {
      const std::size_t size = std::min(older_rows_from_, std::max(rows_.rows().size(), older_rows_per_turn));
      older_run_from_ = older_rows_from_ - size;
      older_made_.reserve(size);
    }
    const std::size_t from = older_run_from_ + older_made_.size();
    const std::size_t to = std::min(older_rows_from_, from + older_rows_per_turn);
    if (!keys_new_so_far(list, from, to)) {
      make_every_row_at_once();
      return;
    }
    std::vector<MessageRowData> made = build_message_rows(list, snapshot_, from, to);
    older_made_.insert(older_made_.end(), std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
    if (to < older_rows_from_) {
      QTimer::singleShot(0, this, [this, run] { add_rows_beyond(run); });
      return;
    }
    const int count = static_cast<int>(older_made_.size());
    rows_.insert_at(0, std::exchange(older_made_, {}));
    older_rows_from_ = older_run_from_;
    if (older_rows_from_ == 0) {
      built_from_ = std::move(older_rows_list_);
      stop_older_rows();
      index_rows();
    }
    if (count > 0) emit rowsAddedAbove(count);
    if (!rows_on_their_way()) return;
  }
  QTimer::singleShot(0, this, [this, run] { add_rows_beyond(run); });
}

void Timeline::finish_older_rows() {
  if (!rows_on_their_way()) return;
  const std::vector<ChatMessage>& list = *older_rows_list_;
  const std::size_t made_to = older_run_from_ + older_made_.size();
  if (!keys_new_so_far(list, newer_rows_to_, list.size()) || !keys_new_so_far(list, 0, older_run_from_) ||
      !keys_new_so_far(list, made_to, older_rows_from_)) {
    make_every_row_at_once();
    return;
  }
  if (newer_rows_to_ < list.size()) rows_.insert_at(rows_.rows().size(), build_message_rows(list, snapshot_, newer_rows_to_, list.size()));
  // Before the run being made, the run's rows made so far, and the rest of it.
  std::vector<MessageRowData> older = build_message_rows(list, snapshot_, 0, older_run_from_);
  older.reserve(older_rows_from_);
  older.insert(older.end(), std::make_move_iterator(older_made_.begin()), std::make_move_iterator(older_made_.end()));
  std::vector<MessageRowData> rest = build_message_rows(list, snapshot_, made_to, older_rows_from_);
  older.insert(older.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
  const int count = static_cast<int>(older.size());
  rows_.insert_at(0, std::move(older));
  built_from_ = std::move(older_rows_list_);
  stop_older_rows();
  index_rows();
  if (count > 0) emit rowsAddedAbove(count);
}

void Timeline::stop_older_rows() {
  older_made_ = {};
  older_run_from_ = 0;
  older_rows_from_ = 0;
  newer_rows_to_ = 0;
  older_rows_list_.reset();
  older_rows_keys_.clear();
  ++older_rows_run_;
}

void Timeline::index_rows() {
  row_index_.clear();
  replies_.clear();
  named_senders_.clear();
  named_seen_.clear();
  const auto& rows = rows_.rows();
  // A key seen twice left a message without its row: positions are not those of the messages.
  if (!built_from_ || rows.size() != built_from_->size()) {
    built_from_.reset();
    return;
  }
  index_origin_ = 0;
  row_index_.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    row_index_.emplace(rows[i].key, i);
    if (rows[i].message.reply_to) replies_.emplace(*rows[i].message.reply_to, i);
    note_named_sender(rows[i].message, named_senders_, named_seen_);
  }
}

bool Timeline::patch_rows(const std::vector<ChatMessage>& next, const timeline::MessageListChanges* known) {
  const auto& rows = rows_.rows();
  if (known && known->kept != rows.size()) return false;
  // The own rows at the end whose echo came leave first.
  const std::size_t gone = known ? known->gone : 0;
  if (gone > rows.size()) return false;
  for (std::size_t i = rows.size() - gone; i < rows.size(); ++i)
    if (!rows[i].key.starts_with("local:")) return false;
  const std::size_t kept = rows.size() - gone;
  // The first `dropped` rows are gone (a newest page of a fixed length moved on); rows not sent yet
  // stay the newest rows while other messages arrive: the messages new since the last build go in
  // above them (the `tail` of unsent rows moves down by `added`).
  std::size_t dropped = known ? known->dropped : 0;
  std::size_t tail = known ? known->tail : 0;
  if (!known && kept > 0 && !next.empty() && !is_row_key_of(rows.front().key, next.front())) {
    auto found = row_index_.find(message_row_key(next.front()));
    if (found == row_index_.end()) return false;
    dropped = found->second - index_origin_;
  }
  if (dropped + tail > kept || next.size() + dropped < kept) return false;
  if (!known) {
    while (dropped + tail < kept && rows[kept - 1 - tail].key.starts_with("local:")) ++tail;
    while (tail > 0 && !std::equal(rows.end() - static_cast<std::ptrdiff_t>(tail), rows.end(), next.end() - static_cast<std::ptrdiff_t>(tail),
                                   [](const MessageRowData& row, const ChatMessage& m) { return is_row_key_of(row.key, m); }))
      --tail;
  }
  const std::size_t head = kept - tail - dropped;  // the kept rows before the new ones, in `next`
  const std::size_t added = next.size() + dropped - kept;
  auto now_at = [&](std::size_t i) { return i < kept - tail ? i - dropped : i - dropped + added; };
  // The rows kept in place, and those whose message changed; a message moved, gone or now under
  // another sender's name (the tooltips' names) builds every row again. Told which changed, the
  // rows kept as they were are not looked at.
  std::vector<std::size_t> changed;  // positions in `next`
  auto take = [&](std::size_t i) {
    const ChatMessage& now = next[now_at(i)];
    const ChatMessage& was = rows[i].message;
    if (!is_row_key_of(rows[i].key, now)) return false;
    if (was == now) return true;
    if (was.sender != now.sender || was.sender_display_name != now.sender_display_name || was.reply_to != now.reply_to)
      return false;
    changed.push_back(now_at(i));
    return true;
  };
  if (known) {
    for (std::size_t i : known->changed)
      if (i < dropped || i >= kept || !take(i)) return false;
  } else {
    for (std::size_t i = dropped; i < kept; ++i)
      if (!take(i)) return false;
  }
  // A sender named first by a message now gone is named by their next message in the list, which
  // must carry the same name (otherwise the tooltips change and every row is built again).
  std::unordered_set<std::string_view> renamed;
  auto still_named = [&](const ChatMessage& gone) {
    if (!gone.sender_display_name || !renamed.insert(gone.sender).second) return true;
    auto entry = std::find_if(named_senders_.begin(), named_senders_.end(), [&](const ChatMessage& e) { return e.sender == gone.sender; });
    if (entry == named_senders_.end()) return false;
    auto next_named = std::find_if(next.begin(), next.end(),
                                   [&](const ChatMessage& m) { return m.sender == gone.sender && m.sender_display_name; });
    return next_named != next.end() && next_named->sender_display_name == entry->sender_display_name;
  };
  for (std::size_t i = 0; i < dropped; ++i)
    if (!still_named(rows[i].message)) return false;
  for (std::size_t i = kept; i < rows.size(); ++i)
    if (!still_named(rows[i].message)) return false;
  // Newer messages after the last row: each key new, no sender newly named.
  for (std::size_t i = head; i < head + added; ++i) {
    const ChatMessage& m = next[i];
    if (m.sender_display_name && !named_seen_.contains(m.sender)) return false;
    // (A refusal here leaves keys in the index that the full build that follows clears.)
    if (!row_index_.emplace(message_row_key(m), i + index_origin_ + dropped).second) return false;
  }
  // The index follows: the gone and dropped rows' keys and quotes leave it, positions count from
  // the new first row, and the unsent rows move down.
  auto forget_quote = [&](const MessageRowData& row, std::size_t at) {
    if (!row.message.reply_to) return;
    auto [first, last] = replies_.equal_range(*row.message.reply_to);
    for (auto it = first; it != last; ++it)
      if (it->second == at + index_origin_) {
        replies_.erase(it);
        break;
      }
  };
  for (std::size_t i = kept; i < rows.size(); ++i) {
    row_index_.erase(rows[i].key);
    forget_quote(rows[i], i);
  }
  std::vector<std::string> gone_ids;
  for (std::size_t i = 0; i < dropped; ++i) {
    const MessageRowData& row = rows[i];
    row_index_.erase(row.key);
    forget_quote(row, i);
    if (!row.message.event_id.empty()) gone_ids.push_back(row.message.event_id);
  }
  index_origin_ += dropped;
  if (tail > 0 && added > 0) {
    for (std::size_t i = kept - tail; i < kept; ++i) row_index_[rows[i].key] = i - dropped + added + index_origin_;
    for (auto& [id, at] : replies_)
      if (at >= head + index_origin_) at += added;
  }
  auto replied_to = [&](const ChatMessage& m) -> const ChatMessage* {
    if (!m.reply_to) return nullptr;
    auto found = row_index_.find(*m.reply_to);
    if (found == row_index_.end()) return nullptr;
    const ChatMessage& quoted = next[found->second - index_origin_];
    return quoted.event_id.empty() ? nullptr : &quoted;
  };
  // Besides a changed row: the row after it (its header); and the kept rows quoting a changed, gone
  // or newly loaded message; and the unsent rows under the new ones (their header); and the new
  // first row (its header).
  const auto was_kept = [&](std::size_t at) { return at < head || at >= head + added; };
  std::vector<std::size_t> rebuilt;  // positions in `next`
  auto quoting = [&](const std::string& id) {
    if (id.empty()) return;
    auto [first, last] = replies_.equal_range(id);
    for (auto it = first; it != last; ++it)
      if (const std::size_t at = it->second - index_origin_; was_kept(at)) rebuilt.push_back(at);
  };
  for (std::size_t i : changed) {
    rebuilt.push_back(i);
    if (i + 1 < next.size() && was_kept(i + 1)) rebuilt.push_back(i + 1);
    quoting(next[i].event_id);
  }
  for (const std::string& id : gone_ids) quoting(id);
  if (dropped > 0 && !next.empty() && was_kept(0)) rebuilt.push_back(0);
  for (std::size_t i = head; i < head + added; ++i) quoting(next[i].event_id);
  if (added > 0)
    for (std::size_t i = head + added; i < next.size(); ++i) rebuilt.push_back(i);
  std::sort(rebuilt.begin(), rebuilt.end());
  rebuilt.erase(std::unique(rebuilt.begin(), rebuilt.end()), rebuilt.end());
  tzset();
  rows_.clear_changes();
  rows_.remove_at(kept, gone);
  rows_.remove_at(0, dropped);
  const std::shared_ptr<const RoomNames> names = room_names_of(snapshot_.members);
  std::vector<MessageRowData> fresh;
  fresh.reserve(added);
  for (std::size_t i = head; i < head + added; ++i) {
    if (next[i].reply_to) replies_.emplace(*next[i].reply_to, i + index_origin_);
    fresh.push_back(build_row(next[i], i ? &next[i - 1] : nullptr, replied_to(next[i]), snapshot_, named_senders_, *names));
  }
  rows_.insert_at(head, std::move(fresh));
  for (std::size_t i : rebuilt)
    rows_.replace_at(i, build_row(next[i], i ? &next[i - 1] : nullptr, replied_to(next[i]), snapshot_, named_senders_, *names));
  return true;
}

void Timeline::followList(QQuickItem* list) {
  if (!list) return;
  delete place_report_;
  place_report_ = new ListPlaceReport(
      list, [this](ListPlace place, bool newest) { reportScroll(room_id(), place.row, place.offset, newest); }, this);
}

void Timeline::reportListPlace() {
  if (place_report_) place_report_->report_now();
}

ListTopPlaceItem Timeline::listTopPlace() const {
  const ListPlace place = place_report_ ? place_report_->place() : ListPlace{};
  if (place.row < 0) return {};
  return {.row = place.row, .offset = place.offset};
}

void Timeline::reportScroll(const QString& roomId, int firstRow, double offset, bool atNewest) {
  auto* root = dynamic_cast<RootAccess*>(parent());
  // The thread pane's list has a position of its own, which no conversation keeps.
  if (!root || firstRow < 0 || snapshot_.thread_root) return;
  const std::string room_id = roomId.toStdString();
  const std::size_t first = static_cast<std::size_t>(firstRow) + first_message_made();
  timeline::record_scroll(root->root_state(), room_id, TimelineScroll{first, static_cast<float>(offset), atNewest});
  // Reaching or leaving the newest row decides the open room's read receipt; other moves re-render nothing.
  const RootState& state = root->root_state();
  if (state.selected_room_id == room_id && state.notifications.timeline_at_end != atNewest)
    run([atNewest](RootUpdate& u) { notifications::set_timeline_at_end(u, atNewest); });
}

void Timeline::loadOlder() {
  // The thread pane's list pages its own thread back.
  if (snapshot_.thread_root) {
    run([](RootUpdate& u) { threads::load_thread_replies(u, true); });
    return;
  }
  // The list's first row is not the first loaded message while rows are on their way: those come
  // in at once (the list keeps the rows it shows); the page before them is fetched once they show.
  if (rows_on_their_way()) {
    finish_older_rows();
    return;
  }
  run([](RootUpdate& u) { timeline::load_older_messages(u, false); });
}

// The list's own controls.
QString Timeline::undecryptable_title() const {
  return undecryptable_shown() ? qstr(timeline::undecryptable_notice_title(snapshot_.undecryptable_count)) : QString();
}
QString Timeline::undecryptable_explanation() const {
  return qstr(timeline::undecryptable_notice_explanation(snapshot_.own_device_verified));
}
QString Timeline::retry_decryption_label() const {
  return QString::fromUtf8(snapshot_.checking_keys ? timeline::checking_keys_label : timeline::retry_decryption_label);
}
QString Timeline::encryption_settings_label() const { return QString::fromUtf8(timeline::encryption_settings_label); }
bool Timeline::first_page_loading() const { return snapshot_.loading && !snapshot_.thread_root && message_count() == 0; }
QString Timeline::loading_text() const { return QString::fromUtf8(timeline::loading_messages_text); }
QString Timeline::jump_to_latest_label() const { return QString::fromUtf8(timeline::jump_to_latest_label); }
QString Timeline::jump_to_latest_accessible() const { return QString::fromUtf8(timeline::jump_to_latest_accessible); }

void Timeline::jumpToLatest() {
  if (snapshot_.thread_root) {
    emit scrollRequested(true, 0, 0, false);
    return;
  }
  run([](RootUpdate& u) {
    if (timeline::in_history_window(u.state)) timeline::return_to_live_timeline(u);
    else timeline::jump_to_latest(u);
  });
}

void Timeline::openEncryptionSettings() {
  run([](RootUpdate& u) { timeline::open_encryption_settings(u); });
}

void Timeline::editRoomSettings() {
  run([](RootUpdate& u) { timeline::edit_room_settings(u); });
}

void Timeline::retryDecryption() {
  run([](RootUpdate& u) { timeline::retry_decryption(u); });
}

QString Timeline::load_newer_label() const {
  return QString::fromUtf8(snapshot_.loading_newer ? timeline::loading_newer_label : timeline::load_newer_label);
}
void Timeline::loadNewer() {
  run([](RootUpdate& u) { timeline::load_newer_messages(u); });
}
void Timeline::listPressed(bool atEnd, bool firstRowShown) {
  if (snapshot_.thread_root) return;
  const bool first_message_shown = firstRowShown && !rows_on_their_way();
  run([atEnd, first_message_shown](RootUpdate& u) { timeline::list_pressed(u, atEnd, first_message_shown); });
}
void Timeline::openThread(const QString& rowKey) {
  // The pane's own list shows the open thread already.
  if (snapshot_.thread_root) return;
  run([key = rowKey.toStdString()](RootUpdate& u) { threads::open_thread_for_row(u, key); });
}
void Timeline::openImage(const QString& rowKey) {
  run([key = rowKey.toStdString()](RootUpdate& u) { media::open_image_viewer(u, key); });
}
void Timeline::openLinkPreviewImage(const QString& rowKey) {
  run([key = rowKey.toStdString()](RootUpdate& u) { media::open_link_preview_image(u, key); });
}
void Timeline::saveAttachment(const QString& rowKey) {
  run([key = rowKey.toStdString()](RootUpdate& u) {
    if (const ChatMessage* message = find_timeline_message(u.state, key)) media::save_message_media(u, *message);
  });
}
void Timeline::openReplyPreview(const QString& rowKey) {
  run([key = rowKey.toStdString()](RootUpdate& u) { timeline::open_reply_preview(u, key); });
}

void Timeline::openSenderProfile(const QString& userId, const QString& name, double x, double y) {
  run([id = userId.toStdString(), name = name.toStdString(), x, y](RootUpdate& u) {
    u.request(effect::OpenSenderProfile{id, name, x, y});
  });
}

// ---- Message text ----

const std::vector<RoomMentionTarget>& Timeline::room_mention_targets() const {
  if (mention_links_ != snapshot_.room_links.list) {
    mention_links_ = snapshot_.room_links.list;
    mention_targets_ = mention_links_ ? mention_targets(*mention_links_) : std::vector<RoomMentionTarget>();
  }
  return mention_targets_;
}

namespace {
// Timeline view: the body a row draws as plain text — no formatted body, no link, short of the
// collapsed length, and no white space that HTML would fold (a run of blanks, a tab, a blank at a
// line's end or start) — so it looks as its HTML would, and the list lays it out without building
// a rich text document, most of what a row costs to make. Nothing for any other body.
std::optional<std::string_view> plain_body(const ChatMessage& m) {
  std::string_view body = shown_body(m);
  if (m.redacted || m.formatted_body || body.size() > collapsed_body_characters ||
      static_cast<std::size_t>(std::count(body.begin(), body.end(), '\n')) >= collapsed_body_lines)
    return std::nullopt;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  while (!body.empty() && blank(body.front())) body.remove_prefix(1);
  while (!body.empty() && blank(body.back())) body.remove_suffix(1);
  if (body.empty()) return std::nullopt;
  // Other white space at either end, which the rich path trims too.
  if (static_cast<unsigned char>(body.front()) >= 0x80 || static_cast<unsigned char>(body.back()) >= 0x80) {
    const QString text = QString::fromUtf8(body.data(), static_cast<qsizetype>(body.size()));
    if (text.front().isSpace() || text.back().isSpace()) return std::nullopt;
  }
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c == '\t' || c == '\r' || c == '\f' || c == '\v') return std::nullopt;
    if ((c == ' ' || c == '\n') && i + 1 < body.size() && (body[i + 1] == ' ' || (c == ' ' && body[i + 1] == '\n')))
      return std::nullopt;
  }
  for (std::string_view scheme : {"http://", "https://", "matrix:"})
    if (body.find(scheme) != std::string_view::npos) return std::nullopt;
  return body;
}
}  // namespace

namespace {
// What a row's text is made from: its message's content and how the row shows it.
VersionHash content_version(const MessageRowData& row) {
  const ChatMessage& m = row.message;
  VersionHash version;
  version.add(m.body).add(m.formatted_body.has_value()).add(m.formatted_body.value_or(""));
  version.add(m.redacted).add(m.media_kind.value_or("")).add(m.media_kind.has_value()).add(m.reply_to.has_value());
  version.add(m.media_filename.value_or("")).add(m.edited).add(m.pending).add(row.body_expanded).add(row.body_part).add(row.pill_names);
  return version;
}

// Whether the message's text may draw a room: a Matrix link ("matrix:" or the permalink host, in
// any case) in its body or formatted body, or a character reference there that may spell one.
bool may_name_rooms(const ChatMessage& m) {
  const auto holds = [](std::string_view text, std::string_view part) {
    return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) == b;
           }) != text.end();
  };
  if (holds(m.body, "matrix")) return true;
  return m.formatted_body && (holds(*m.formatted_body, "matrix") || m.formatted_body->find("&#") != std::string::npos);
}
}  // namespace

void Timeline::follow_converted_inputs() const {
  const auto& links = snapshot_.room_links.list;
  if (converted_for_.first == links && converted_for_.second == snapshot_.own_user_id) return;
  // A list made again with the same rooms keeps what was made; changed rooms let go only the rows
  // that may name a room (a rename costs no row without a room link).
  const bool same_links = converted_for_.first && links && *converted_for_.first == *links;
  if (converted_for_.second != snapshot_.own_user_id) converted_.clear();
  else if (!same_links) converted_.forget_room_names();
  converted_for_ = {links, snapshot_.own_user_id};
}

QVariant Timeline::body_text(const MessageRowData& row) const {
  follow_converted_inputs();
  return converted_.get(
      ConvertedRows::Form::BodyText, snapshot_.room_id, row.key, content_version(row).value(), [&] { return make_body_text(row); },
      [&] { return may_name_rooms(row.message); });
}

QVariant Timeline::accessible_label(const MessageRowData& row) const {
  follow_converted_inputs();
  const std::size_t version = content_version(row).add(row.sender_name).add(row.time_text).add(row.send_failed).value();
  return converted_.get(ConvertedRows::Form::AccessibleLabel, snapshot_.room_id, row.key, version, [&] {
    std::string label = message_accessible_label(row.sender_name, row.time_text, row.message, room_mention_targets(), snapshot_.members);
    if (row.send_failed) label += std::string(". ") + draft_ui::send_failed_label;  // pending rows
    return QVariant(qstr(label));
  }, [&] { return may_name_rooms(row.message); });
}

QVariant Timeline::make_body_text(const MessageRowData& row) const {
  // Timeline view: with profiling on, a row whose text takes 2 ms or more to make is named on
  // standard error by its place in the list.
  const bool timed = profile_settings().enabled;
  const auto start = timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
  MessageBodyText text;
  if (const std::optional<std::string_view> plain = plain_body(row.message)) {
    text = {.shown = true,
            .plain = true,
            .html = QString::fromUtf8(plain->data(), static_cast<qsizetype>(plain->size())),
            .collapsed = false};
  } else {
    const MessageBody body = message_body(row.message, row.body_expanded, room_mention_targets(), snapshot_.members, row.body_part);
    text = {.shown = body.shown,
            .plain = body.plain,
            .html = body.plain ? qstr(with_text_break_chances(body.html))
                               : qstr(rich_text_html(with_break_chances(body.html), snapshot_.own_user_id, room_mention_targets())),
            .collapsed = body.collapsed,
            .part = static_cast<int>(body.part),
            .parts = static_cast<int>(body.parts),
            .part_label = body.parts > 1 ? qstr(body_part_label(body.part, body.parts)) : QString()};
  }
  if (timed) {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (elapsed >= std::chrono::milliseconds(2)) write_profile_line(row_timing_line(row, elapsed));
  }
  return QVariant::fromValue(text);
}

std::string Timeline::row_timing_line(const MessageRowData& row, std::chrono::nanoseconds elapsed) const {
  const auto& rows = rows_.rows();
  std::size_t index = rows.size();
  if (auto found = row_index_.find(row.key); built_from_ && found != row_index_.end()) index = found->second - index_origin_;
  else if (auto it = std::find_if(rows.begin(), rows.end(), [&](const MessageRowData& r) { return r.key == row.key; }); it != rows.end())
    index = static_cast<std::size_t>(it - rows.begin());
  const std::string& event = index < rows.size() ? rows[index].message.event_id : std::string();
  return "tovren timeline row: index=" + std::to_string(index) + " event=" + (event.empty() ? std::string("<missing>") : event) +
         " body_len=" + std::to_string(row.message.body.size()) + " formatted=" + (row.message.formatted_body ? "true" : "false") +
         " elapsed=" + format_short_duration(elapsed) + "\n";
}

void Timeline::toggleMessageExpanded(const QString& rowKey) {
  run([key = rowKey.toStdString()](RootUpdate& u) { timeline::toggle_message_expanded(u, key); });
}

void Timeline::showMessagePart(const QString& rowKey, int part) {
  if (part < 0) return;
  run([key = rowKey.toStdString(), part = static_cast<std::size_t>(part)](RootUpdate& u) { timeline::show_message_part(u, key, part); });
}

void Timeline::openMessageLink(const QString& link, double x, double y) {
  run([link = link.toStdString(), x, y](RootUpdate& u) { timeline::open_message_link(u, link, x, y); });
}

void Timeline::openMessageLinkOnDesktop(const QString& link) {
  run([link = link.toStdString()](RootUpdate& u) { timeline::open_link_on_desktop(u, link); });
}

QString Timeline::linkMenuOpenLabel(const QString& link) const {
  return QString::fromStdString(timeline::link_menu_open_label(link.toStdString()));
}

void Timeline::copyMessageLinkText(const QString& link) {
  run([link](RootUpdate& u) { u.request(effect::CopyText{link}); });
}

// Message actions.
QVariantList Timeline::messageMenu(const QString& rowKey) const {
  QVariantList list;
  if (!snapshot_.messages) return list;
  const std::string key = rowKey.toStdString();
  auto found = std::find_if(snapshot_.messages->begin(), snapshot_.messages->end(),
                            [&](const ChatMessage& m) { return message_row_key(m) == key; });
  if (found == snapshot_.messages->end()) return list;
  MessageMenuContext context{snapshot_.room_id, snapshot_.own_user_id, snapshot_.thread_root, snapshot_.permissions,
                             snapshot_.pinned_event_ids};
  for (const MessageMenuEntry& entry : message_menu_entries(*found, context))
    list.append(QVariant::fromValue(MessageMenuEntryItem{.entry_id = qstr(entry.id), .label = qstr(entry.label), .enabled = entry.enabled}));
  return list;
}
void Timeline::chooseMessageMenuEntry(const QString& rowKey, const QString& entryId) {
  run([&, thread = serves_thread_pane_](RootUpdate& u) {
    timeline::choose_message_menu_entry(u, rowKey.toStdString(), entryId.toStdString(), thread);
  });
}
QString Timeline::thread_replies_text() const {
  if (!snapshot_.thread_root || !snapshot_.messages || snapshot_.messages->empty()) return {};
  const std::vector<ChatMessage>& shown = *snapshot_.messages;
  auto root = std::find_if(shown.begin(), shown.end(), [&](const ChatMessage& m) { return m.event_id == *snapshot_.thread_root; });
  if (root == shown.end()) return {};
  const std::uint64_t count = std::max<std::uint64_t>(shown.size() - 1, root->thread.reply_count);
  return qstr(threads::thread_reply_count_text(count));
}
void Timeline::openInChannel(const QString& eventId) {
  run([id = eventId.toStdString()](RootUpdate& u) { timeline::open_in_channel(u, id); });
}
void Timeline::replyToMessage(const QString& rowKey) {
  run([&, thread = serves_thread_pane_](RootUpdate& u) { timeline::reply_to_message(u, rowKey.toStdString(), thread); });
}
void Timeline::toggleMessageMenu(const QString& rowKey) {
  run([&, thread = serves_thread_pane_](RootUpdate& u) { timeline::toggle_message_menu(u, rowKey.toStdString(), thread); });
}
void Timeline::closeMessageMenu() {
  run([](RootUpdate& u) { timeline::close_message_menu(u); });
}
void Timeline::submitInlineEdit(const QString& text) {
  run([text = text.toStdString()](RootUpdate& u) { draft_ui::submit_message_editor(u, text); });
}
void Timeline::cancelInlineEdit() {
  run([](RootUpdate& u) { draft_ui::cancel_message_editor(u); });
}
QString Timeline::inline_video_row() const {
  if (!snapshot_.inline_video_player || snapshot_.video_viewer_open) return {};
  return qstr(snapshot_.inline_video.value_or(""));
}

video_player::VideoPlayer* Timeline::video_player() const { return snapshot_.inline_video_player.get(); }

void Timeline::playVideo(const QString& rowKey) {
  run([key = rowKey.toStdString()](RootUpdate& u) { video_player::play_row_video(u, key); });
}
void Timeline::saveVideo(const QString& rowKey) {
  run([key = rowKey.toStdString()](RootUpdate& u) { video_player::save_row_video(u, key); });
}

QString Timeline::inline_edit_row() const {
  if (!snapshot_.inline_edit) return {};
  if (!snapshot_.inline_edit->event_id.empty()) return qstr(snapshot_.inline_edit->event_id);
  return snapshot_.inline_edit->transaction_id ? qstr("local:" + *snapshot_.inline_edit->transaction_id) : QString();
}
QString Timeline::inline_edit_error() const {
  return snapshot_.inline_edit && snapshot_.inline_edit->error ? qstr(*snapshot_.inline_edit->error) : QString();
}

// Reactions
void Timeline::toggleReaction(const QString& rowKey, const QString& key) {
  run([row = rowKey.toStdString(), key = key.toStdString()](RootUpdate& u) { reactions::toggle_reaction(u, row, key); });
}

void Timeline::quickReact(const QString& rowKey, const QString& emoji) {
  run([row = rowKey.toStdString(), emoji = emoji.toStdString()](RootUpdate& u) { reactions::quick_react(u, row, emoji); });
}

void Timeline::toggleReactionPicker(const QString& rowKey) {
  run([row = rowKey.toStdString(), thread = serves_thread_pane_](RootUpdate& u) {
    emoji::toggle_reaction_picker(u, row, thread);
  });
}

int Timeline::message_count() const { return snapshot_.messages ? static_cast<int>(snapshot_.messages->size()) : 0; }

QStringList Timeline::quick_reactions() const {
  QStringList list;
  for (const auto& e : snapshot_.quick_reactions) list.append(qstr(e));
  return list;
}

RoomIntroItem Timeline::intro() const {
  const RoomIntro& i = snapshot_.intro;
  return {.shown = i.shown,
          .direct = i.direct,
          .title = qstr(i.title),
          .user_id_line = qstr(i.user_id_line),
          .text = qstr(i.text),
          .image = avatar::avatar_variant(i.image),
          .initial = qstr(i.initial),
          .tile_colour = QColor(QRgb(i.tile_colour)),
          .show_edit = i.show_edit,
          .edit_enabled = i.edit.enabled,
          .edit_tooltip = qstr(i.edit.tooltip)};
}

// Pending rows.
void Timeline::retrySend(const QString& rowKey) {
  run([key = rowKey.toStdString()](RootUpdate& u) { draft_ui::retry_failed_send(u, key); });
}
void Timeline::removeSend(const QString& rowKey) {
  run([key = rowKey.toStdString()](RootUpdate& u) { draft_ui::remove_failed_send(u, key); });
}

}  // namespace tovren::ui
