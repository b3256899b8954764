#include "search/search_store.h"

#include "search/text_fold.h"

namespace tovren::search {

SearchStore::Guard::~Guard() {
  if (store_ && lock_.owns_lock() && std::uncaught_exceptions() > exceptions_) store_->broken_ = true;
}

Result<SearchStore::Guard> SearchStore::lock() {
  std::unique_lock<std::mutex> held(mutex_);
  if (broken_) return fail(store_unavailable_text);
  return Guard(this, std::move(held));
}

std::uint32_t SearchStore::Guard::author(const std::string& sender, const std::string& sender_name) {
  std::string key;
  key.reserve(sender.size() + sender_name.size() + 1);
  key.append(sender).push_back('\0');
  key.append(sender_name);
  auto [it, added] = store_->author_numbers_.try_emplace(std::move(key), static_cast<std::uint32_t>(store_->authors_.size()));
  if (added) store_->authors_.push_back({sender, sender_name, lower_whole(sender), lower_whole(sender_name)});
  return it->second;
}

void PairSet::add(std::string_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const std::uint32_t pair = static_cast<unsigned char>(text[i]) << 8 | static_cast<unsigned char>(text[i + 1]);
    const unsigned bit = (pair * 0x9E3779B1u) >> 24;
    bits[bit >> 6] |= std::uint64_t{1} << (bit & 63);
  }
}

namespace {

void fold_slot(SearchSlot& slot, const Document& doc) {
  slot.doc = &doc;
  slot.timestamp = doc.timestamp;
  slot.folded.clear();
  slot.folded_same = !fold_body_into(doc.body, slot.folded);
  slot.folded.shrink_to_fit();
  slot.pairs = PairSet{};
  slot.pairs.add(slot.text());
}

}  // namespace

void refresh_room_slots(SearchStore::Guard& guard, StoredRoom& room, const std::set<std::string>* changed) {
  std::vector<SearchSlot> old = std::move(room.entries);
  std::vector<SearchSlot> next;
  next.reserve(room.index.documents.size());
  std::size_t j = 0;
  room.body_bytes = 0;
  room.oldest.reset();
  for (const auto& [id, doc] : room.index.documents) {
    room.body_bytes += doc.body.size();
    if (!room.oldest || doc.timestamp < *room.oldest) room.oldest = doc.timestamp;
    bool reuse = changed && !changed->contains(id);
    if (reuse) {
      // Untouched documents keep their order and their nodes, so their old entries come in order.
      while (j < old.size() && old[j].doc != &doc) ++j;
      reuse = j < old.size();
    }
    if (reuse) {
      next.push_back(std::move(old[j++]));
    } else {
      SearchSlot slot;
      fold_slot(slot, doc);
      slot.author = guard.author(doc.sender, doc.sender_name);
      next.push_back(std::move(slot));
    }
  }
  room.entries = std::move(next);
}

}  // namespace tovren::search

namespace tovren::search {

void prepare_room_slots(StoredRoom& room) {
  room.entries.clear();
  room.entries.reserve(room.index.documents.size());
  room.body_bytes = 0;
  room.oldest.reset();
  for (const auto& [id, doc] : room.index.documents) {
    room.body_bytes += doc.body.size();
    if (!room.oldest || doc.timestamp < *room.oldest) room.oldest = doc.timestamp;
    SearchSlot slot;
    fold_slot(slot, doc);
    room.entries.push_back(std::move(slot));
  }
}

void assign_room_authors(SearchStore::Guard& guard, StoredRoom& room) {
  for (SearchSlot& slot : room.entries) slot.author = guard.author(slot.doc->sender, slot.doc->sender_name);
}

}  // namespace tovren::search
