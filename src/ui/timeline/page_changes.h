// A newer page of the open conversation told apart from the list it follows: the messages that
// changed in place and where the new ones start. Worked out where the page is read, off the UI
// thread, so the update step and the rows take only what changed and never compare the rest.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "records/records.h"
#include "ui/app/state/timeline_state.h"  // the list changes record

namespace tovren::ui::timeline {

// How `page` follows `base`: the base's messages after its first few, each at its place under the
// same row key (its content may differ), then new messages. None for any other page (shorter,
// moved, another list). The page's event ids are taken as unique (repeated events are dropped
// before).
std::optional<MessageListChanges> compare_page(const std::shared_ptr<const MessageList>& base, const MessageList& page);

// True when `changes` describes how `next` was made from `built`.
bool changes_lead_from(const MessageListChanges* changes, const std::shared_ptr<const MessageList>& built,
                       const std::shared_ptr<const MessageList>& next);

}  // namespace tovren::ui::timeline
