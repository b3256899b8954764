// Opening, loading, resetting and clearing the account's search index store.
#pragma once

#include <filesystem>
#include <string>

#include "base/error.h"
#include "search/search_store.h"

namespace tovren::search {

// Creates the directory when missing, then loads every index file in it; the first file that
// cannot be used fails the whole load.
Result<SearchStoreHandle> load_search_index(const std::string& account_id, const std::filesystem::path& directory,
                                            const SearchKey& key);
SearchStoreHandle new_memory_only_store(const std::string& account_id);
// Closes the store for good, removes its index files and empties it.
Status reset_search_store(SearchStore& store);
// Removes the regular files with the extension "search" directly inside `directory` (links are
// not followed); a missing directory is fine and everything else stays.
Status remove_search_index_files(const std::filesystem::path& directory);
// The rebuild's background step: resets the store when there is one, then removes the account's
// index files even when the store was memory-only or absent.
Status clear_search_index(const std::string& account_id, SearchStore* store);

}  // namespace tovren::search
