// A newer page of the open conversation told apart from the list it follows: the messages that
// changed in place and where the new ones start. Worked out where the page is read, off the UI
// thread, so the update step and the rows take only what changed and never compare the rest.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "records/records.h"

namespace tovren::ui::timeline {

using MessageList = std::vector<ChatMessage>;

struct MessageListChanges {
  // The list the page was compared with, and the list made of the page once the timeline took it.
  // Held weakly: a note never keeps a replaced list alive.
  std::weak_ptr<const MessageList> base;
  std::weak_ptr<const MessageList> result;
  std::vector<std::size_t> changed;  // positions in the base, from `dropped` on, whose message differs
  std::size_t kept = 0;              // the base's length
  // The base's first `dropped` messages are not in the page (a newest page of a fixed length moves
  // on); the page holds the base's others in their order, the new ones before its last `tail`.
  std::size_t dropped = 0;
  std::size_t tail = 0;
  // The base's last `gone` messages are not in the page (the user's own rows whose echo came); the
  // others are laid out as above.
  std::size_t gone = 0;
};

// How `page` follows `base`: the base's messages after its first few, each at its place under the
// same row key (its content may differ), then new messages. None for any other page (shorter,
// moved, another list). The page's event ids are taken as unique (repeated events are dropped
// before).
std::optional<MessageListChanges> compare_page(const std::shared_ptr<const MessageList>& base, const MessageList& page);

// True when `changes` describes how `next` was made from `built`.
bool changes_lead_from(const MessageListChanges* changes, const std::shared_ptr<const MessageList>& built,
                       const std::shared_ptr<const MessageList>& next);

}  // namespace tovren::ui::timeline
