/*
 * Reads an event's "m.relates_to" into a Relation and builds message contents that carry one. Each
 * builder sets the relation itself, so one already in the caller's content does not survive. The
 * result is only the content: relation_of finds the relation once it sits under an event's
 * "content", and rejects it if the target id was empty.
 */
#include "mx/events/relations.h"

#include "mx/base/json_read.h"

namespace mx {

using json = nlohmann::json;

std::optional<Relation> relation_of(const json& event) {
  auto r = json_path(event, {"content", "m.relates_to"});
  if (!r || !r->is_object()) return std::nullopt;
  Relation rel;
  rel.rel_type = json_string(*r, "rel_type");
  rel.event_id = json_string(*r, "event_id");
  rel.key = json_string(*r, "key");
  rel.is_falling_back = json_bool_or(*r, "is_falling_back", rel.is_falling_back);
  if (auto irt = json_object(*r, "m.in_reply_to")) rel.in_reply_to = json_string(*irt, "event_id");
  // A typed relation needs its target, while an untyped one counts only as a reply: {"event_id":
  // "$a"} alone yields nothing.
  if (!rel.rel_type.empty() && rel.event_id.empty()) return std::nullopt;
  if (rel.rel_type.empty() && rel.in_reply_to.empty()) return std::nullopt;
  return rel;
}

json reaction_content(const std::string& target, const std::string& key) {
  return json{{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", target}, {"key", key}}}};
}

namespace {
// Content from the caller; anything but an object counts as empty, so that adding members cannot throw.
json as_object(json content) { return content.is_object() ? std::move(content) : json::object(); }
}  // namespace

json edit_content(const std::string& target, const json& new_content) {
  json out = as_object(new_content);
  out.erase("m.relates_to");
  // The prefix goes on the outer copy only: "hi" becomes "* hi" here and stays "hi" in
  // "m.new_content". A body that is not a string is left as it came.
  if (auto body = json_string_view(new_content, "body")) out["body"] = "* " + std::string(*body);
  if (auto html = json_string_view(new_content, "formatted_body")) out["formatted_body"] = "* " + std::string(*html);
  // Copied from the input again, not from `out`, whose texts already carry the prefix.
  json inner = as_object(new_content);
  inner.erase("m.relates_to");
  out["m.new_content"] = std::move(inner);
  out["m.relates_to"] = json{{"rel_type", "m.replace"}, {"event_id", target}};
  return out;
}

json reply_content(json content, const std::string& replied) {
  content = as_object(std::move(content));
  content["m.relates_to"] = json{{"m.in_reply_to", {{"event_id", replied}}}};
  return content;
}

json thread_reply_content(json content, const std::string& root, const std::string& latest, bool is_reply_to_latest) {
  content = as_object(std::move(content));
  // The flag is the inverse of the parameter: an ordinary thread message is falling back, a
  // deliberate reply is not. With root "$r" and an empty `latest`, both ids are "$r".
  content["m.relates_to"] = json{{"rel_type", "m.thread"},
                                 {"event_id", root},
                                 {"is_falling_back", !is_reply_to_latest},
                                 {"m.in_reply_to", {{"event_id", latest.empty() ? root : latest}}}};
  return content;
}

}  // namespace mx
