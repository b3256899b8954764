/*
 * Opens the stores of one directory as a set, and from an open set makes a second one of readers.
 * Both calls stop at the first store that fails and return its error, never a partly filled set.
 */
#include "mx/store/stores.h"

namespace mx::store {

Result<std::shared_ptr<Stores>> Stores::open(const std::filesystem::path& directory, std::optional<StoreKey> key) {
  std::error_code ec;
  // The error_code overload does not throw, so a path that cannot be examined fails here like a
  // missing one or a plain file.
  if (!std::filesystem::is_directory(directory, ec)) {
    return fail(ErrorKind::store, "the store directory " + directory.string() + " does not exist");
  }
  auto stores = std::make_shared<Stores>();
  stores->directory = directory;
  auto state = StateStore::open(directory / state_file_name, Cipher(key));
  if (!state) return std::unexpected(state.error());
  auto cache = EventCacheStore::open(directory / event_cache_file_name, Cipher(key));
  if (!cache) return std::unexpected(cache.error());
  auto media = MediaStore::open(directory / media_file_name, Cipher(key));
  if (!media) return std::unexpected(media.error());
  stores->state = std::move(*state);
  stores->event_cache = std::move(*cache);
  stores->media = std::move(*media);
  return stores;
}

Result<std::unique_ptr<Stores>> Stores::reader() const {
  // Only state and event_cache get readers; media stays as default-constructed, so don't reach for
  // it through this set.
  auto out = std::make_unique<Stores>();
  out->directory = directory;
  auto state_reader = state->reader();
  if (!state_reader) return std::unexpected(state_reader.error());
  auto cache_reader = event_cache->reader();
  if (!cache_reader) return std::unexpected(cache_reader.error());
  out->state = std::move(*state_reader);
  out->event_cache = std::move(*cache_reader);
  return out;
}

}  // namespace mx::store
