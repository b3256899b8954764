// The crypto store: one SQLite database of encrypted records. Every value, and the name it is filed
// under, is sealed with AES-256-GCM under a key derived from the caller's 32-byte store key; lookups go
// through an HMAC of the name, so nothing readable is left on disk but the record kinds.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mx/base/error.h"
#include "mx/primitives/primitives.h"
#include "mx/store/database.h"

namespace mx::crypto {

struct StoreWrite {
  std::string kind;
  std::string key;
  std::optional<std::string> value;  // absent: delete the record
};

class CryptoStore {
 public:
  // Opens or creates the database at `path`. Fails when the store key is not 32 bytes or is not the key
  // the store was created with.
  static Result<std::unique_ptr<CryptoStore>> open(const std::filesystem::path& path, const Bytes& store_key);
  ~CryptoStore();
  CryptoStore(const CryptoStore&) = delete;
  CryptoStore& operator=(const CryptoStore&) = delete;

  Result<std::optional<std::string>> get(const std::string& kind, const std::string& key) const;
  Result<std::vector<std::pair<std::string, std::string>>> list(const std::string& kind) const;
  // Applies all writes in one transaction: all of them or none.
  Status write(const std::vector<StoreWrite>& writes);
  Status put(const std::string& kind, const std::string& key, const std::string& value) {
    return write({{kind, key, value}});
  }
  // Brings every write so far to the disk (writes are committed, but may wait in the page cache
  // until then). Cheap when nothing was written since the last call.
  Status make_durable();

  // The key libolm pickles are written with (derived from the store key, never the store key itself).
  const Bytes& pickle_key() const { return pickle_key_; }

 private:
  CryptoStore(std::unique_ptr<store::Database> db, const Bytes& store_key);
  Bytes name_mac(const std::string& kind, const std::string& key) const;
  Result<std::string> open_record(std::string_view sealed, const std::string& kind) const;

  mutable std::mutex mutex_;  // the database is used by one thread at a time
  std::unique_ptr<store::Database> db_;
  bool unsynced_ = false;  // written since the last make_durable
  Bytes seal_key_;
  Bytes mac_key_;
  Bytes pickle_key_;
};

}  // namespace mx::crypto
