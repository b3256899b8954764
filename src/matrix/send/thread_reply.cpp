/*
 * Builds one JSON object for a threaded message: both ids must parse before any content is made,
 * then the Markdown body, the mentions and the thread relation are filled in.
 */
#include "matrix/send/thread_reply.h"

#include "matrix/markdown/markdown.h"
#include "matrix/send/mentions.h"
#include "matrix/session/matrix_task.h"
#include "mx/base/ids.h"

namespace tovren::matrix {

using nlohmann::json;

Result<json> thread_reply_content(std::string_view text, const std::string& thread_root_id,
                                  const std::string& fallback_event_id, const std::optional<std::string>& in_thread_reply) {
  if (auto root = mx::parse_event_id(thread_root_id); !root) return std::unexpected(to_error(root.error()));
  const std::string& target = in_thread_reply ? *in_thread_reply : fallback_event_id;
  if (auto t = mx::parse_event_id(target); !t) return std::unexpected(to_error(t.error()));
  json content = markdown_body(text);
  content["m.mentions"] = mentions_json(compose_message_content(text));
  json relation = json::object();
  relation["rel_type"] = "m.thread";
  relation["event_id"] = thread_root_id;
  // In Matrix threads, true tells thread-aware clients that the reply target is there only for
  // clients without threads, so an explicitly chosen target must give false.
  relation["is_falling_back"] = !in_thread_reply.has_value();
  relation["m.in_reply_to"] = json{{"event_id", target}};
  content["m.relates_to"] = std::move(relation);
  return content;
}

}  // namespace tovren::matrix
