#include "search/index_store.h"

#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <variant>
#include <thread>

#include "base/files.h"
#include "search/index_file.h"

namespace tovren::search {
namespace fs = std::filesystem;

Result<SearchStoreHandle> load_search_index(const std::string& account_id, const fs::path& directory,
                                            const SearchKey& key) {
  std::error_code ec;
  // The index holds message text: only its owner may enter the directory or the folders made above it.
  if (!fs::exists(directory, ec)) {
    if (Status made = create_private_directories(directory); !made) return std::unexpected(made.error());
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

  // Files are decrypted, parsed and indexed side by side; the first failure in listing order decides.
  std::vector<std::variant<SkippedEntry, LoadedRoom, Error>> read(entries.size(), SkippedEntry{});
  const unsigned workers = std::max(1u, std::min<unsigned>(std::thread::hardware_concurrency(), 8u));
  std::atomic<std::size_t> next{0};
  // Entries after a failed one need not be read: only the first failure counts.
  std::atomic<std::size_t> first_failed{entries.size()};
  auto work = [&] {
    for (std::size_t i = next++; i < first_failed.load(); i = next++) {
      read[i] = load_search_index_file(*store, entries[i]);
      if (std::holds_alternative<Error>(read[i])) {
        std::size_t seen = first_failed.load();
        while (i < seen && !first_failed.compare_exchange_weak(seen, i)) {
        }
      }
    }
  };
  std::vector<std::thread> threads;
  for (unsigned t = 1; t < workers && t < entries.size(); ++t) threads.emplace_back(work);
  work();
  for (auto& t : threads) t.join();

  std::map<std::string, StoredRoom> rooms;
  std::vector<std::vector<std::pair<std::string, std::string>>> authors;
  std::vector<StoredRoom*> numbering;
  if (first_failed < read.size()) return std::unexpected(std::move(std::get<Error>(read[first_failed])));
  for (std::size_t i = 0; i < read.size(); ++i) {
    auto* loaded = std::get_if<LoadedRoom>(&read[i]);
    if (!loaded) continue;
    std::string id = loaded->room.room_id;
    // Two files cannot hold one room: the file name is derived from the room id.
    auto [it, added] = rooms.emplace(std::move(id), std::move(loaded->room));
    if (!added) continue;
    authors.push_back(std::move(loaded->authors));
    numbering.push_back(&it->second);
  }
  auto guard = store->lock();
  if (!guard) return std::unexpected(guard.error());
  guard->install(std::move(rooms));
  // The map's nodes moved with it, so the pointers still name the rooms.
  for (std::size_t r = 0; r < numbering.size(); ++r) {
    std::vector<std::uint32_t> global;
    global.reserve(authors[r].size());
    for (const auto& [sender, name] : authors[r]) global.push_back(guard->author(sender, name));
    for (DocEntry& d : numbering[r]->docs) d.author = global[d.author];
  }
  // The decrypted files and the parsers' buffers are gone; give their pages back to the system.
  ::malloc_trim(0);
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
  guard->clear();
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
