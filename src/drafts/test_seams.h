// What tests replace of the drafts file's writing; the program itself never calls these.
#pragma once

#include <functional>

namespace tovren {

// Replaces the flush of the drafts file and its folder to the disk (fsync) for every later save in
// the process: `sync` gets the descriptor and returns 0 or an errno value. Empty: fsync again.
void set_drafts_disk_sync(std::function<int(int fd)> sync);

}  // namespace tovren
