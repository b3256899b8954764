#include "search/matching.h"

#include <string.h>

#include <algorithm>
#include <thread>

#include "search/text_fold.h"

namespace tovren::search {

namespace {

bool contains(std::string_view hay, std::string_view needle) {
  if (needle.empty()) return true;
  return ::memmem(hay.data(), hay.size(), needle.data(), needle.size()) != nullptr;
}

struct WordProbe {
  std::string word;
  PairSet pairs;
};

struct Hit {
  std::uint64_t timestamp;
  const Document* doc;
  const StoredRoom* room;
  std::size_t visit;
};

struct Filters {
  std::vector<const WordProbe*> words;
  const std::vector<char>* author_ok = nullptr;  // none: no author filter
  std::optional<std::uint64_t> on_or_after, before;
};

// The hits among one room's documents, in document order.
void scan_room(const StoredRoom& room, std::size_t first_visit, const Filters& f, std::vector<Hit>& hits) {
  std::size_t visit = first_visit;
  for (const SearchSlot& slot : room.entries) {
    const std::size_t at = visit++;
    bool all = true;
    for (const WordProbe* p : f.words)
      if (!slot.pairs.holds(p->pairs)) {
        all = false;
        break;
      }
    if (!all) continue;
    if (f.author_ok && !(*f.author_ok)[slot.author]) continue;
    if (f.on_or_after && slot.timestamp < *f.on_or_after) continue;
    if (f.before && slot.timestamp >= *f.before) continue;
    const std::string_view text = slot.text();
    for (const WordProbe* p : f.words)
      if (!contains(text, p->word)) {
        all = false;
        break;
      }
    if (all) hits.push_back({slot.timestamp, slot.doc, &room, at});
  }
}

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
    WordProbe p{w, {}};
    p.pairs.add(w);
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

  Filters filters{order, author_key.empty() ? nullptr : &author_ok, request.on_or_after, request.before};
  SearchOutcome out;
  std::vector<const StoredRoom*> searched;
  std::vector<std::size_t> first_visits;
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
    searched.push_back(&room);
    first_visits.push_back(visit);
    visit += room.entries.size();
  }

  // Large indexes are scanned by several threads, each over a run of rooms; joining the runs in
  // room order keeps the visiting order of a single scan.
  std::vector<Hit> hits;
  const unsigned threads = visit < 100'000 ? 1u : std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  if (threads == 1) {
    for (std::size_t i = 0; i < searched.size(); ++i) scan_room(*searched[i], first_visits[i], filters, hits);
  } else {
    std::vector<std::vector<Hit>> parts(threads);
    std::vector<std::thread> pool;
    const std::size_t share = (visit + threads - 1) / threads;
    std::size_t room = 0;
    for (unsigned t = 0; t < threads && room < searched.size(); ++t) {
      const std::size_t from = room;
      std::size_t docs = 0;
      while (room < searched.size() && (docs < share || t + 1 == threads)) docs += searched[room++]->entries.size();
      pool.emplace_back([&, from, to = room, t] {
        for (std::size_t i = from; i < to; ++i) scan_room(*searched[i], first_visits[i], filters, parts[t]);
      });
    }
    for (auto& th : pool) th.join();
    std::size_t total = 0;
    for (const auto& p : parts) total += p.size();
    hits.reserve(total);
    for (auto& p : parts) hits.insert(hits.end(), p.begin(), p.end());
  }

  out.total_matches = hits.size();
  const std::size_t keep = std::min({request.limit, max_search_results, hits.size()});
  const bool oldest_first = request.oldest_first;
  auto before = [oldest_first](const Hit& a, const Hit& b) {
    if (a.timestamp != b.timestamp) return oldest_first ? a.timestamp < b.timestamp : a.timestamp > b.timestamp;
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
