/*
 * Remembers the RoomNames of recently drawn member lists, so that drawing an unchanged list again
 * does not rebuild them. Lists are found by content and kept newest first, limited by number and
 * by estimated bytes.
 */
#include "ui/labels/member_names.h"
#include "ui/test_seams.h"

#include <algorithm>
#include <vector>

namespace tovren::ui {

namespace {

struct Kept {
  std::vector<MemberSummary> members;
  std::shared_ptr<const RoomNames> names;
  std::size_t bytes = 0;
};

// The most recently drawn first.
std::vector<Kept>& kept() {
  // Each thread has its own lists, so no lock is needed and the counts below cover the calling
  // thread only.
  thread_local std::vector<Kept> lists;
  return lists;
}

}  // namespace

std::size_t member_list_bytes(std::span<const MemberSummary> members) {
  std::size_t bytes = 0;
  for (const MemberSummary& m : members) {
    // An estimate from text sizes plus a flat 64 per member, not a measured allocation.
    const std::size_t texts = m.user_id.size() + m.name.size() + (m.avatar_url ? m.avatar_url->size() : 0);
    // The copy, and the names' entry for the name's look (a key and a user id).
    bytes += sizeof(MemberSummary) + texts + 64 + m.name.size() + m.user_id.size();
  }
  return bytes;
}

std::shared_ptr<const RoomNames> room_names_of(std::span<const MemberSummary> members) {
  constexpr std::size_t kept_lists = 4;
  std::vector<Kept>& lists = kept();
  for (std::size_t i = 0; i < lists.size(); ++i) {
    // Compares every member in order, so a reordered list counts as a new one.
    if (!std::equal(lists[i].members.begin(), lists[i].members.end(), members.begin(), members.end())) continue;
    // Moves entry i to the front and keeps the others' order: A, B, C with i = 2 becomes C, A, B.
    std::rotate(lists.begin(), lists.begin() + static_cast<std::ptrdiff_t>(i), lists.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    return lists.front().names;
  }
  lists.insert(lists.begin(), Kept{{members.begin(), members.end()}, std::make_shared<const RoomNames>(members), member_list_bytes(members)});
  std::size_t bytes = 0;
  std::size_t held = 0;
  // The newest always stays; older ones while they fit.
  while (held < lists.size() && held < kept_lists && (held == 0 || bytes + lists[held].bytes <= max_kept_member_list_bytes))
    bytes += lists[held++].bytes;
  // Names already handed out survive this through their shared_ptr.
  lists.resize(held);
  return lists.front().names;
}

std::size_t kept_member_list_bytes() {
  std::size_t bytes = 0;
  for (const Kept& list : kept()) bytes += list.bytes;
  return bytes;
}

std::size_t kept_member_lists() { return kept().size(); }

}  // namespace tovren::ui
