// The open conversation's live end as the refresh brings it: the room's newest stretch of stored
// events, read once a sync stored news, taken into the messages the timeline shows. Nothing shown
// goes because the stretch no longer reaches it, and every message the stretch holds is shown once.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/records.h"
#include "ui/app/root_update.h"
#include "ui/session_port/loops.h"
#include "ui/timeline/page_changes.h"
#include "ui/draft_ui/pending_rows.h"

namespace tovren::ui::timeline {

// Reactions whose message is not among the loaded ones wait in the timeline until it is: adds
// those not waiting yet, and attaches each waiting one whose message `messages` holds (true when
// a message took one it did not have).
void add_reactions(TimelineState& t, std::vector<UnattachedReaction> more);
bool attach_reactions(TimelineState& t, std::vector<ChatMessage>& messages);
// Groups the reaction under its key on the message (a new key at the end); false when the message
// has it already.
bool add_reaction(ChatMessage& message, const UnattachedReaction& reaction);

// Whether `held` still names `list` (the same list object, not an equal one).
bool same_list(const std::weak_ptr<const MessageList>& held, const std::shared_ptr<const MessageList>& list);

// The messages with each event once (the first of a repeated one kept); `removed` counts those left out.
std::vector<ChatMessage> without_duplicate_events(std::vector<ChatMessage> messages, std::size_t* removed = nullptr);

// The shown messages with the newest stretch taken in. From the first shown message the stretch
// holds, the stretch stands for the rest (each message fresh in its place, then the new ones);
// the shown messages before it stay ahead of it: older pages loaded, or a stretch the store began
// anew after a sync that skipped ahead.
std::vector<ChatMessage> merge_live_page(const std::vector<ChatMessage>& shown, std::vector<ChatMessage> page);

// The page merged onto the list shown when it was read, off the UI thread.
struct LiveMerge {
  bool onto_shown = false;  // the shown list is the page's room's live timeline (the pass tells)
  std::weak_ptr<const MessageList> shown;
  std::optional<MessageList> merged;
  std::size_t duplicates_removed = 0;  // repeated events the page held, told in the timeline's notice
};

// The live page made ready as the update step takes it (repeated events dropped, thread replies
// left out), merged onto `shown` when `merge.onto_shown`, and compared with it.
void prepare_live_page(MessagePage& page, const std::shared_ptr<const MessageList>& shown, LiveMerge& merge,
                       std::optional<MessageListChanges>& changes);

// What the update step takes: the page and what was made ready of it (`prepared` tells).
struct LivePage {
  MessagePage page;
  std::vector<UnattachedReaction> reactions;  // those whose message the page lacks
  bool prepared = false;
  LiveMerge merge;
  std::optional<MessageListChanges> changes;
  std::optional<draft_ui::PreparedMerge> merged_rows;
};
// Takes the page into the open conversation; false when it changed no messages (another room, a
// thread or a history window is open). A context that reached the present takes in what came
// after its last row.
bool show_live_page(RootUpdate& update, LivePage live, const std::optional<std::string>& selected_before);

}  // namespace tovren::ui::timeline
