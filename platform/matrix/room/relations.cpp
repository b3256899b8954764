/*
 * Reads the m.relates_to part of an event into a Relation and builds contents that carry one.
 * Reading skips fields of the wrong type, which keep their defaults, and then decides whether
 * enough is left to count as a relation. The builders for edits, replies and thread replies
 * replace a relation already in the given content.
 */
#include "matrix/room/relations.h"

namespace mx {

using json = nlohmann::json;

std::optional<Relation> relation_of(const json& event) {
  if (!event.is_object()) return std::nullopt;
  auto c = event.find("content");
  if (c == event.end() || !c->is_object()) return std::nullopt;
  auto r = c->find("m.relates_to");
  if (r == c->end() || !r->is_object()) return std::nullopt;
  Relation rel;
  if (auto it = r->find("rel_type"); it != r->end() && it->is_string()) rel.rel_type = it->get<std::string>();
  if (auto it = r->find("event_id"); it != r->end() && it->is_string()) rel.event_id = it->get<std::string>();
  if (auto it = r->find("key"); it != r->end() && it->is_string()) rel.key = it->get<std::string>();
  if (auto it = r->find("is_falling_back"); it != r->end() && it->is_boolean()) rel.is_falling_back = it->get<bool>();
  if (auto irt = r->find("m.in_reply_to"); irt != r->end() && irt->is_object()) {
    if (auto it = irt->find("event_id"); it != irt->end() && it->is_string()) rel.in_reply_to = it->get<std::string>();
  }
  // A relation type needs a target, so "m.thread" without event_id is dropped even if it also
  // names a replied event. Without a type, only a reply counts.
  if (!rel.rel_type.empty() && rel.event_id.empty()) return std::nullopt;
  if (rel.rel_type.empty() && rel.in_reply_to.empty()) return std::nullopt;
  return rel;
}

json reaction_content(const std::string& target, const std::string& key) {
  return json{{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", target}, {"key", key}}}};
}

json edit_content(const std::string& target, const json& new_content) {
  // The outer text is a fallback for clients that do not know edits: "hi" becomes "* hi" there and
  // stays "hi" in m.new_content.
  json out = new_content;
  out.erase("m.relates_to");
  if (new_content.contains("body") && new_content["body"].is_string()) {
    out["body"] = "* " + new_content["body"].get<std::string>();
  }
  if (new_content.contains("formatted_body") && new_content["formatted_body"].is_string()) {
    out["formatted_body"] = "* " + new_content["formatted_body"].get<std::string>();
  }
  json inner = new_content;
  inner.erase("m.relates_to");
  out["m.new_content"] = std::move(inner);
  out["m.relates_to"] = json{{"rel_type", "m.replace"}, {"event_id", target}};
  return out;
}

json reply_content(json content, const std::string& replied) {
  content["m.relates_to"] = json{{"m.in_reply_to", {{"event_id", replied}}}};
  return content;
}

json thread_reply_content(json content, const std::string& root, const std::string& latest, bool is_reply_to_latest) {
  // With is_falling_back true, the reply part is meant only for clients without threads; an empty
  // `latest` makes it point at the root.
  content["m.relates_to"] = json{{"rel_type", "m.thread"},
                                 {"event_id", root},
                                 {"is_falling_back", !is_reply_to_latest},
                                 {"m.in_reply_to", {{"event_id", latest.empty() ? root : latest}}}};
  return content;
}

}  // namespace mx
