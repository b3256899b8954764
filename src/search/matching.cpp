#include "search/matching.h"

#include <string.h>

#include <algorithm>

#include "search/text_fold.h"

namespace tovren::search {

namespace {

bool contains(std::string_view hay, std::string_view needle) {
  if (needle.empty()) return true;
  return ::memmem(hay.data(), hay.size(), needle.data(), needle.size()) != nullptr;
}

struct WordProbe {
  std::string word;
  std::uint64_t pairs[4] = {0, 0, 0, 0};
};

struct Hit {
  const StoredRoom* room;
  const Document* doc;
  std::size_t visit;
};

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::optional<std::vector<MatchRange>> match_body(std::string_view body, const std::vector<std::string>& words) {
  std::vector<MatchRange> ranges;
  if (words.empty()) return ranges;
  std::vector<std::uint32_t> starts, ends;
  const std::string folded = fold_body(body, &starts, &ends);
  for (const std::string& w : words) {
    bool found = false;
    std::size_t from = 0;
    while (from + w.size() <= folded.size()) {
      const std::size_t at = std::string_view(folded).find(w, from);
      if (at == std::string_view::npos) break;
      found = true;
      ranges.push_back({starts[at], ends[at + w.size() - 1]});
      from = at + w.size();
    }
    if (!found) return std::nullopt;
  }
  std::sort(ranges.begin(), ranges.end(),
            [](const MatchRange& a, const MatchRange& b) { return a.start != b.start ? a.start < b.start : a.end < b.end; });
  std::vector<MatchRange> merged;
  for (const MatchRange& r : ranges) {
    if (!merged.empty() && r.start <= merged.back().end) merged.back().end = std::max(merged.back().end, r.end);
    else merged.push_back(r);
  }
  return merged;
}

Result<SearchOutcome> run_message_search(SearchStore& store, const SearchRequest& request) {
  if (store.closed.load()) return fail(store_closed_text);
  if (request.on_or_after && request.before && *request.on_or_after >= *request.before) return fail(date_order_text);
  auto guard = store.lock();
  if (!guard) return std::unexpected(guard.error());

  std::vector<WordProbe> probes;
  std::vector<std::string> words = query_words(request.text);
  for (const std::string& w : words) {
    WordProbe p{w};
    for (std::size_t i = 0; i + 1 < w.size(); ++i) {
      const unsigned bit = (static_cast<unsigned char>(w[i]) * 31u + static_cast<unsigned char>(w[i + 1])) & 255u;
      p.pairs[bit >> 6] |= std::uint64_t{1} << (bit & 63);
    }
    probes.push_back(std::move(p));
  }
  // The rarest-looking word first: the longest rejects most documents.
  std::vector<const WordProbe*> order;
  for (const auto& p : probes) order.push_back(&p);
  std::stable_sort(order.begin(), order.end(), [](const WordProbe* a, const WordProbe* b) { return a->word.size() > b->word.size(); });

  const std::string author_key = lower_whole(trim_white_space(request.author));
  std::vector<char> author_ok;
  if (!author_key.empty()) {
    const auto& authors = guard->authors();
    author_ok.resize(authors.size());
    for (std::size_t i = 0; i < authors.size(); ++i)
      author_ok[i] = contains(authors[i].folded_sender, author_key) || contains(authors[i].folded_name, author_key);
  }

  SearchOutcome out;
  std::vector<Hit> hits;
  std::size_t visit = 0;
  for (const auto& [room_id, room] : guard->rooms()) {
    if (request.scope && !request.scope->contains(room_id)) continue;
    const RoomIndex& index = room.index;
    ++out.conversations_searched;
    out.messages_searched += index.documents.size();
    out.locked_messages += index.locked_events.size();
    if (index.reached_start && !index.truncated && index.locked_events.empty()) ++out.conversations_complete;
    if (index.truncated) out.limit_reached = true;
    if (room.oldest && (!out.oldest_indexed || *room.oldest < *out.oldest_indexed)) out.oldest_indexed = room.oldest;
    for (const SearchSlot& slot : room.entries) {
      const std::size_t at = visit++;
      if (!author_key.empty() && !author_ok[slot.author]) continue;
      const std::uint64_t ts = slot.doc->timestamp;
      if (request.on_or_after && ts < *request.on_or_after) continue;
      if (request.before && ts >= *request.before) continue;
      bool all = true;
      for (const WordProbe* p : order) {
        if ((slot.pairs[0] & p->pairs[0]) != p->pairs[0] || (slot.pairs[1] & p->pairs[1]) != p->pairs[1] ||
            (slot.pairs[2] & p->pairs[2]) != p->pairs[2] || (slot.pairs[3] & p->pairs[3]) != p->pairs[3] ||
            !contains(slot.text(), p->word)) {
          all = false;
          break;
        }
      }
      if (all) hits.push_back({&room, slot.doc, at});
    }
  }

  out.total_matches = hits.size();
  const std::size_t keep = std::min({request.limit, max_search_results, hits.size()});
  const bool oldest_first = request.oldest_first;
  auto before = [oldest_first](const Hit& a, const Hit& b) {
    if (a.doc->timestamp != b.doc->timestamp)
      return oldest_first ? a.doc->timestamp < b.doc->timestamp : a.doc->timestamp > b.doc->timestamp;
    if (a.doc->event_id != b.doc->event_id) return a.doc->event_id < b.doc->event_id;
    return a.visit < b.visit;
  };
  std::partial_sort(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(keep), hits.end(), before);
  out.results.reserve(keep);
  for (std::size_t i = 0; i < keep; ++i) {
    const Hit& h = hits[i];
    MessageSearchResult r{h.room->index.room_id, h.room->index.room_name, h.doc->event_id, h.doc->sender,
                          h.doc->sender_name, h.doc->body, h.doc->timestamp, {}};
    if (!words.empty()) r.match_ranges = match_body(h.doc->body, words).value_or(std::vector<MatchRange>{});
    out.results.push_back(std::move(r));
  }
  return out;
}

ResultSnippet build_result_snippet(const MessageSearchResult& result) {
  const std::string& body = result.body;
  const std::size_t anchor = result.match_ranges.empty() ? 0 : std::min(result.match_ranges.front().start, body.size());
  // Back 101 characters from the anchor.
  std::size_t start = anchor;
  int back = 0;
  while (start > 0 && back < 101) {
    --start;
    while (start > 0 && is_continuation(body[start])) --start;
    ++back;
  }
  if (back < 101) start = 0;
  std::size_t end = start;
  int taken = 0;
  while (end < body.size() && taken < 500) {
    ++end;
    while (end < body.size() && is_continuation(body[end])) ++end;
    ++taken;
  }
  ResultSnippet s;
  const std::size_t lead = start > 0 ? 3 : 0;
  if (start > 0) s.text = "…";
  s.text.append(body, start, end - start);
  if (end < body.size()) s.text.append("…");
  for (const MatchRange& r : result.match_ranges) {
    const std::size_t a = std::max(r.start, start), b = std::min(r.end, end);
    if (a >= b) continue;
    s.ranges.push_back({a - start + lead, b - start + lead});
  }
  return s;
}

}  // namespace tovren::search
