/*
 * Merges pages of messages and redactions into a conversation's stored columns and writes its file
 * again. The two public entry points turn their input into a map from event id to a document, or
 * to nothing for a removal, and hand it to one shared routine. That routine merges the map with
 * the room's sorted keys, drops the oldest documents when limits apply, and rebuilds the columns
 * from what is left. The store's lock is held from the first change to a room until its file is
 * written, so the file matches the columns.
 */
#include "search/maintenance.h"

#include <algorithm>
#include <charconv>

#include "search/index_file.h"

namespace tovren::search {

std::optional<std::uint64_t> parse_timestamp(std::string_view text) {
  // One plus is dropped by hand because from_chars accepts none: "+7" gives 7, while "+" and "++7"
  // give no value.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t value = 0;
  auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
  // After the digit check this catches overflow: 18446744073709551615 still fits, one more gives
  // no value.
  if (err != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

namespace {

// A document of a room after a change: one the room holds already, or one of the page.
struct Next {
  // A view into the held text or into a key of the changes map; both must outlive the merged list.
  std::string_view key;
  std::size_t old = 0;
  const Document* doc = nullptr;  // none: the room's document `old`
};

// Applies the page's documents (none: remove the document) to the room and, when `limits` is set,
// keeps the room within its limits, then rebuilds the room's columns.
void apply_changes(SearchStore::Guard& guard, StoredRoom& room, const std::map<std::string, std::optional<Document>>& changes,
                   bool limits) {
  // The room's keys, event ids and body sizes, read once.
  struct Held {
    // Offsets rather than views, because the text they point into may move while it grows.
    std::size_t key_at, key_size, id_at, id_size, body_size;
  };
  std::string held_text;
  std::vector<Held> held;
  held.reserve(room.size());
  for (KeyCursor c(room.text, 0); !c.done(); c.next()) {
    const std::size_t at = held_text.size();
    held_text.append(c.key()).append(c.event_id());
    held.push_back({at, c.key().size(), at + c.key().size(), c.event_id().size(), c.body_size()});
  }
  auto held_key = [&](std::size_t i) { return std::string_view(held_text).substr(held[i].key_at, held[i].key_size); };
  auto held_id = [&](std::size_t i) { return std::string_view(held_text).substr(held[i].id_at, held[i].id_size); };

  std::vector<Next> next;
  next.reserve(room.size() + changes.size());
  bool changed = false;
  std::size_t i = 0;
  auto change = changes.begin();
  while (i < room.size() || change != changes.end()) {
    // A merge of two sorted sequences, which needs the room's keys in the map's byte order. An
    // exhausted side yields to the other. With a and c in the room and changes b (a document) and
    // c (none), the result is a, b.
    const int order = i == room.size() ? 1 : change == changes.end() ? -1 : held_key(i).compare(change->first);
    if (order < 0) {
      next.push_back({held_key(i), i, nullptr});
      ++i;
      continue;
    }
    // The held document is passed over here; the change then replaces it or, holding no document,
    // leaves it out. Removing a key the room does not hold changes nothing.
    if (order == 0) {
      ++i;
      changed = true;
    }
    if (change->second) {
      next.push_back({change->first, 0, &*change->second});
      changed = true;
    }
    ++change;
  }

  const auto& authors = guard.authors();
  auto timestamp = [&](const Next& n) { return n.doc ? n.doc->timestamp : room.docs[n.old].timestamp; };
  BodyReader reader;
  auto body = [&](const Next& n) { return n.doc ? std::string_view(n.doc->body) : room.body(n.old, reader); };
  auto body_size = [&](const Next& n) { return n.doc ? n.doc->body.size() : held[n.old].body_size; };
  auto sender = [&](const Next& n) { return n.doc ? std::string_view(n.doc->sender) : std::string_view(authors[room.docs[n.old].author].sender); };
  auto sender_name = [&](const Next& n) {
    return n.doc ? std::string_view(n.doc->sender_name) : std::string_view(authors[room.docs[n.old].author].sender_name);
  };
  auto event_id = [&](const Next& n) { return n.doc ? std::string_view(n.doc->event_id) : held_id(n.old); };
  auto formatted = [&](const Next& n) { return n.doc ? n.doc->formatted : room.docs[n.old].formatted != 0; };

  std::vector<char> removed(next.size(), 0);
  std::vector<std::size_t> oldest_first;
  // Sorted at most once, on first need. Equal times fall back to the key, so the choice of dropped
  // documents is repeatable.
  auto order_oldest = [&] {
    if (!oldest_first.empty()) return;
    oldest_first.resize(next.size());
    for (std::size_t k = 0; k < next.size(); ++k) oldest_first[k] = k;
    std::sort(oldest_first.begin(), oldest_first.end(), [&](std::size_t a, std::size_t b) {
      const std::uint64_t ta = timestamp(next[a]), tb = timestamp(next[b]);
      return ta != tb ? ta < tb : next[a].key < next[b].key;
    });
  };
  if (limits) {
    std::uint64_t bytes = 0;
    std::size_t count = next.size();
    for (const Next& n : next) bytes += body_size(n);
    if (bytes > max_room_body_bytes || count > max_room_documents) {
      order_oldest();
      // With 20,003 small documents, the three oldest are marked and the loop stops. Marking keeps
      // the indexes into the merged list valid.
      for (std::size_t k : oldest_first) {
        if (count <= max_room_documents && bytes <= max_room_body_bytes) break;
        bytes -= std::min<std::uint64_t>(bytes, body_size(next[k]));
        removed[k] = 1;
        --count;
      }
      room.truncated = true;
      changed = true;
    }
    // Escaped text, ids and names are not counted above; a file the reader would refuse as too
    // large must never be written, so the oldest documents go until it fits.
    std::uint64_t worst = 4096 + 6 * (room.room_id.size() + room.room_name.size());
    for (std::size_t k = 0; k < next.size(); ++k)
      if (!removed[k])
        worst += 6 * (2 * next[k].key.size() + sender(next[k]).size() + sender_name(next[k]).size() + body_size(next[k])) + 100;
    for (const auto& id : room.locked_events) worst += 6 * id.size() + 3;
    for (const auto& id : room.redacted) worst += 6 * id.size() + 3;
    // Only when the bound is too large is the exact size worked out, since that has to go through
    // each remaining body.
    if (worst + index_file_overhead > max_index_file_bytes) {
      auto size_of = [&](std::size_t k) {
        return encoded_document_size(next[k].key, event_id(next[k]), sender(next[k]), sender_name(next[k]), body(next[k]),
                                     timestamp(next[k]), formatted(next[k]));
      };
      StoredRoom empty;
      empty.room_id = room.room_id;
      empty.room_name = room.room_name;
      empty.reached_start = room.reached_start;
      empty.truncated = true;  // as it will be written when documents go
      empty.locked_events = room.locked_events;
      empty.redacted = room.redacted;
      // The exact size starts from the room without documents; each kept document's encoded size
      // is added to it.
      std::size_t size = encode_stored_room(empty, authors).size() + index_file_overhead;
      std::size_t kept = 0;
      for (std::size_t k = 0; k < next.size(); ++k)
        if (!removed[k]) size += size_of(k), ++kept;
      // Three documents were counted with three commas, but only two separate them.
      if (kept) --size;  // no comma before the first document
      if (size > max_index_file_bytes) {
        order_oldest();
        for (std::size_t k : oldest_first) {
          if (size <= max_index_file_bytes) break;
          // The sorted list still includes documents dropped by the first pass, whose sizes were
          // not added.
          if (removed[k]) continue;
          size -= std::min(size, size_of(k));
          removed[k] = 1;
        }
        room.truncated = true;
        changed = true;
      }
    }
  }
  // Leaves the existing columns as they are when no document came, went or was replaced.
  if (!changed) return;

  // The blocks of bodies before the first change are kept as they are; the last one only when it
  // is full, so that messages coming one at a time still share their blocks.
  std::size_t unchanged = 0;
  while (unchanged < next.size() && !removed[unchanged] && !next[unchanged].doc && next[unchanged].old == unchanged) ++unchanged;
  std::size_t blocks = 0;
  while (blocks < room.text.block_count() && room.text.block_start(blocks + 1) <= unchanged &&
         (blocks + 1 < room.text.block_count() || room.text.block_full(blocks)))
    ++blocks;
  // If blocks start at 0, 40 and 80 and the first 85 documents are unchanged, two blocks are
  // copied and bodies are appended again from document 80 on.
  const std::size_t copied = room.text.block_start(blocks);
  DocumentText text;
  text.copy_blocks(room.text, blocks);
  std::vector<DocEntry> docs;
  docs.reserve(next.size());
  // The kept documents' words carry over; only the page's documents are read.
  std::vector<std::uint32_t> renumber(room.size(), WordIndex::gone), added;
  for (std::size_t k = 0; k < next.size(); ++k) {
    if (removed[k]) continue;
    const Next& n = next[k];
    const auto at = static_cast<std::uint32_t>(docs.size());
    // With old documents 0, 1 and 2 and the middle one removed, the renumbering reads 0, gone, 1.
    // A replaced document also stays gone, and its new text counts as added.
    if (n.doc) added.push_back(at);
    else renumber[n.old] = at;
    const std::uint32_t author = n.doc ? guard.author(n.doc->sender, n.doc->sender_name) : room.docs[n.old].author;
    text.append_key(n.key, event_id(n), body_size(n));
    // Bodies below this position came with the copied blocks, where positions have not shifted.
    // The others are read from the old columns, which must therefore stay in place until the loop
    // ends.
    if (at >= copied) text.append_body(body(n));
    docs.push_back({timestamp(n), author, formatted(n)});
  }
  room.text = std::move(text);
  room.docs = std::move(docs);
  // Runs after the new text and entries are in place, as the positions passed to it refer to them.
  room.finish(guard.vocabulary(), renumber, added);
}

}  // namespace

Status index_messages(SearchStore& store, const std::string& room_id, const std::string& room_name,
                      const std::vector<ChatMessage>& page, bool reached_start) {
  auto guard = store.lock();
  if (!guard) return std::unexpected(guard.error());
  StoredRoom& room = guard->room(room_id);
  room.room_name = room_name;
  if (reached_start) room.reached_start = true;
  std::map<std::string, std::optional<Document>> changes;
  for (const ChatMessage& m : page) {
    // A redaction wins in either order: it overwrites an earlier entry of the page, and the
    // recorded id turns away later copies, in this page or another.
    if (m.redacted || room.redacted.contains(m.event_id)) {
      changes.insert_or_assign(m.event_id, std::nullopt);
      room.locked_events.erase(m.event_id);
      room.redacted.insert(m.event_id);
      continue;
    }
    if (m.event_type == "m.room.encrypted") {
      room.locked_events.insert(m.event_id);
      continue;
    }
    if (m.pending || m.event_id.empty() || (m.event_type != "m.room.message" && m.event_type != "m.sticker")) continue;
    std::string text = m.body;
    // A body "photo" with the file name "a.jpg" is indexed as two lines, so both can be found;
    // without a body the file name stands alone.
    if (m.media_filename) {
      if (!text.empty()) text.push_back('\n');
      text.append(*m.media_filename);
    }
    if (text.empty()) continue;
    // Skipping here, as for empty text above, comes before the id is unlocked, so an unusable
    // message stays counted as locked if it was.
    auto timestamp = parse_timestamp(m.timestamp);
    if (!timestamp) continue;
    room.locked_events.erase(m.event_id);
    changes.insert_or_assign(m.event_id, Document{m.event_id, m.sender, m.sender_display_name.value_or(m.sender), std::move(text), *timestamp,
                                                  m.formatted_body.has_value()});
  }
  apply_changes(*guard, room, changes, true);
  // Written even when no document changed, because the name, the start flag or the locked and
  // redacted ids may have.
  return write_search_index(store, room, guard->authors(), guard->vocabulary());
}

Status record_redactions(SearchStore& store, const std::string& room_id, const std::vector<std::string>& event_ids) {
  for (const std::string& id : event_ids) {
    // Taken anew for each id, so other users of the store can get in between two redactions.
    auto guard = store.lock();
    if (!guard) return std::unexpected(guard.error());
    StoredRoom& room = guard->room(room_id);
    room.locked_events.erase(id);
    room.redacted.insert(id);
    // The id is recorded even when no document has it, so a message arriving later is still kept
    // out. The limits are not applied, as this step only removes a document.
    if (room.find(id)) apply_changes(*guard, room, {{id, std::nullopt}}, false);
    if (auto written = write_search_index(store, room, guard->authors(), guard->vocabulary()); !written) return written;
  }
  return {};
}

}  // namespace tovren::search
