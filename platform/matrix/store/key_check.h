// Each store keeps one sealed marker value, so a wrong or missing store key is reported when the
// store opens instead of on the first read.
#pragma once

#include "mx/store/cipher.h"
#include "mx/store/database.h"

namespace mx::store {

// Needs a table "meta"(key TEXT PRIMARY KEY, value BLOB).
Status check_store_key(Database& db, const Cipher& cipher);

}  // namespace mx::store
