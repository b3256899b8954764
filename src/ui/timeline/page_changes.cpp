/*
 * Describes a new message page as changes to an earlier list: rows dropped from the front, rows
 * changed in place and rows added at the end. compare_page gives no result when the page cannot be
 * described that way, and changes_lead_from checks that such a record connects two given lists.
 */
#include "ui/timeline/page_changes.h"

#include <string>
#include <string_view>
#include <unordered_set>

namespace tovren::ui::timeline {

namespace {
bool same_row_key(const ChatMessage& a, const ChatMessage& b) {
  if (a.event_id != b.event_id) return false;
  // Rows without an event id are told apart by transaction id.
  return !a.event_id.empty() || a.transaction_id.value_or(std::string()) == b.transaction_id.value_or(std::string());
}
}  // namespace

std::optional<MessageListChanges> compare_page(const std::shared_ptr<const MessageList>& base, const MessageList& page) {
  if (!base) return std::nullopt;
  MessageListChanges out;
  out.base = base;
  out.kept = base->size();
  // The base's messages before the page's first one are gone; with none in common, the page is no
  // continuation of the base.
  if (!base->empty() && !page.empty() && !same_row_key(base->front(), page.front())) {
    std::size_t first = 1;
    while (first < base->size() && !same_row_key((*base)[first], page.front())) ++first;
    if (first == base->size()) return std::nullopt;
    out.dropped = first;
  }
  // From base A B C D to page B C D E, dropped is 1 and kept is 4, so 4 + 1 passes. A page too
  // short to cover the kept rows stops here, which keeps the index below in range.
  if (page.size() + out.dropped < out.kept) return std::nullopt;
  for (std::size_t i = out.dropped; i < out.kept; ++i) {
    const ChatMessage& was = (*base)[i];
    const ChatMessage& now = page[i - out.dropped];
    if (!same_row_key(was, now)) return std::nullopt;
    if (!(was == now)) out.changed.push_back(i);
  }
  // A new message under a row key the list holds would be a second row of it.
  if (out.kept - out.dropped < page.size()) {
    // Static, so the views made from it stay valid after the lambda returns.
    static const std::string none;
    auto transaction = [](const ChatMessage& m) -> std::string_view { return m.transaction_id ? *m.transaction_id : none; };
    std::unordered_set<std::string_view> local;
    for (std::size_t i = out.dropped; i < out.kept; ++i)
      if ((*base)[i].event_id.empty()) local.insert(transaction((*base)[i]));
    for (std::size_t i = out.kept - out.dropped; i < page.size(); ++i)
      if (page[i].event_id.empty() && !local.insert(transaction(page[i])).second) return std::nullopt;
  }
  return out;
}

bool changes_lead_from(const MessageListChanges* changes, const std::shared_ptr<const MessageList>& built,
                       const std::shared_ptr<const MessageList>& next) {
  if (!changes || !built || !next) return false;
  // Compares the list objects themselves, not their contents; an expired one locks to null and
  // matches nothing.
  return changes->base.lock() == built && changes->result.lock() == next && built->size() == changes->kept &&
         changes->dropped + changes->tail + changes->gone <= changes->kept &&
         next->size() + changes->dropped + changes->gone >= changes->kept;
}

}  // namespace tovren::ui::timeline
