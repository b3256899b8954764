// The session's Matrix client: the library's client plus the values it keeps for as long as it
// lives (the store lock and the account lock), so that a lock is held exactly as long as the client.
// Shared as ClientPtr; it lives on the session runtime's I/O thread and is called from there.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "mx/client/client.h"

namespace tovren::matrix {

class SessionCrypto;

class MatrixClient : public mx::Client {
 public:
  using mx::Client::Client;

  // Keeps `value` until the client is released; a later value of the same kind replaces the earlier.
  void keep_context(const std::string& kind, std::shared_ptr<const void> value) {
    std::lock_guard lock(mutex_);
    context_[kind] = std::move(value);
  }

  // The session's end-to-end encryption, once it was started (nullptr before and without it).
  void set_crypto(std::shared_ptr<SessionCrypto> crypto) {
    std::lock_guard lock(mutex_);
    crypto_ = std::move(crypto);
  }
  [[nodiscard]] std::shared_ptr<SessionCrypto> crypto() const {
    std::lock_guard lock(mutex_);
    return crypto_;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<const void>> context_;
  std::shared_ptr<SessionCrypto> crypto_;
};
using ClientPtr = std::shared_ptr<MatrixClient>;

}  // namespace tovren::matrix
