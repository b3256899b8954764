// The stores of one account, all in one store directory: state, event cache and media (the crypto
// store is kept beside them by the crypto layer). File names are fixed so that a cache clear can
// delete them with their "-wal" and "-shm" companions.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "mx/store/cipher.h"
#include "mx/store/event_cache_store.h"
#include "mx/store/media_store.h"
#include "mx/store/state_store.h"

namespace mx::store {

inline constexpr const char* state_file_name = "matrix-state.sqlite3";
inline constexpr const char* event_cache_file_name = "matrix-event-cache.sqlite3";
inline constexpr const char* media_file_name = "matrix-media.sqlite3";
inline constexpr const char* crypto_file_name = "matrix-crypto.sqlite3";

struct Stores {
  std::filesystem::path directory;
  std::unique_ptr<StateStore> state;
  std::unique_ptr<EventCacheStore> event_cache;
  std::unique_ptr<MediaStore> media;

  // Opens (creating) the three stores in `directory`, which must exist. A store whose sealed
  // marker does not open with `key` fails with kind store.
  static Result<std::shared_ptr<Stores>> open(const std::filesystem::path& directory, std::optional<StoreKey> key);
  // The state and event cache on connections of their own that only read (no media store), for a
  // large read split over threads. A reader's read transaction sees what this one's sees as long
  // as no write is made between them: begin it while holding this store's read scope.
  [[nodiscard]] Result<std::unique_ptr<Stores>> reader() const;
};

}  // namespace mx::store
