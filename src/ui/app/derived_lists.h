// The rules of the short lists views derive from the root state while they render or schedule
// work: who matches a mention query, which rooms a sidebar section lists, how emoji suggestions rank,
// who is in the call, which addresses to fetch and the push-to-talk keys handed to the rebinding.
// Each is pure.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "records/records.h"
#include "ui/app/room_rules.h"
#include "ui/app/root_state.h"
#include "ui/lists/list_filters.h"  // the matching rules the lists share

namespace tovren::ui {

// The channel sidebar's sections. Text: not voice, in scope, and, in a space with a cached
// non-empty hierarchy, not one of its rooms. Voice: never a direct chat; the first hierarchy entry
// for the room decides its kind, else its own kind. A builder going over every room passes one
// scope index for the whole pass.
bool listed_in_text_section(const RootState& root, const RoomSummary& room);
bool listed_in_text_section(const RootState& root, const ScopeIndex& index, const RoomSummary& room);
bool listed_in_voice_section(const RootState& root, const RoomSummary& room);
bool listed_in_voice_section(const RootState& root, const ScopeIndex& index, const RoomSummary& room);

// One emoji of the table as the suggestions see it.
struct EmojiCandidate {
  std::string name;
  std::vector<std::string> shortcodes;
};
struct EmojiRank {
  unsigned rank = 0;          // 0 best .. 4
  std::size_t tie_length = 0;  // byte length of the first shortcode, or of the name without one
  bool operator==(const EmojiRank&) const = default;
};
// The rank of an entry for a lower-cased query; none drops it. Names are lower-cased in ASCII only.
std::optional<EmojiRank> emoji_suggestion_rank(const EmojiCandidate& entry, const std::string& query);

// The users of the call's participant identities ("user:device"): cut before the last ':'.
std::unordered_set<std::string> users_in_call(const std::vector<std::string>& participants);

// The addresses to fetch now: "mxc://" addresses that are not keys of `handled` and not asked for
// before; each one handed out joins `requested`, so it is handed out once across lists and passes
// until the caller takes it out again.
std::vector<std::string> image_addresses_to_fetch(const std::vector<std::string>& addresses, const LoadedImages& handled,
                                                  std::unordered_set<std::string>& requested);

// The configured push-to-talk keys without the empty ones, in order.
std::vector<std::string> push_to_talk_keys_to_bind(const std::vector<std::string>& keys);


}  // namespace tovren::ui
