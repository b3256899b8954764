/*
 * Builds the shared permit pool on first use; every later call returns that one.
 */
#include "matrix/session/link_preview_gate.h"

namespace tovren::matrix {

AsyncSemaphore& link_preview_permits() {
  static const std::shared_ptr<AsyncSemaphore> permits = std::make_shared<AsyncSemaphore>(link_preview_permit_count);
  return *permits;
}

}  // namespace tovren::matrix
