// Mentions of outgoing messages: the users a composer text links to with Matrix user permalinks.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace tovren::matrix {

// The "m.mentions" record: user ids in first-seen order without repeats, and the whole-room flag.
struct Mentions {
  std::vector<std::string> user_ids;
  bool room = false;

  void add_user(const std::string& user_id);
  bool operator==(const Mentions&) const = default;
};

// The JSON form: "user_ids" only when there is one, "room" only when true; an empty object otherwise.
nlohmann::json mentions_json(const Mentions& mentions);

// The users that the Markdown rendering of `text` links to with "https://matrix.to/#/" user
// permalinks (percent-encoded ids are decoded). A text without Markdown mentions nobody; links to
// rooms, aliases or events add nothing. Never fails.
Mentions compose_message_content(std::string_view text);

// The user id a permalink URL names, or empty when it names no user (a room, an event, not a permalink).
std::string user_id_from_permalink(std::string_view url);

}  // namespace tovren::matrix
