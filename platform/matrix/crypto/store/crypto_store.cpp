#include "mx/crypto/store/crypto_store.h"

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "mx/base/json_read.h"

namespace mx::crypto {
namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS records (kind TEXT NOT NULL, name BLOB NOT NULL, value BLOB NOT NULL,"
    " PRIMARY KEY (kind, name)) WITHOUT ROWID";

// Statement that finalises itself.
struct Statement {
  sqlite3_stmt* stmt = nullptr;
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
  ~Statement() { sqlite3_finalize(stmt); }
  explicit operator bool() const { return stmt != nullptr; }
};

std::string sqlite_text(sqlite3* db, const std::string& what) { return what + ": " + sqlite3_errmsg(db); }

}  // namespace

CryptoStore::CryptoStore(sqlite3* db, const Bytes& store_key)
    : db_(db),
      seal_key_(hkdf_sha256(store_key, {}, "tovren crypto store seal", 32)),
      mac_key_(hkdf_sha256(store_key, {}, "tovren crypto store names", 32)),
      pickle_key_(hkdf_sha256(store_key, {}, "tovren crypto store pickles", 32)) {}

CryptoStore::~CryptoStore() {
  sqlite3_close(db_);
  wipe(seal_key_);
  wipe(mac_key_);
  wipe(pickle_key_);
}

Result<std::unique_ptr<CryptoStore>> CryptoStore::open(const std::filesystem::path& path, const Bytes& store_key) {
  if (store_key.size() != 32) return fail("the crypto store key must be 32 bytes");
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) !=
      SQLITE_OK) {
    std::string text = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    return std::unexpected(crypto_error(text).context("could not open the crypto store at " + path.string()));
  }
  ::chmod(path.c_str(), 0600);
  std::unique_ptr<CryptoStore> store(new CryptoStore(db, store_key));
  sqlite3_busy_timeout(db, 5000);
  if (auto s = store->exec("PRAGMA journal_mode=WAL"); !s) return std::unexpected(s.error());
  if (auto s = store->exec(kSchema); !s) return std::unexpected(s.error());
  // A known record proves that the store key is the one the store was created with.
  auto check = store->get("meta", "check");
  if (!check) return std::unexpected(check.error().context("the crypto store key does not open this store"));
  if (!*check) {
    if (auto s = store->put("meta", "check", "tovren crypto store"); !s) return std::unexpected(s.error());
  }
  return store;
}

Status CryptoStore::exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : "unknown error";
    sqlite3_free(message);
    return fail("crypto store: " + text);
  }
  return {};
}

Bytes CryptoStore::name_mac(const std::string& kind, const std::string& key) const {
  Bytes input = to_bytes(kind);
  input.push_back(0);
  input.insert(input.end(), key.begin(), key.end());
  return hmac_sha256(mac_key_, input);
}

Result<std::optional<std::string>> CryptoStore::get(const std::string& kind, const std::string& key) const {
  Statement st(db_, "SELECT value FROM records WHERE kind = ?1 AND name = ?2");
  if (!st) return fail(sqlite_text(db_, "crypto store read failed"));
  Bytes name = name_mac(kind, key);
  sqlite3_bind_text(st.stmt, 1, kind.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_blob(st.stmt, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
  int rc = sqlite3_step(st.stmt);
  if (rc == SQLITE_DONE) return std::optional<std::string>{};
  if (rc != SQLITE_ROW) return fail(sqlite_text(db_, "crypto store read failed"));
  const auto* blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(st.stmt, 0));
  Bytes sealed(blob, blob + sqlite3_column_bytes(st.stmt, 0));
  auto opened = aes256_gcm_open(seal_key_, sealed, kind);
  if (!opened) return std::unexpected(opened.error());
  auto record = nlohmann::json::parse(to_string(*opened), nullptr, false);
  wipe(*opened);
  auto value = record.is_array() && record.size() == 2 && record.front() == key ? json_as_string(record.back())
                                                                                : std::nullopt;
  if (!value) return fail("crypto store record is damaged");
  return std::optional<std::string>(std::string(*value));
}

Result<std::vector<std::pair<std::string, std::string>>> CryptoStore::list(const std::string& kind) const {
  Statement st(db_, "SELECT value FROM records WHERE kind = ?1");
  if (!st) return fail(sqlite_text(db_, "crypto store read failed"));
  sqlite3_bind_text(st.stmt, 1, kind.c_str(), -1, SQLITE_TRANSIENT);
  std::vector<std::pair<std::string, std::string>> out;
  int rc;
  while ((rc = sqlite3_step(st.stmt)) == SQLITE_ROW) {
    const auto* blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(st.stmt, 0));
    Bytes sealed(blob, blob + sqlite3_column_bytes(st.stmt, 0));
    auto opened = aes256_gcm_open(seal_key_, sealed, kind);
    if (!opened) return std::unexpected(opened.error());
    auto record = nlohmann::json::parse(to_string(*opened), nullptr, false);
    wipe(*opened);
    auto name = record.is_array() && record.size() == 2 ? json_as_string(record.front()) : std::nullopt;
    auto value = record.is_array() && record.size() == 2 ? json_as_string(record.back()) : std::nullopt;
    if (!name || !value) return fail("crypto store record is damaged");
    out.emplace_back(std::string(*name), std::string(*value));
  }
  if (rc != SQLITE_DONE) return fail(sqlite_text(db_, "crypto store read failed"));
  return out;
}

Status CryptoStore::write(const std::vector<StoreWrite>& writes) {
  if (writes.empty()) return {};
  if (auto s = exec("BEGIN IMMEDIATE"); !s) return s;
  for (const auto& w : writes) {
    Bytes name = name_mac(w.kind, w.key);
    int rc;
    if (w.value) {
      Statement st(db_, "INSERT OR REPLACE INTO records (kind, name, value) VALUES (?1, ?2, ?3)");
      std::string plain = nlohmann::json::array({w.key, *w.value}).dump();
      Bytes sealed = aes256_gcm_seal(seal_key_, to_bytes(plain), w.kind);
      wipe(plain);
      sqlite3_bind_text(st.stmt, 1, w.kind.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_blob(st.stmt, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
      sqlite3_bind_blob(st.stmt, 3, sealed.data(), static_cast<int>(sealed.size()), SQLITE_TRANSIENT);
      rc = st ? sqlite3_step(st.stmt) : SQLITE_ERROR;
    } else {
      Statement st(db_, "DELETE FROM records WHERE kind = ?1 AND name = ?2");
      sqlite3_bind_text(st.stmt, 1, w.kind.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_blob(st.stmt, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
      rc = st ? sqlite3_step(st.stmt) : SQLITE_ERROR;
    }
    if (rc != SQLITE_DONE) {
      std::string text = sqlite_text(db_, "crypto store write failed");
      exec("ROLLBACK");
      return fail(text);
    }
  }
  return exec("COMMIT");
}

}  // namespace mx::crypto
