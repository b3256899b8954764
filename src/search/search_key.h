// The account's search key: 32 random bytes kept in the desktop credential store under
// "search-index.v1/" and the account identifier, never on disk in the clear.
#pragma once

#include <qcoro/qcorotask.h>

#include <string>

#include "base/error.h"
#include "search/search_store.h"

namespace tovren::search {

inline constexpr const char* invalid_key_text = "The saved search key is invalid. Clear the search index to rebuild it.";

// Reads the key, or draws and stores a new one when there is none.
QCoro::Task<Result<SearchKey>> open_search_key(std::string account_id);
// The key from an entry's secret: exactly 32 bytes, wiped after it is read.
Result<SearchKey> search_key_from_secret(std::string& secret);

}  // namespace tovren::search
