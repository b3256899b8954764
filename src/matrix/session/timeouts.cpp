/*
 * Holds the process's one MatrixTimeouts, built on first use and handed out by reference, so a
 * change is seen by every later reader.
 */
#include "matrix/session/matrix_task.h"

namespace tovren::matrix {

MatrixTimeouts& matrix_timeouts() {
  static MatrixTimeouts timeouts;
  return timeouts;
}

}  // namespace tovren::matrix
