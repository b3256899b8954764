// Readers of one event JSON for the timeline: the row of a room message or a sticker, a reaction
// record, the newest valid edit, and the thread summary. All are pure and never fail: input they
// cannot use gives nothing.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "records/records.h"

namespace tovren::matrix {

// One reaction event read from the timeline.
struct ReactionRecord {
  std::string event_id;         // the reaction event's own id
  std::string target_event_id;  // the message it annotates
  std::string sender;
  std::string key;

  bool operator==(const ReactionRecord&) const = default;
};

// Thread root of a reply in a thread, and the summary the server bundles on a thread root.
ThreadInfo thread_summary_from_event(const nlohmann::json& event);
// Appends `user_id` unless it is already listed or three participants are listed.
void add_thread_participant(ThreadInfo& thread, const std::string& user_id);
// Groups the reaction under its key (new keys at the end); a reaction event id already listed under
// the key is ignored.
void add_reaction_to_message(ChatMessage& row, const ReactionRecord& reaction);

// "image" for GIFs, "video" for video MIME types and extensions, else `kind` unchanged.
std::string refine_media_kind(const std::string& kind, const std::optional<std::string>& mime_type,
                              const std::optional<std::string>& file_name);

// A media message's file name: its "filename" string, else its "body" string.
std::optional<std::string> attachment_file_name(const nlohmann::json& content);

// The media source a content gives: its encrypted "file" when it reads as one, else its "url" when
// that is a valid "mxc://" URI.
std::optional<MediaSource> media_source_from_content(const nlohmann::json& content);

// One entry of a received "com.beeper.linkpreviews" list; nothing without a matched URL.
std::optional<LinkPreview> link_preview_from_sender_preview(const nlohmann::json& entry);

// Whether a value reads as room message content: a string "msgtype" with the members that type requires.
bool replacement_content_parses(const nlohmann::json& content);
bool is_valid_replacement(const nlohmann::json& event, const nlohmann::json& candidate);
// The event with the newest valid edit applied (its relation kept) and the edited flag; nothing for
// an event that cannot be edited (redacted, itself an edit, a state event).
std::optional<std::pair<nlohmann::json, bool>> latest_edit_content(const nlohmann::json& event,
                                                                  const std::vector<nlohmann::json>& candidates);

// The row of an intact "m.room.message" event, without the sender's profile.
std::optional<ChatMessage> message_media_and_relations(const nlohmann::json& event, bool edited);
// The row of an "m.sticker" event; nothing for every other type.
std::optional<ChatMessage> message_body_text(const nlohmann::json& event, const std::string& event_id,
                                             std::optional<std::int64_t> timestamp_ms);
// The reaction record of an intact "m.reaction" annotation.
std::optional<ReactionRecord> aggregate_reactions(const nlohmann::json& event, const std::string& event_id);

// Whether the JSON reads as an intact room message event (ids, sender, time and valid content).
bool reads_as_room_message(const nlohmann::json& event);

}  // namespace tovren::matrix
