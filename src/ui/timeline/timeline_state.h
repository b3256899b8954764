// The timeline's slice of the root state: the open room's messages, rows not yet sent, the thread
// pane, where the emoji picker inserts and the composer's drafts.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drafts/draft_store.h"
#include "records/records.h"
#include "ui/timeline/timeline_snapshot.h"

namespace tovren::ui {

// The thread pane: the open thread and, while a composer action of the pane runs with the pane's
// draft in the main composer's place, the action marker.
struct ThreadPaneState {
  std::optional<std::string> thread_root;
  std::optional<std::string> action_marker;
  std::optional<std::string> load_error;
  std::optional<std::string> highlighted_event_id;
  std::optional<std::string> older_token;
  std::optional<ReplyTarget> reply_target;
  std::optional<EmojiPickerTarget> emoji_picker_target;
  std::vector<ChatMessage> messages;
  std::uint64_t undecryptable_count = 0;
  bool loading = false;
};
ThreadPaneState new_thread_pane_state();

// The composer's drafts by room id (an empty draft is not kept), and the room whose draft the
// composer shows; the account's drafts store once the session's load has opened it, and the text
// of the last failure to load or save it.
struct ComposerDrafts {
  std::map<std::string, std::string> by_room;
  std::optional<std::string> conversation;
  std::shared_ptr<DraftStore> store;
  std::optional<std::string> error;
};

struct TimelineState {
  // The selected room's loaded messages, oldest first; replaced whole, so the snapshot shares them.
  std::shared_ptr<const std::vector<ChatMessage>> messages = std::make_shared<std::vector<ChatMessage>>();
  ThreadPaneState thread_pane = new_thread_pane_state();
  std::map<std::string, std::vector<ChatMessage>> pending_rows;  // by room id
  // The composer draft's thread: set from the thread pane's action marker on every push.
  std::optional<std::string> composer_thread_root;
  std::optional<EmojiPickerTarget> emoji_picker_target;  // where the open emoji picker inserts
  ComposerDrafts drafts;
  // Conversations held whole in memory by room id (the sample workspace's); a room that has one
  // shows it when it opens, instead of waiting for a page from the session.
  std::map<std::string, std::vector<ChatMessage>> local_pages;

  void replace_messages(std::vector<ChatMessage> next) {
    messages = std::make_shared<const std::vector<ChatMessage>>(std::move(next));
  }
};

}  // namespace tovren::ui
