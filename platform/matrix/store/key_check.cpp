/*
 * Tells whether a cipher fits the store by opening a marker from the meta table and comparing it
 * with the known text; a store without one gets it sealed under the cipher it was given.
 */
#include "mx/store/key_check.h"

namespace mx::store {

Status check_store_key(Database& db, const Cipher& cipher) {
  constexpr std::string_view marker = "mx-store-key-check";
  auto st = db.prepare("SELECT value FROM meta WHERE key = 'key-check'");
  if (!st) return std::unexpected(st.error());
  auto row = st->step();
  if (!row) return std::unexpected(row.error());
  if (*row) {
    auto opened = cipher.open(st->text(0), "meta");
    if (!opened || *opened != marker) return fail(ErrorKind::store, "the store key does not match this store");
    return {};
  }
  auto ins = db.prepare("INSERT INTO meta(key, value) VALUES ('key-check', ?1)");
  if (!ins) return std::unexpected(ins.error());
  return ins->bind_blob(1, cipher.seal(marker, "meta")).run();
}

}  // namespace mx::store
