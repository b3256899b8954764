// The media cache: downloaded content by its "mxc://" URI, sealed with the store cipher, with a
// size budget; the least recently used entries go first when it is exceeded.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "mx/base/error.h"
#include "mx/store/cipher.h"
#include "mx/store/database.h"

namespace mx::store {

struct CachedMedia {
  std::string content;
  std::string content_type;
};

class MediaStore {
 public:
  static Result<std::unique_ptr<MediaStore>> open(const std::filesystem::path& file, Cipher cipher,
                                                  std::int64_t budget_bytes = 512LL * 1024 * 1024);
  Result<std::optional<CachedMedia>> get(const std::string& uri);
  Status put(const std::string& uri, const CachedMedia& media);
  Status remove(const std::string& uri);

 private:
  MediaStore(std::unique_ptr<Database> db, Cipher cipher, std::int64_t budget)
      : db_(std::move(db)), cipher_(std::move(cipher)), budget_(budget) {}
  std::mutex mutex_;
  std::unique_ptr<Database> db_;
  Cipher cipher_;
  std::int64_t budget_;
};

}  // namespace mx::store
