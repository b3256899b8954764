/*
 * Keeps media in one SQLite table, with the content sealed and the other columns plain. open runs
 * the migrations and the key check before a MediaStore exists; get, put and remove then hold
 * mutex_ throughout, since they share one connection. get stamps last_access, and put follows that
 * order when it evicts, in the same transaction as its insert.
 */
#include "mx/store/media_store.h"

#include <chrono>

#include "mx/store/key_check.h"

namespace mx::store {
namespace {

const std::vector<Database::Migration> media_migrations = {
    [](Database& db) {
      return db.exec(R"sql(
        CREATE TABLE meta (key TEXT PRIMARY KEY, value BLOB NOT NULL);
        CREATE TABLE media (
          uri TEXT PRIMARY KEY,
          content BLOB NOT NULL,
          content_type TEXT NOT NULL,
          size INTEGER NOT NULL,
          last_access INTEGER NOT NULL);
        CREATE INDEX media_access ON media(last_access);
      )sql");
    },
};

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

Result<std::unique_ptr<MediaStore>> MediaStore::open(const std::filesystem::path& file, Cipher cipher, std::int64_t budget) {
  auto db = Database::open(file, media_migrations);
  if (!db) return err(db);
  if (auto s = check_store_key(**db, cipher); !s) return std::unexpected(s.error());
  return std::unique_ptr<MediaStore>(new MediaStore(std::move(*db), std::move(cipher), budget));
}

Result<std::optional<CachedMedia>> MediaStore::get(const std::string& uri) {
  std::lock_guard lock(mutex_);
  auto st = db_->prepare("SELECT content, content_type FROM media WHERE uri = ?1");
  if (!st) return err(st);
  st->bind(1, uri);
  auto row = st->step();
  if (!row) return err(row);
  // A URI that is not cached gives an empty optional and no error, while content the cipher cannot
  // open is an error.
  if (!*row) return std::optional<CachedMedia>();
  auto content = cipher_.open(st->text(0), "media");
  if (!content) return err(content);
  CachedMedia m{std::move(*content), st->text(1)};
  auto touch = db_->prepare("UPDATE media SET last_access = ?2 WHERE uri = ?1");
  // The access time only orders the cache's eviction: one not written keeps its older place.
  if (touch) (void)touch->bind(1, uri).bind(2, now_ms()).run();
  return std::optional<CachedMedia>(std::move(m));
}

Status MediaStore::put(const std::string& uri, const CachedMedia& media) {
  std::lock_guard lock(mutex_);
  if (static_cast<std::int64_t>(media.content.size()) > budget_) return {};  // larger than the whole cache: not kept
  return db_->transaction([&]() -> Status {
    auto st = db_->prepare("INSERT OR REPLACE INTO media(uri, content, content_type, size, last_access) VALUES (?1, ?2, ?3, ?4, ?5)");
    if (!st) return err(st);
    // The size column holds the length of the content before sealing, the same measure the check
    // against budget_ uses.
    if (auto s = st->bind(1, uri).bind_blob(2, cipher_.seal(media.content, "media")).bind(3, media.content_type)
                     .bind(4, static_cast<std::int64_t>(media.content.size())).bind(5, now_ms()).run();
        !s) {
      return s;
    }
    // Evict the least recently used entries beyond the budget.
    auto total = db_->prepare("SELECT COALESCE(SUM(size), 0) FROM media");
    if (!total) return err(total);
    auto row = total->step();
    if (!row) return err(row);
    std::int64_t size = total->int64(0);
    // With a budget of 100 and entries of 60 (oldest) and 30, putting 40 makes 130: the 60 goes,
    // 70 remains and the loop ends.
    while (size > budget_) {
      // The entry just put is left out, so it stays even if the system clock went back and gave it
      // the oldest time. It fits the budget by itself, so evicting the others is enough.
      auto oldest = db_->prepare("SELECT uri, size FROM media WHERE uri != ?1 ORDER BY last_access LIMIT 1");
      if (!oldest) return err(oldest);
      oldest->bind(1, uri);
      auto r = oldest->step();
      if (!r) return err(r);
      if (!*r) break;
      std::string victim = oldest->text(0);
      size -= oldest->int64(1);
      auto del = db_->prepare("DELETE FROM media WHERE uri = ?1");
      if (!del) return err(del);
      if (auto s = del->bind(1, victim).run(); !s) return s;
    }
    return {};
  });
}

Status MediaStore::remove(const std::string& uri) {
  std::lock_guard lock(mutex_);
  auto st = db_->prepare("DELETE FROM media WHERE uri = ?1");
  if (!st) return err(st);
  return st->bind(1, uri).run();
}

}  // namespace mx::store
