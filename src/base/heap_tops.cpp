#include "base/heap_tops.h"

#include <malloc.h>

namespace tovren {

void keep_heap_tops_small() {
  // A fixed threshold also fixes the size from which blocks are mapped on their own (128 KiB), so a
  // large block no longer raises what every arena keeps.
  ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(heap_top_kept_bytes));
}

}  // namespace tovren
