// Event relations ("m.relates_to"): edits (m.replace), reactions (m.annotation), threads
// (m.thread), references, and reply pointers; readers and content builders.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace mx {

struct Relation {
  std::string rel_type;        // "m.replace", "m.annotation", "m.thread", "m.reference"; empty for a plain reply
  std::string event_id;        // the related event (the thread root for m.thread)
  std::string in_reply_to;     // "m.in_reply_to" event id, if any
  bool is_falling_back = false;
  std::string key;             // the reaction key of an annotation
  bool operator==(const Relation&) const = default;
};

// The relation of an event (reads "content/m.relates_to"); nothing when it has none or it is malformed.
std::optional<Relation> relation_of(const nlohmann::json& event);

// Content builders. `content` is the new event's own content (a message content object).
nlohmann::json reaction_content(const std::string& target_event_id, const std::string& key);
// An edit: "* " + body as the fallback, the new content under "m.new_content".
nlohmann::json edit_content(const std::string& target_event_id, const nlohmann::json& new_content);
nlohmann::json reply_content(nlohmann::json content, const std::string& replied_event_id);
// A reply in a thread; `latest_thread_event_id` is the event the fallback reply points at (the
// latest event of the thread the client knows, or the root).
nlohmann::json thread_reply_content(nlohmann::json content, const std::string& thread_root_id,
                                    const std::string& latest_thread_event_id, bool is_reply_to_latest = false);

}  // namespace mx
