/*
 * Turns the JSON of single timeline events into row records: messages, stickers and reactions,
 * with their media, thread, edit and link preview details. Everything rests on path lookups that
 * answer nothing for a missing or wrongly typed member, so malformed input yields an empty result
 * or a default instead of an error. An edit is folded into its target's JSON first; that JSON and
 * its edited flag are what the message row builder takes. The builder checks the whole event
 * before reading it, and its later unguarded dereferences depend on that check. No state is kept
 * between calls, apart from constant tables.
 */
#include "matrix/timeline/event_rows.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <limits>

#include "base/logging.h"
#include "mx/base/ids.h"
#include "mx/base/json_read.h"
#include "matrix/markdown/sanitize.h"
#include "records/attachment_details.h"
#include "records/record_json.h"

namespace tovren::matrix {
namespace {

using nlohmann::json;

// The member at a path of object keys, or nullptr.
const json* at(const json& value, std::initializer_list<const char*> path) {
  // The result points into `value`, so it lasts only as long as that JSON lives unchanged. A
  // member that is present but JSON null still gives a non-null pointer.
  const json* cur = &value;
  for (const char* key : path) {
    if (!cur->is_object()) return nullptr;
    auto it = cur->find(key);
    if (it == cur->end()) return nullptr;
    cur = &*it;
  }
  return cur;
}

// A missing member and one that is not text both come back as nullopt, which compares unequal to
// every string; callers can therefore test against a literal without checking presence first.
std::optional<std::string> string_at(const json& value, std::initializer_list<const char*> path) {
  const json* v = at(value, path);
  if (v && v->is_string()) return v->get<std::string>();
  return std::nullopt;
}

// Presence is all that counts: a "redacted_because" or "state_key" holding null is still there.
bool has(const json& value, std::initializer_list<const char*> path) { return at(value, path) != nullptr; }

std::optional<std::int64_t> non_negative_integer(const json* v) {
  if (v == nullptr || !v->is_number_integer()) return std::nullopt;
  // Unsigned values are range-checked before the cast: 9223372036854775808, one above the int64
  // maximum, gives nothing rather than turning negative. Floating-point numbers such as 5.0 were
  // already refused above.
  if (v->is_number_unsigned()) {
    auto u = v->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  auto i = v->get<std::int64_t>();
  return i >= 0 ? std::optional(i) : std::nullopt;
}

bool is_media_msgtype(const std::string& t) { return t == "m.image" || t == "m.file" || t == "m.audio" || t == "m.video"; }

std::string lower_ascii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::optional<EncryptedFile> encrypted_file(const json* v) {
  if (v == nullptr || !v->is_object()) return std::nullopt;
  auto file = record_from_json<EncryptedFile>(*v);
  // The record must parse and its url must also be a content URI; otherwise the caller sees no
  // encrypted file at all.
  if (!file || !mx::parse_content_uri(file->url)) return std::nullopt;
  return *file;
}

std::optional<MediaDimensions> dimensions_of(const json& content) {
  auto dim = [&](const char* key) -> std::optional<std::uint32_t> {
    auto v = non_negative_integer(at(content, {"info", key}));
    if (!v || *v > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max())) return std::nullopt;
    return static_cast<std::uint32_t>(*v);
  };
  auto w = dim("w");
  auto h = dim("h");
  // Both sides must be present, non-zero and fit 32 bits, so whoever divides one by the other
  // never meets a zero. 800 by 0 gives no dimensions, not a partial pair.
  if (!w || !h || *w == 0 || *h == 0) return std::nullopt;
  return MediaDimensions{*w, *h};
}

}  // namespace

// Combines two independent sources: the event's own relation names the thread it belongs to, while
// the aggregation under "unsigned" describes the thread that hangs from it. Either may be missing,
// leaving its fields at their defaults.
ThreadInfo thread_summary_from_event(const json& event) {
  ThreadInfo info;
  if (string_at(event, {"content", "m.relates_to", "rel_type"}) == "m.thread") {
    auto root = string_at(event, {"content", "m.relates_to", "event_id"});
    if (root && mx::is_event_id(*root)) info.root = *root;
  }
  if (const json* summary = at(event, {"unsigned", "m.relations", "m.thread"}); summary && summary->is_object()) {
    info.reply_count = static_cast<std::uint64_t>(non_negative_integer(at(*summary, {"count"})).value_or(0));
    if (const json* p = at(*summary, {"current_user_participated"}); p && p->is_boolean()) info.participated = p->get<bool>();
    info.latest_event = string_at(*summary, {"latest_event", "event_id"});
    info.latest_sender = string_at(*summary, {"latest_event", "sender"});
    if (const json* ts = at(*summary, {"latest_event", "origin_server_ts"}); ts && ts->is_number_integer()) {
      // A timestamp too large for int64 is dropped, while the count and the latest sender read
      // beside it are kept.
      info.latest_timestamp = ts->is_number_unsigned() && ts->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max())
                                  ? std::nullopt
                                  : std::optional(ts->get<std::int64_t>());
    }
    // The summary names only its latest sender, so the list starts with at most one participant;
    // add_thread_participant can bring it up to three.
    if (info.latest_sender) info.participants.push_back(*info.latest_sender);
  }
  return info;
}

void add_thread_participant(ThreadInfo& thread, const std::string& user_id) {
  // The list holds at most three distinct users in the order they were added. Later ones are
  // ignored, so the order of calls decides who is kept.
  if (thread.participants.size() >= 3) return;
  if (std::find(thread.participants.begin(), thread.participants.end(), user_id) != thread.participants.end()) return;
  thread.participants.push_back(user_id);
}

void add_reaction_to_message(ChatMessage& row, const ReactionRecord& reaction) {
  // Reactions are grouped by key, and within a group `event_ids` and `senders` run in parallel:
  // index i in both is the same reaction. Append to both or neither. Two different events with key
  // "x" give one group with two entries.
  auto it = std::find_if(row.reactions.begin(), row.reactions.end(), [&](const ChatReaction& r) { return r.key == reaction.key; });
  if (it == row.reactions.end()) {
    row.reactions.push_back(ChatReaction{reaction.key, {reaction.event_id}, {reaction.sender}});
    return;
  }
  // Duplicates are recognised by event id, not by sender, so adding the same reaction event again
  // leaves the row as it was.
  if (std::find(it->event_ids.begin(), it->event_ids.end(), reaction.event_id) != it->event_ids.end()) return;
  it->event_ids.push_back(reaction.event_id);
  it->senders.push_back(reaction.sender);
}

std::string refine_media_kind(const std::string& kind, const std::optional<std::string>& mime_type,
                              const std::optional<std::string>& file_name) {
  std::string mime = mime_type ? lower_ascii(*mime_type) : std::string();
  std::string ext;
  if (file_name) {
    // Only the text after the last dot counts: "clip.final.MP4" gives "mp4", and a name without a
    // dot leaves the extension empty.
    if (auto dot = file_name->rfind('.'); dot != std::string::npos) ext = lower_ascii(file_name->substr(dot + 1));
  }
  // The GIF test has to come before the video test: a "video" kind whose file is named "cat.gif"
  // becomes "image". After it, a "file" named "clip.mp4" becomes "video", and a kind that matches
  // nothing is returned unchanged.
  if (mime == "image/gif" || ext == "gif") return "image";
  static const std::initializer_list<const char*> video_exts = {"mp4", "mov", "m4v", "mkv", "avi", "webm"};
  bool video_ext = std::any_of(video_exts.begin(), video_exts.end(), [&](const char* e) { return ext == e; });
  if ((mime_type && mime_type->starts_with("video/")) || kind == "video" || video_ext) return "video";
  return kind;
}

std::optional<std::string> attachment_file_name(const json& content) {
  if (auto f = string_at(content, {"filename"})) return f;
  return string_at(content, {"body"});
}

std::optional<MediaSource> media_source_from_content(const json& content) {
  // The encrypted form wins when both are given. A "file" that does not parse falls through to
  // "url", which must itself be a content URI.
  if (auto file = encrypted_file(at(content, {"file"}))) return MediaSource::encrypted(std::move(*file));
  if (auto url = string_at(content, {"url"}); url && mx::parse_content_uri(*url)) return MediaSource::plain(*url);
  return std::nullopt;
}

std::optional<LinkPreview> link_preview_from_sender_preview(const json& entry) {
  auto matched = string_at(entry, {"matched_url"});
  // The matched url is the one required field; an entry without a title, description or usable
  // image still makes a preview.
  if (!matched) return std::nullopt;
  LinkPreview preview;
  preview.matched_url = *matched;
  preview.title = string_at(entry, {"og:title"});
  preview.description = string_at(entry, {"og:description"});
  if (auto file = encrypted_file(at(entry, {"beeper:image:encryption"}))) {
    preview.image_source = MediaSource::encrypted(std::move(*file));
  } else if (auto url = string_at(entry, {"og:image"}); url && mx::parse_content_uri(*url)) {
    preview.image_source = MediaSource::plain(*url);
  }
  return preview;
}

// Applied both to an edit's new content and to a message's own content. For the media types, true
// guarantees that media_source_from_content gives a value, which message_media_and_relations
// relies on when it dereferences the source.
bool replacement_content_parses(const json& content) {
  if (!content.is_object()) return false;
  auto msgtype = string_at(content, {"msgtype"});
  if (!msgtype || !string_at(content, {"body"})) return false;
  if (is_media_msgtype(*msgtype)) return media_source_from_content(content).has_value();
  if (*msgtype == "m.location") return string_at(content, {"geo_uri"}).has_value();
  if (*msgtype == "m.server_notice") return string_at(content, {"server_notice_type"}).has_value();
  if (const json* m = at(content, {"m.mentions"}); m && !m->is_object()) return false;
  return true;
}

bool reads_as_room_message(const json& event) {
  if (!event.is_object() || mx::json_member(event, "state_key")) return false;
  if (string_at(event, {"type"}) != "m.room.message") return false;
  auto id = string_at(event, {"event_id"});
  auto sender = string_at(event, {"sender"});
  if (!id || !mx::is_event_id(*id) || !sender || !mx::is_user_id(*sender)) return false;
  if (!non_negative_integer(at(event, {"origin_server_ts"}))) return false;
  if (has(event, {"unsigned", "redacted_because"})) return false;
  const json* content = at(event, {"content"});
  return content && replacement_content_parses(*content);
}

// Values are compared as raw JSON. Type and target id must match or be missing on both sides, but
// the room is compared only when both events carry one. The sender must be present and equal, so
// nobody can edit another user's message.
bool is_valid_replacement(const json& event, const json& candidate) {
  const json* sender = at(candidate, {"sender"});
  const json* own_sender = at(event, {"sender"});
  if (!sender || !own_sender || *sender != *own_sender) return false;
  const json* type = at(candidate, {"type"});
  const json* own_type = at(event, {"type"});
  if ((type == nullptr) != (own_type == nullptr) || (type && *type != *own_type)) return false;
  if (has(candidate, {"state_key"})) return false;
  const json* room = at(candidate, {"room_id"});
  const json* own_room = at(event, {"room_id"});
  if (room && own_room && *room != *own_room) return false;
  const json* target = at(candidate, {"content", "m.relates_to", "event_id"});
  const json* own_id = at(event, {"event_id"});
  if ((target == nullptr) != (own_id == nullptr) || (target && *target != *own_id)) return false;
  if (string_at(candidate, {"content", "m.relates_to", "rel_type"}) != "m.replace") return false;
  if (has(candidate, {"unsigned", "redacted_because"})) return false;
  const json* new_content = at(candidate, {"content", "m.new_content"});
  return new_content && replacement_content_parses(*new_content);
}

std::optional<std::pair<json, bool>> latest_edit_content(const json& event, const std::vector<json>& candidates) {
  // Nullopt means the event is not one that takes edits (redacted, state, or itself an edit). An
  // ordinary event without a valid edit comes back unchanged with false.
  if (has(event, {"unsigned", "redacted_because"}) || has(event, {"state_key"})) return std::nullopt;
  if (string_at(event, {"content", "m.relates_to", "rel_type"}) == "m.replace") return std::nullopt;

  auto order_key = [](const json& c) {
    return std::pair(non_negative_integer(at(c, {"origin_server_ts"})).value_or(0), string_at(c, {"event_id"}).value_or(""));
  };
  const json* choice = nullptr;
  auto offer = [&](const json& candidate) {
    if (!is_valid_replacement(event, candidate)) return;
    // The highest timestamp wins, then the greater event id as text: at equal time 100, "$b" beats
    // "$a". On a full tie the later offer replaces the earlier, so the order of candidates does
    // not decide between distinct ids. `choice` points into the arguments, not into a copy.
    if (choice == nullptr || !(order_key(candidate) < order_key(*choice))) choice = &candidate;
  };
  for (const json& c : candidates) offer(c);
  if (const json* aggregated = at(event, {"unsigned", "m.relations", "m.replace"})) offer(*aggregated);

  if (choice == nullptr) return std::pair(event, false);
  const json* new_content = at(*choice, {"content", "m.new_content"});
  if (!new_content || !new_content->is_object()) return std::nullopt;
  json content = *new_content;
  // The relation always comes from the original event, so an edit cannot move a message to another
  // thread or change what it replies to. Id, sender and timestamp stay the original's too, since
  // only "content" is replaced.
  content.erase("m.relates_to");
  if (const json* relation = at(event, {"content", "m.relates_to"})) content["m.relates_to"] = *relation;
  json edited = event;
  edited["content"] = std::move(content);
  return std::pair(std::move(edited), true);
}

std::optional<ChatMessage> message_media_and_relations(const json& event, bool edited) {
  // An edit makes no row of its own; its content shows through the event it replaces.
  if (string_at(event, {"content", "m.relates_to", "rel_type"}) == "m.replace") return std::nullopt;
  if (!reads_as_room_message(event)) return std::nullopt;
  // Checked by reads_as_room_message: the content is an object with text "msgtype" and "body", the
  // ids are text.
  const json& content = *at(event, {"content"});
  const std::string msgtype = mx::json_string(content, "msgtype");
  const std::string body = mx::json_string(content, "body");

  ChatMessage row;
  row.event_id = mx::json_string(event, "event_id");
  row.sender = mx::json_string(event, "sender");
  row.timestamp = std::to_string(*non_negative_integer(at(event, {"origin_server_ts"})));
  row.event_type = "m.room.message";

  std::optional<std::string> formatted = string_at(content, {"formatted_body"});
  if (is_media_msgtype(msgtype)) {
    auto filename = string_at(content, {"filename"});
    // The body is a caption only when a separate file name exists and differs. "a.png" for both
    // gives an empty row body, while body "Look" with file name "a.png" is kept. Without
    // "filename" the body serves as the file name instead.
    bool caption = filename && *filename != body;
    row.body = caption ? body : std::string();
    if (caption) row.formatted_body = formatted;
    row.media_source = media_source_from_content(content);
    // Dereferenced without a test because reads_as_room_message accepts a media message only if
    // its source can be read.
    row.media_url = row.media_source->uri();
    row.media_encrypted = row.media_source->is_encrypted();
    row.media_filename = attachment_file_name(content);
  } else {
    row.body = body;
    if (msgtype == "m.text") row.formatted_body = formatted;
  }
  // Formatted HTML comes from the sender, so it goes through the sanitizer before it is stored in
  // the row, for captions and text alike.
  if (row.formatted_body) row.formatted_body = sanitize_message_html(*row.formatted_body);

  if (const json* relation = at(content, {"m.relates_to"})) {
    // A threaded message marked as falling back carries its reply target only for clients without
    // threads, so it is not shown as a reply. Anything but a JSON true, such as the text "true",
    // leaves the reply in place.
    bool falling_back = string_at(*relation, {"rel_type"}) == "m.thread" && at(*relation, {"is_falling_back"}) &&
                        *at(*relation, {"is_falling_back"}) == json(true);
    if (!falling_back) row.reply_to = string_at(*relation, {"m.in_reply_to", "event_id"});
  }
  row.thread = thread_summary_from_event(event);
  row.attachment_info = media_details_from_content(event);
  if (is_media_msgtype(msgtype)) {
    std::string kind = msgtype.substr(2);  // "m.image" -> "image"
    row.media_kind = refine_media_kind(kind, row.attachment_info.mime_type, row.media_filename);
  }
  if (msgtype == "m.text") {
    if (const json* previews = at(content, {"com.beeper.linkpreviews"}); previews && previews->is_array()) {
      // The list exists as soon as the sender supplied an array, even if no entry is usable; empty
      // thus differs from absent.
      std::vector<LinkPreview>& list = row.link_previews.emplace();
      for (const json& entry : *previews) {
        if (auto p = link_preview_from_sender_preview(entry)) list.push_back(std::move(*p));
      }
      log_target("tovren::link_preview")
          ->debug("link preview: received bundled metadata event_id={} previews={}", row.event_id, list.size());
    }
  }
  row.media_dimensions = dimensions_of(content);
  row.transaction_id = string_at(event, {"unsigned", "transaction_id"});
  row.edited = edited;
  return row;
}

std::optional<ChatMessage> message_body_text(const json& event, const std::string& event_id,
                                             std::optional<std::int64_t> timestamp_ms) {
  if (string_at(event, {"type"}) != "m.sticker") return std::nullopt;
  ChatMessage row;
  row.event_id = event_id;
  row.sender = string_at(event, {"sender"}).value_or("unknown");
  row.body = string_at(event, {"content", "body"}).value_or("Sticker");
  row.timestamp = timestamp_ms ? std::to_string(*timestamp_ms) : std::string();
  row.event_type = "m.sticker";
  row.media_kind = "sticker";
  // Only a well-formed content URI becomes a media source: anything else would be fetched as media.
  if (auto url = string_at(event, {"content", "url"}); url && mx::parse_content_uri(*url)) {
    row.media_url = *url;
    row.media_source = MediaSource::plain(*url);
  }
  return row;
}

// Reads one reaction event into one record, without grouping; add_reaction_to_message does that. A
// redacted reaction, or one lacking its target, key or sender, gives nothing.
std::optional<ReactionRecord> aggregate_reactions(const json& event, const std::string& event_id) {
  if (string_at(event, {"type"}) != "m.reaction") return std::nullopt;
  if (has(event, {"unsigned", "redacted_because"})) return std::nullopt;
  const json* relation = at(event, {"content", "m.relates_to"});
  if (!relation || string_at(*relation, {"rel_type"}) != "m.annotation") return std::nullopt;
  auto target = string_at(*relation, {"event_id"});
  auto key = string_at(*relation, {"key"});
  auto sender = string_at(event, {"sender"});
  if (!target || !key || !sender) return std::nullopt;
  return ReactionRecord{event_id, *target, *sender, *key};
}

}  // namespace tovren::matrix
