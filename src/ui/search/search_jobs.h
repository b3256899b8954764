// The local index's background work for the search panel: opening the store (key and files),
// reading the downloaded history of every conversation into it, one older page of the searched
// conversation, the rebuild, and the update after every sync refresh.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "base/error.h"
#include "ui/app/root_update.h"
#include "ui/app/state/search_state.h"

namespace tovren::ui::search {

inline constexpr const char* memory_only_prefix =
    "Search is using memory only; it will reset when you disconnect. Protected storage is unavailable: ";

// The opened store, wrapped so that a result of it is never compared with a coroutine handle.
struct OpenedStore {
  ::tovren::search::SearchStoreHandle store;
};

void start_opening_search_store(RootUpdate& u);
void apply_opened_search_store(RootUpdate& u, Result<OpenedStore> store);
void index_downloaded_history(RootUpdate& u);
void load_older_search_history(RootUpdate& u);
void rebuild_search_index(RootUpdate& u);
inline constexpr const char* loading_stopped_text = "Loading stopped. Existing results are kept.";
// "Stop loading": the downloaded-history reading and the older page in progress are let go.
void stop_history_loading(RootUpdate& u);
// A conversation's cursor for "Load older messages", kept only while the indexing job that read it
// is still the current one (a store opening or rebuild since then drops it); false when dropped.
bool keep_history_cursor(SearchPanelState& panel, std::uint64_t indexing_generation, const std::string& room_id,
                         std::optional<std::string> cursor);

}  // namespace tovren::ui::search
