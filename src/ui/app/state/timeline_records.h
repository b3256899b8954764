// The timeline's records other families use: a page's message list and how it follows the one
// before it, the message a reply is for, and where the emoji picker inserts.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "records/records.h"

namespace tovren::ui::timeline {

// How a newer page of the open conversation follows the list before it (page_changes.h works it out).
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

}  // namespace tovren::ui::timeline

namespace tovren::ui {

struct ReplyTarget {
  std::string event_id;
  std::string sender;
  std::string body;

  bool operator==(const ReplyTarget&) const = default;
};

// Where the open emoji picker inserts.
struct EmojiPickerTarget {
  enum class Kind { MessageReaction, ThreadRootReaction, Composer } kind = Kind::Composer;
  std::string event_id;  // the message a reaction is for

  bool operator==(const EmojiPickerTarget&) const = default;
};

}  // namespace tovren::ui
