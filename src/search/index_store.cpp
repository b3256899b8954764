#include "search/index_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <variant>
#include <thread>

#include "search/index_file.h"

namespace tovren::search {
namespace fs = std::filesystem;

Result<SearchStoreHandle> load_search_index(const std::string& account_id, const fs::path& directory,
                                            const SearchKey& key) {
  std::error_code ec;
  // The index holds message text: only its owner may enter the directory.
  if (!fs::exists(directory, ec)) {
    fs::create_directories(directory, ec);
    if (ec) return fail(ec.message());
    fs::permissions(directory, fs::perms::owner_all, ec);
    ec.clear();
  }
  if (!fs::is_directory(directory, ec)) return fail(ec ? ec.message() : std::string(std::strerror(ENOTDIR)));
  auto store = std::make_shared<SearchStore>(account_id, directory, key);

  std::vector<fs::path> entries;
  fs::directory_iterator it(directory, ec);
  if (ec) return fail(ec.message());
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return fail(ec.message());
    entries.push_back(it->path());
  }
  if (ec) return fail(ec.message());

  // Files are decrypted and parsed side by side; the first failure in listing order decides.
  std::vector<std::variant<SkippedEntry, RoomIndex, Error>> read(entries.size(), SkippedEntry{});
  std::vector<StoredRoom> prepared(entries.size());
  const unsigned workers = std::max(1u, std::min<unsigned>(std::thread::hardware_concurrency(), 8u));
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < entries.size(); i = next++) {
      read[i] = read_search_index_file(*store, entries[i]);
      if (auto* index = std::get_if<RoomIndex>(&read[i])) {
        prepared[i].index = std::move(*index);
        prepare_room_slots(prepared[i]);
      }
    }
  };
  std::vector<std::thread> threads;
  for (unsigned t = 1; t < workers && t < entries.size(); ++t) threads.emplace_back(work);
  work();
  for (auto& t : threads) t.join();

  std::map<std::string, StoredRoom> rooms;
  for (std::size_t i = 0; i < read.size(); ++i) {
    if (auto* e = std::get_if<Error>(&read[i])) return std::unexpected(std::move(*e));
    // The map's nodes move with it, so the prepared entries keep pointing at their documents.
    if (!std::holds_alternative<RoomIndex>(read[i])) continue;
    std::string id = prepared[i].index.room_id;
    rooms.emplace(std::move(id), std::move(prepared[i]));
  }
  auto guard = store->lock();
  if (!guard) return std::unexpected(guard.error());
  guard->rooms() = std::move(rooms);
  for (auto& [id, room] : guard->rooms()) assign_room_authors(*guard, room);
  return store;
}

SearchStoreHandle new_memory_only_store(const std::string& account_id) {
  return std::make_shared<SearchStore>(account_id, std::nullopt, std::nullopt);
}

Status remove_search_index_files(const fs::path& directory) {
  std::error_code ec;
  fs::directory_iterator it(directory, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) return {};
    return fail(ec.message());
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return fail(ec.message());
    const auto& entry = *it;
    const bool regular = entry.is_regular_file(ec) && !entry.is_symlink(ec);
    if (ec) return fail(ec.message());
    if (!regular || entry.path().extension() != ".search" || entry.path().filename() == ".search") continue;
    if (!fs::remove(entry.path(), ec) && ec) return fail(ec.message());
  }
  if (ec) return fail(ec.message());
  return {};
}

Status reset_search_store(SearchStore& store) {
  store.closed = true;
  auto guard = store.lock();
  if (!guard) return std::unexpected(guard.error());
  if (store.directory)
    if (auto removed = remove_search_index_files(*store.directory); !removed) return removed;
  guard->rooms().clear();
  return {};
}

Status clear_search_index(const std::string& account_id, SearchStore* store) {
  if (store)
    if (auto reset = reset_search_store(*store); !reset) return reset;
  auto dir = search_index_dir(account_id);
  if (!dir) return std::unexpected(dir.error());
  return remove_search_index_files(*dir);
}

}  // namespace tovren::search
