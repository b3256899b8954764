#include "ui/timeline/page_changes.h"

#include <string>
#include <string_view>
#include <unordered_set>

namespace tovren::ui::timeline {

namespace {
bool same_row_key(const ChatMessage& a, const ChatMessage& b) {
  if (a.event_id != b.event_id) return false;
  return !a.event_id.empty() || a.transaction_id.value_or(std::string()) == b.transaction_id.value_or(std::string());
}
}  // namespace

std::optional<MessageListChanges> compare_page(const std::shared_ptr<const MessageList>& base, const MessageList& page) {
  if (!base || page.size() < base->size()) return std::nullopt;
  MessageListChanges out;
  out.base = base;
  out.kept = base->size();
  for (std::size_t i = 0; i < out.kept; ++i) {
    const ChatMessage& was = (*base)[i];
    if (!same_row_key(was, page[i])) return std::nullopt;
    if (!(was == page[i])) out.changed.push_back(i);
  }
  // A new message under a row key the list holds would be a second row of it.
  if (out.kept < page.size()) {
    static const std::string none;
    auto transaction = [](const ChatMessage& m) -> std::string_view { return m.transaction_id ? *m.transaction_id : none; };
    std::unordered_set<std::string_view> local;
    for (const ChatMessage& m : *base)
      if (m.event_id.empty()) local.insert(transaction(m));
    for (std::size_t i = out.kept; i < page.size(); ++i)
      if (page[i].event_id.empty() && !local.insert(transaction(page[i])).second) return std::nullopt;
  }
  return out;
}

bool changes_lead_from(const MessageListChanges* changes, const std::shared_ptr<const MessageList>& built,
                       const std::shared_ptr<const MessageList>& next) {
  if (!changes || !built || !next) return false;
  return changes->base.lock() == built && changes->result.lock() == next && built->size() == changes->kept &&
         next->size() >= changes->kept;
}

}  // namespace tovren::ui::timeline
