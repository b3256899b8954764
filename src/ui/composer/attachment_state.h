// Attachments on their way into drafts: per conversation, the copy jobs not finished yet. While a
// conversation's count is above zero its composer says so and a send waits.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace tovren::ui {

struct AttachmentState {
  // Conversation key -> copy or paste jobs still running. An entry is made at 0 when first needed
  // and stays; it only goes back to 0.
  std::map<std::string, unsigned> copy_counts;
  // Names each job in the root's attachments_in_progress (which holds the window close and an
  // account switch while copies run).
  std::uint64_t next_job = 0;

  unsigned copying(const std::string& key) const {
    auto found = copy_counts.find(key);
    return found == copy_counts.end() ? 0 : found->second;
  }
};

}  // namespace tovren::ui
