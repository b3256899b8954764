// The panes' slice of the root state: the mentions inbox's loaded entries, its paging token, its
// notice line and the request counter that lets only the latest load or open apply.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/session_port/mentions.h"

namespace tovren::ui {

// The mention a conversation was opened at: highlighted while its room shows, scrolled to once.
struct OpenedMention {
  std::string room_id;
  std::string event_id;
  bool scrolled = false;
};

struct MentionsInboxState {
  std::vector<port::MentionEntry> entries;  // newest first
  std::optional<std::string> next_token;    // "Load older mentions" continues here
  std::optional<std::string> notice;        // load and open failures, page notices
  bool loading = false;
  std::uint64_t request = 0;  // raised by every load and open; an answer of an older one is dropped
  std::optional<OpenedMention> opened;
};

struct PanesState {
  MentionsInboxState mentions;
};

}  // namespace tovren::ui
