// The open conversation's news taken into the messages shown, by name: the new messages after the
// shown ones, the shown messages the news changed in place (edited, deleted, a thread's summary
// moved), reactions attached or removed. The rows learn exactly which positions changed, as they
// do from a page compared with the list (page_changes.h), so only those are drawn again.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/records.h"
#include "ui/app/root_update.h"
#include "ui/draft_ui/pending_rows.h"
#include "ui/session_port/live_news.h"
#include "ui/timeline/page_changes.h"

namespace tovren::ui::timeline {

// `shown` with the news taken in, and how it follows `shown` (base and result left to the
// caller): positions changed in place, new messages after them. None when `shown` lacks a
// message the news changes (the list changed since the news was read).
struct NewsMerged {
  MessageList messages;
  MessageListChanges changes;
};
std::optional<NewsMerged> merge_live_news(const MessageList& shown, const LiveNews& news);

// The news made ready before the update step (off the UI thread when large): merged onto the list
// shown when it was read.
struct LiveNewsMerge {
  std::weak_ptr<const MessageList> shown;
  std::optional<NewsMerged> merged;
};
void prepare_live_news(const LiveNews& news, const std::shared_ptr<const MessageList>& shown, LiveNewsMerge& merge);

// What the update step takes.
struct LiveNewsUpdate {
  LiveNews news;
  LiveNewsMerge merge;
  std::optional<draft_ui::PreparedMerge> merged_rows;
};
// Takes the news into the open conversation's live timeline; false when it changed no messages.
// When the shown list is no longer the one the news was read against in a way a merge cannot
// bridge (another list, a history window or a thread opened since), the next pass reads the
// newest page whole.
bool show_live_news(RootUpdate& update, LiveNewsUpdate live, const std::optional<std::string>& selected_before);

}  // namespace tovren::ui::timeline
