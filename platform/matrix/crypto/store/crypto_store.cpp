/*
 * Keeps named text records in one SQLite table, finding them by an HMAC of the name and sealing
 * their contents with AES-256-GCM. Writing seals the JSON pair [name, value]; reading opens the
 * pair and refuses one with another shape. The constructor derives separate keys for sealing, for
 * names and for pickles from the one store key. The reading, writing and syncing methods each hold
 * mutex_ while they use the database, and unsynced_ tells make_durable whether a write has
 * happened since the last sync.
 */
#include "mx/crypto/store/crypto_store.h"

#include <nlohmann/json.hpp>

#include "mx/base/json_read.h"

namespace mx::crypto {
namespace {

// With kind first in the primary key and no rowid, records of one kind lie together, which suits
// the lookup by kind in list. The name column is a BLOB because it holds raw MAC bytes.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS records (kind TEXT NOT NULL, name BLOB NOT NULL, value BLOB NOT NULL,"
    " PRIMARY KEY (kind, name)) WITHOUT ROWID";

// Borrows the bytes without copying, so the Bytes object must outlive the view.
std::string_view text_of(const Bytes& b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

}  // namespace

// The labels make the three keys independent of each other. They are part of the stored format:
// with a changed label, existing records can no longer be found or opened.
CryptoStore::CryptoStore(std::unique_ptr<store::Database> db, const Bytes& store_key)
    : db_(std::move(db)),
      seal_key_(hkdf_sha256(store_key, {}, "tovren crypto store seal", 32)),
      mac_key_(hkdf_sha256(store_key, {}, "tovren crypto store names", 32)),
      pickle_key_(hkdf_sha256(store_key, {}, "tovren crypto store pickles", 32)) {}

CryptoStore::~CryptoStore() {
  // The database is closed first, while the keys are still intact, and the keys are wiped after
  // it.
  db_.reset();
  wipe(seal_key_);
  wipe(mac_key_);
  wipe(pickle_key_);
}

Result<std::unique_ptr<CryptoStore>> CryptoStore::open(const std::filesystem::path& path, const Bytes& store_key) {
  if (store_key.size() != 32) return fail("the crypto store key must be 32 bytes");
  // The first schema is the table stores made before schema versions had; creating it again is a no-op.
  std::vector<store::Database::Migration> migrations{[](store::Database& db) { return db.exec(kSchema); }};
  auto db = store::Database::open(path, migrations);
  if (!db) return std::unexpected(db.error().context("could not open the crypto store at " + path.string()));
  std::unique_ptr<CryptoStore> store(new CryptoStore(std::move(*db), store_key));
  // A known record proves that the store key is the one the store was created with.
  auto check = store->get("meta", "check");
  if (!check) return std::unexpected(check.error().context("the crypto store key does not open this store"));
  if (!*check) {
    if (auto s = store->put("meta", "check", "tovren crypto store"); !s) return std::unexpected(s.error());
  }
  return store;
}

// The zero byte keeps kind and key apart: kind "ab" with key "c" and kind "a" with key "bc" would
// otherwise feed the same bytes to the HMAC. This holds as long as no kind contains a zero byte.
Bytes CryptoStore::name_mac(const std::string& kind, const std::string& key) const {
  Bytes input = to_bytes(kind);
  input.push_back(0);
  input.insert(input.end(), key.begin(), key.end());
  return hmac_sha256(mac_key_, input);
}

// The kind is authenticated along with the data, so a sealed value moved to a row of another kind
// does not open.
Result<std::string> CryptoStore::open_record(std::string_view sealed, const std::string& kind) const {
  auto opened = aes256_gcm_open(seal_key_, to_bytes(sealed), kind);
  if (!opened) return std::unexpected(opened.error());
  std::string plain = to_string(*opened);
  wipe(*opened);
  return plain;
}

Result<std::optional<std::string>> CryptoStore::get(const std::string& kind, const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto st = db_->prepare("SELECT value FROM records WHERE kind = ?1 AND name = ?2");
  if (!st) return std::unexpected(st.error().context("crypto store read failed"));
  Bytes name = name_mac(kind, key);
  st->bind(1, kind).bind_blob(2, text_of(name));
  auto row = st->step();
  if (!row) return std::unexpected(row.error().context("crypto store read failed"));
  // A missing record is a success with an empty optional; callers must tell it apart from a failed
  // read.
  if (!*row) return std::optional<std::string>{};
  auto plain = open_record(st->view(0), kind);
  if (!plain) return std::unexpected(plain.error());
  // Exceptions are turned off, so bad JSON gives a discarded value, which is not an array and ends
  // in the damaged-record failure.
  auto record = nlohmann::json::parse(*plain, nullptr, false);
  wipe(*plain);
  // The name inside the seal must equal the one asked for. This catches a sealed value copied to
  // another row of the same kind, which would still open.
  auto value = record.is_array() && record.size() == 2 && record.front() == key ? json_as_string(record.back())
                                                                                : std::nullopt;
  if (!value) return fail("crypto store record is damaged");
  return std::optional<std::string>(std::string(*value));
}

// Names cannot be recovered from their MACs, so they are read from inside the sealed pairs. The
// order of the result is not defined, and a single record that does not open or parse fails the
// whole call.
Result<std::vector<std::pair<std::string, std::string>>> CryptoStore::list(const std::string& kind) const {
  std::lock_guard lock(mutex_);
  auto st = db_->prepare("SELECT value FROM records WHERE kind = ?1");
  if (!st) return std::unexpected(st.error().context("crypto store read failed"));
  st->bind(1, kind);
  std::vector<std::pair<std::string, std::string>> out;
  for (;;) {
    auto row = st->step();
    if (!row) return std::unexpected(row.error().context("crypto store read failed"));
    if (!*row) break;
    auto plain = open_record(st->view(0), kind);
    if (!plain) return std::unexpected(plain.error());
    auto record = nlohmann::json::parse(*plain, nullptr, false);
    wipe(*plain);
    auto name = record.is_array() && record.size() == 2 ? json_as_string(record.front()) : std::nullopt;
    auto value = record.is_array() && record.size() == 2 ? json_as_string(record.back()) : std::nullopt;
    if (!name || !value) return fail("crypto store record is damaged");
    out.emplace_back(std::string(*name), std::string(*value));
  }
  return out;
}

Status CryptoStore::write(const std::vector<StoreWrite>& writes) {
  if (writes.empty()) return {};
  std::lock_guard lock(mutex_);
  // Returning an error from the callback abandons the batch, including writes that had already
  // run.
  auto done = db_->transaction([&]() -> Status {
    for (const auto& w : writes) {
      Bytes name = name_mac(w.kind, w.key);
      if (w.value) {
        // An existing record with the same kind and name is replaced, so when a batch writes one
        // name twice, the later value stays.
        auto st = db_->prepare("INSERT OR REPLACE INTO records (kind, name, value) VALUES (?1, ?2, ?3)");
        if (!st) return std::unexpected(st.error());
        // dump throws on invalid UTF-8, so keys and values must be valid text; binary data has to
        // be encoded, for example as base64, before it gets here.
        std::string plain = nlohmann::json::array({w.key, *w.value}).dump();
        Bytes sealed = aes256_gcm_seal(seal_key_, to_bytes(plain), w.kind);
        wipe(plain);
        st->bind(1, w.kind).bind_blob(2, text_of(name)).bind_blob(3, text_of(sealed));
        if (auto s = st->run(); !s) return s;
      } else {
        auto st = db_->prepare("DELETE FROM records WHERE kind = ?1 AND name = ?2");
        if (!st) return std::unexpected(st.error());
        // Deleting a record that does not exist matches no row and still succeeds.
        st->bind(1, w.kind).bind_blob(2, text_of(name));
        if (auto s = st->run(); !s) return s;
      }
    }
    return {};
  });
  if (!done) return std::unexpected(done.error().context("crypto store write failed"));
  // Set only once the transaction has succeeded; a failed or empty batch leaves the flag alone.
  unsynced_ = true;
  return {};
}

Status CryptoStore::make_durable() {
  std::lock_guard lock(mutex_);
  if (!unsynced_) return {};
  if (auto s = db_->sync_log(); !s) return std::unexpected(s.error().context("the crypto store could not reach the disk"));
  // Cleared only after a successful sync, so a failed one is tried again on the next call. The
  // lock is held throughout, so no write can come between the sync and this line and lose its
  // mark.
  unsynced_ = false;
  return {};
}

}  // namespace mx::crypto
