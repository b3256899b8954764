#include "search/matching.h"

#include <string.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>
#include <utility>

#include "search/text_fold.h"

namespace tovren::search {

namespace {

bool contains(std::string_view hay, std::string_view needle) {
  if (needle.empty()) return true;
  return ::memmem(hay.data(), hay.size(), needle.data(), needle.size()) != nullptr;
}

struct Hit {
  std::uint64_t timestamp;
  const StoredRoom* room;
  std::uint32_t doc;
};

// Where a conversation holds one of a query word's vocabulary words: its place among the
// conversation's words, and its document when it is the only one holding the word there, so that
// such a word is marked without going to the conversation's postings.
struct Place {
  static constexpr std::uint32_t several = 0xFFFFFFFF;
  std::uint32_t position;
  std::uint32_t single;  // the document, or `several`
};

// A query word and the words of the vocabulary that contain it, with their places in each
// conversation, grouped by slot.
struct QueryWord {
  std::string text;
  std::vector<std::uint32_t> numbers;
  std::vector<std::uint32_t> place_starts;  // by slot, then the end
  std::vector<Place> places;
};

struct Query {
  std::vector<QueryWord> words;
  std::vector<std::string> texts;  // the words' texts, for a scan of the bodies
  bool indexed = true;                           // every word can be looked up in the word index
  const std::vector<char>* author_ok = nullptr;  // none: no author filter
  std::optional<std::uint64_t> on_or_after, before;
  // By slot, for a single word: how many documents hold each of its vocabulary words, summed, and
  // how many of those words the conversation holds.
  std::vector<std::uint32_t> first_documents;
  std::vector<std::uint8_t> first_words;
  // By slot: some query word's vocabulary word is held there by several documents, so marking the
  // query words reads the conversation's postings.
  std::vector<std::uint8_t> reads_postings;

  bool filtered() const { return author_ok || on_or_after || before; }
};

// One thread's hits: all are counted, but a hit is kept only while it can still be among the
// first results, so that a common word does not gather every document of the index.
struct Collector {
  bool oldest_first = false;
  std::vector<Hit> hits;
  std::uint64_t counted = 0;
  std::optional<std::uint64_t> bound;  // the latest (earliest) kept time once enough hits are kept

  bool out_of_reach(std::uint64_t timestamp) const { return bound && (oldest_first ? timestamp > *bound : timestamp < *bound); }
};

// Sets the bit of every document of the room holding one of the word's vocabulary words, at the
// places the vocabulary gave for them.
void mark_query_word(const RoomSummary& room, std::uint32_t slot, const QueryWord& w, std::vector<std::uint64_t>& bits) {
  const Place* at = w.places.data() + w.place_starts[slot];
  const Place* end = w.places.data() + w.place_starts[slot + 1];
  for (; at != end; ++at) {
    if (at->single != Place::several) bits[at->single >> 6] |= std::uint64_t{1} << (at->single & 63);
    else room.room->words.mark_position(at->position, bits);
  }
}

// Counts the hits among one room's documents and keeps those in reach, in document order. A room
// that only counts, without filters, is gone to only for postings of words that several of its
// documents hold.
void scan_room(const RoomSummary& summary, std::uint32_t slot, const Query& q, Collector& c, std::vector<std::uint64_t>& bits,
               std::vector<std::uint64_t>& more) {
  const StoredRoom& room = *summary.room;
  const bool filtered = q.filtered();
  auto passes = [&](std::size_t i) {
    const DocEntry& d = room.docs[i];
    if (q.author_ok && !(*q.author_ok)[d.author]) return false;
    if (q.on_or_after && d.timestamp < *q.on_or_after) return false;
    if (q.before && d.timestamp >= *q.before) return false;
    return true;
  };
  const std::size_t n = summary.documents;
  // A room whose every document is out of reach only counts its hits.
  const bool counts_only = n && c.out_of_reach(c.oldest_first ? *summary.oldest : summary.newest);
  auto hit = [&](std::size_t i) {
    ++c.counted;
    if (counts_only) return;
    const std::uint64_t t = room.docs[i].timestamp;
    if (!c.out_of_reach(t)) c.hits.push_back({t, &room, static_cast<std::uint32_t>(i)});
  };
  if (q.words.empty()) {
    for (std::size_t i = 0; i < n; ++i)
      if (passes(i)) hit(i);
    return;
  }
  if (!q.indexed) {
    BodyReader reader;
    for (std::size_t i = 0; i < n; ++i)
      if (passes(i) && match_body(room.body(i, reader), q.texts)) hit(i);
    return;
  }
  const std::size_t blocks = (n + 63) / 64;
  bits.assign(blocks, 0);
  mark_query_word(summary, slot, q.words.front(), bits);
  for (std::size_t w = 1; w < q.words.size(); ++w) {
    more.assign(blocks, 0);
    mark_query_word(summary, slot, q.words[w], more);
    bool any = false;
    for (std::size_t b = 0; b < blocks; ++b) any |= (bits[b] &= more[b]) != 0;
    if (!any) return;
  }
  if (counts_only && !filtered) {
    for (std::size_t b = 0; b < blocks; ++b) c.counted += static_cast<std::uint64_t>(__builtin_popcountll(bits[b]));
    return;
  }
  for (std::size_t b = 0; b < blocks; ++b)
    for (std::uint64_t set = bits[b]; set; set &= set - 1) {
      const std::size_t i = b * 64 + static_cast<std::size_t>(__builtin_ctzll(set));
      if (passes(i)) hit(i);
    }
}

// Up to this many documents to go through, a search runs alone (a new thread on a busy machine
// may wait a whole time slice before it runs).
constexpr std::size_t documents_alone = 100'000;

// A single word without filters: the documents of each conversation holding one of the word's
// vocabulary words are marked in one bitmap, a conversation's part beginning on a 64-bit word. A
// vocabulary word held by one document of a conversation is marked from the vocabulary, which
// names that document; the postings of a conversation are read only for its words held by several
// documents, and only where it holds two or more of the vocabulary words (their documents may
// overlap) or its documents can be among the results. A conversation holding one vocabulary word
// counts that word's documents. Gives false, having done nothing the caller sees, when
// `documents_alone` or more documents would be gone through in postings.
template <typename KeepFirst>
bool search_one_word(const Vocabulary& vocabulary, const std::vector<RoomSummary>& summaries,
                     const std::vector<std::uint32_t>& scoped, const std::vector<std::uint32_t>& numbers, std::size_t wanted,
                     Collector& c, std::uint64_t& total, KeepFirst&& keep_first) {
  // By slot; none of its bits for a conversation outside the scope.
  struct Tally {
    std::uint32_t base = 0;       // where the conversation's bits start, in 64-bit words
    std::uint32_t blocks = 0;     // how many 64-bit words they take
    std::uint32_t documents = 0;  // summed over the vocabulary words
    std::uint32_t marked = 0;     // documents marked from the vocabulary
    std::uint32_t lone = 0;       // the position of the word, where only one is held
    std::uint8_t held = 0;        // how many vocabulary words, up to two
    std::uint8_t several = 0;     // one of them is held by several documents
  };
  std::vector<Tally> tally(summaries.size());
  std::size_t blocks = 0;
  for (std::uint32_t slot : scoped) {
    tally[slot].base = static_cast<std::uint32_t>(blocks);
    tally[slot].blocks = (summaries[slot].documents + 63) / 64;
    blocks += tally[slot].blocks;
  }
  std::vector<std::uint64_t> bits(blocks, 0);
  struct Several {
    std::uint32_t slot, position;
  };
  std::vector<Several> from_postings;
  for (std::uint32_t n : numbers)
    for (const RoomCount& r : vocabulary.rooms(n)) {
      Tally& t = tally[r.slot];
      if (!t.blocks) continue;
      t.documents += r.documents;
      if (t.held < 2) ++t.held;
      t.lone = r.position;
      if (r.documents == 1) {
        std::uint64_t& word = bits[t.base + (r.first >> 6)];
        const std::uint64_t bit = std::uint64_t{1} << (r.first & 63);
        t.marked += (word & bit) == 0;
        word |= bit;
      } else {
        t.several = 1;
        from_postings.push_back({r.slot, r.position});
      }
    }
  std::size_t through_postings = 0;
  for (std::uint32_t slot : scoped)
    if (tally[slot].held > 1 && tally[slot].several) through_postings += tally[slot].documents;
  if (through_postings >= documents_alone) return false;

  auto mark = [&](std::uint32_t slot, std::uint32_t position) {
    summaries[slot].room->words.mark_position(position, bits.data() + tally[slot].base);
  };
  // The conversations lie far apart in memory: what marking reads is asked for a few words ahead,
  // the room, then where the word's documents start, then the documents.
  std::erase_if(from_postings, [&](const Several& s) { return tally[s.slot].held < 2; });
  for (std::size_t i = 0; i < from_postings.size(); ++i) {
    if (i + 8 < from_postings.size()) __builtin_prefetch(&summaries[from_postings[i + 8].slot].room->words);
    if (i + 4 < from_postings.size()) summaries[from_postings[i + 4].slot].room->words.prefetch_start(from_postings[i + 4].position);
    if (i + 2 < from_postings.size()) summaries[from_postings[i + 2].slot].room->words.prefetch_postings(from_postings[i + 2].position);
    mark(from_postings[i].slot, from_postings[i].position);
  }
  std::vector<std::pair<std::uint64_t, std::uint32_t>> order;
  order.reserve(scoped.size());
  for (std::uint32_t slot : scoped) {
    const Tally& t = tally[slot];
    if (!t.held) continue;
    if (t.held == 1) {
      total += t.documents;
    } else if (!t.several) {
      total += t.marked;
    } else {
      for (std::size_t b = t.base; b < t.base + t.blocks; ++b) total += static_cast<std::uint64_t>(__builtin_popcountll(bits[b]));
    }
    const RoomSummary& room = summaries[slot];
    const std::uint64_t reach = c.oldest_first ? *room.oldest : room.newest;
    order.push_back({c.oldest_first ? reach : ~reach, slot});
  }
  if (!wanted) return true;
  // The hits, from the conversations with the most recent (oldest) documents on, until the first
  // whose documents are all out of reach: those after it are too. Only the first conversations
  // need their order unless the kept hits have no bound by then.
  const std::size_t head = std::min<std::size_t>(order.size(), 64);
  if (head < order.size()) std::nth_element(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(head), order.end());
  std::sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(head));
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (k == head) std::sort(order.begin() + static_cast<std::ptrdiff_t>(head), order.end());
    const std::uint32_t slot = order[k].second;
    if (c.out_of_reach(c.oldest_first ? order[k].first : ~order[k].first)) break;
    const Tally& t = tally[slot];
    if (t.held == 1 && t.several) mark(slot, t.lone);
    const StoredRoom& room = *summaries[slot].room;
    for (std::size_t b = t.base; b < t.base + t.blocks; ++b)
      for (std::uint64_t set = bits[b]; set; set &= set - 1) {
        const auto i = static_cast<std::uint32_t>((b - t.base) * 64 + static_cast<std::size_t>(__builtin_ctzll(set)));
        const std::uint64_t t = room.docs[i].timestamp;
        if (!c.out_of_reach(t)) c.hits.push_back({t, &room, i});
      }
    if (c.hits.size() > 2 * wanted + 1024 || (!c.bound && c.hits.size() >= wanted)) keep_first(c);
  }
  keep_first(c);
  return true;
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

  Query query;
  const std::vector<std::string> words = query_words(request.text);
  for (const std::string& w : words) {
    query.indexed = query.indexed && fits_word_index(w);
    // A repeated word selects the same documents again.
    if (std::none_of(query.words.begin(), query.words.end(), [&](const QueryWord& q) { return q.text == w; }))
      query.words.push_back({w, {}, {}});
  }
  // The longest word first: it usually holds the fewest documents.
  std::stable_sort(query.words.begin(), query.words.end(),
                   [](const QueryWord& a, const QueryWord& b) { return a.text.size() > b.text.size(); });
  for (const QueryWord& w : query.words) query.texts.push_back(w.text);

  const std::string author_key = lower_whole(trim_white_space(request.author));
  std::vector<char> author_ok;
  if (!author_key.empty()) {
    const auto& authors = guard->authors();
    author_ok.resize(authors.size());
    for (std::size_t i = 0; i < authors.size(); ++i)
      author_ok[i] = contains(authors[i].folded_sender, author_key) || contains(authors[i].folded_name, author_key);
    query.author_ok = &author_ok;
  }
  query.on_or_after = request.on_or_after;
  query.before = request.before;

  // The conversations searched, by slot.
  const auto& summaries = guard->summaries();
  std::vector<std::uint32_t> scoped;
  if (request.scope) {
    for (const std::string& id : *request.scope)
      if (const auto it = guard->rooms().find(id); it != guard->rooms().end()) scoped.push_back(it->second.slot);
  } else {
    scoped.resize(summaries.size());
    for (std::size_t s = 0; s < scoped.size(); ++s) scoped[s] = static_cast<std::uint32_t>(s);
  }
  SearchOutcome out;
  for (std::uint32_t slot : scoped) {
    const RoomSummary& room = summaries[slot];
    ++out.conversations_searched;
    out.messages_searched += room.documents;
    out.locked_messages += room.locked;
    if (room.complete) ++out.conversations_complete;
    if (room.truncated) out.limit_reached = true;
    if (room.oldest && (!out.oldest_indexed || *room.oldest < *out.oldest_indexed)) out.oldest_indexed = room.oldest;
  }

  const std::size_t wanted = std::min(request.limit, max_search_results);
  const bool oldest_first = request.oldest_first;
  auto before = [oldest_first](const Hit& a, const Hit& b) {
    if (a.timestamp != b.timestamp) return oldest_first ? a.timestamp < b.timestamp : a.timestamp > b.timestamp;
    const std::string ea = a.room->event_id(a.doc), eb = b.room->event_id(b.doc);
    if (ea != eb) return ea < eb;
    // The order of a single scan: rooms in room id order, documents in key order.
    if (a.room != b.room) return a.room->room_id < b.room->room_id;
    return a.doc < b.doc;
  };
  // Only the first `wanted` hits in result order are kept; once that many are, later hits of an
  // earlier (later) time cannot be among them.
  auto keep_first = [&](Collector& c) {
    if (c.hits.size() > wanted) {
      std::nth_element(c.hits.begin(), c.hits.begin() + static_cast<std::ptrdiff_t>(wanted), c.hits.end(), before);
      c.hits.resize(wanted);
    }
    if (wanted && c.hits.size() == wanted) c.bound = std::max_element(c.hits.begin(), c.hits.end(), before)->timestamp;
  };

  // The first `wanted` of the hits, in result order.
  auto add_results = [&](std::vector<Hit>& hits) {
    const std::size_t keep = std::min(wanted, hits.size());
    std::partial_sort(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(keep), hits.end(), before);
    out.results.reserve(keep);
    const auto& authors = guard->authors();
    BodyReader reader;
    for (std::size_t i = 0; i < keep; ++i) {
      const Hit& h = hits[i];
      const StoredRoom& room = *h.room;
      const Author& a = authors[room.docs[h.doc].author];
      MessageSearchResult r{room.room_id, room.room_name, room.event_id(h.doc), a.sender, a.sender_name,
                            std::string(room.body(h.doc, reader)), room.docs[h.doc].timestamp, {},
                            room.docs[h.doc].formatted != 0};
      if (!words.empty()) r.match_ranges = match_body(r.body, words).value_or(std::vector<MatchRange>{});
      out.results.push_back(std::move(r));
    }
  };
  const bool single_unfiltered = query.indexed && query.words.size() == 1 && !query.filtered();
  if (single_unfiltered) {
    QueryWord& w = query.words.front();
    guard->vocabulary().for_each_word_containing(w.text, [&](std::uint32_t n) { w.numbers.push_back(n); });
    Collector alone;
    alone.oldest_first = oldest_first;
    if (search_one_word(guard->vocabulary(), summaries, scoped, w.numbers, wanted, alone, out.total_matches, keep_first)) {
      add_results(alone.hits);
      return out;
    }
    w.numbers.clear();
  }

  // Only the conversations holding a word that contains each query word are visited.
  std::vector<std::uint32_t> candidates;
  candidates.reserve(scoped.size());
  if (!query.words.empty() && query.indexed) {
    const Vocabulary& vocabulary = guard->vocabulary();
    std::vector<std::uint32_t> holds(summaries.size(), 0);  // how many query words each conversation holds
    query.first_documents.assign(summaries.size(), 0);
    query.first_words.assign(summaries.size(), 0);
    query.reads_postings.assign(summaries.size(), 0);
    for (std::size_t i = 0; i < query.words.size(); ++i) {
      QueryWord& w = query.words[i];
      vocabulary.for_each_word_containing(w.text, [&](std::uint32_t n) { w.numbers.push_back(n); });
      w.place_starts.assign(summaries.size() + 1, 0);
      for (std::uint32_t n : w.numbers)
        for (const RoomCount& r : vocabulary.rooms(n)) {
          ++w.place_starts[r.slot + 1];
          if (holds[r.slot] == i) holds[r.slot] = static_cast<std::uint32_t>(i + 1);
          if (r.documents > 1) query.reads_postings[r.slot] = 1;
          if (i == 0) {
            query.first_documents[r.slot] += r.documents;
            if (query.first_words[r.slot] < 2) ++query.first_words[r.slot];
          }
        }
      for (std::size_t slot = 0; slot < summaries.size(); ++slot) w.place_starts[slot + 1] += w.place_starts[slot];
      w.places.resize(w.place_starts.back());
      std::vector<std::uint32_t> fill(w.place_starts.begin(), w.place_starts.end() - 1);
      for (std::uint32_t n : w.numbers)
        for (const RoomCount& r : vocabulary.rooms(n))
          w.places[fill[r.slot]++] = {r.position, r.documents == 1 ? r.first : Place::several};
    }
    for (std::uint32_t slot : scoped)
      if (holds[slot] == query.words.size()) candidates.push_back(slot);
  } else {
    candidates = scoped;
  }
  // The documents that may have to be gone through: a single word's conversations are counted
  // from the vocabulary, or from the places of its words, or from the postings of those words
  // where several documents hold one.
  std::size_t documents = 0;
  for (std::uint32_t slot : candidates) {
    if (!single_unfiltered) documents += summaries[slot].documents;
    else if (query.first_words[slot] > 1 && query.reads_postings[slot]) documents += query.first_documents[slot];
  }

  // Large indexes are searched by a few threads, each taking rooms a few at a time (so a thread
  // that the machine delays holds up little); the result order does not depend on the sharing.
  // A single word without filters comes here only when many of its postings are to be gone
  // through; its counts still come from the vocabulary where they can. (On a busy machine a new
  // thread may wait a whole time slice before it runs, which costs more than going alone through
  // many conversations that are cheap each.)
  const unsigned threads = documents < documents_alone ? 1u : std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
  std::vector<Collector> parts(threads);
  for (Collector& c : parts) c.oldest_first = oldest_first;
  // Rooms with the most recent (oldest) documents go first, so that the kept hits soon reach their
  // bound and most other rooms only count. The times come from the summaries, so that sorting
  // does not go to every room.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> order(candidates.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    const RoomSummary& room = summaries[candidates[i]];
    const std::uint64_t reach = room.documents ? (oldest_first ? *room.oldest : room.newest) : 0;
    order[i] = {oldest_first ? reach : ~reach, candidates[i]};
  }
  auto reach_of = [&](std::size_t k) { return oldest_first ? order[k].first : ~order[k].first; };
  auto visit = [&](Collector& c, std::size_t k, std::vector<std::uint64_t>& bits, std::vector<std::uint64_t>& more) {
    const std::uint32_t slot = order[k].second;
    // A room out of reach that holds the one word through one vocabulary word is counted from the
    // vocabulary, without going to the room.
    if (single_unfiltered && query.first_words[slot] == 1 && c.out_of_reach(reach_of(k))) {
      c.counted += query.first_documents[slot];
      return;
    }
    scan_room(summaries[slot], slot, query, c, bits, more);
    if (c.hits.size() > 2 * wanted + 1024 || (!c.bound && c.hits.size() >= wanted)) keep_first(c);
  };
  // Whether visiting a room reads the room itself, not only its summary and the query's places.
  auto reads_room = [&](const Collector& c, std::size_t k) {
    if (query.words.empty() || !query.indexed || query.filtered() || !c.out_of_reach(reach_of(k))) return true;
    const std::uint32_t slot = order[k].second;
    return query.reads_postings[slot] && !(single_unfiltered && query.first_words[slot] == 1);
  };
  // The conversations lie far apart in memory and a visit reads little of each: what it reads
  // first is asked for a few conversations ahead, the room itself, then where its first query
  // word's documents start, then the documents.
  auto ahead = [&](const Collector& c, std::size_t k) {
    if (query.words.empty() || !query.indexed) return;
    const QueryWord& w = query.words.front();
    if (k + 8 < order.size() && reads_room(c, k + 8)) {
      const StoredRoom* room = summaries[order[k + 8].second].room;
      __builtin_prefetch(&room->words);
      __builtin_prefetch(&room->docs);
    }
    auto first_position = [&](std::size_t at, auto&& then) {
      if (at >= order.size() || !reads_room(c, at)) return;
      const std::uint32_t slot = order[at].second;
      if (w.place_starts[slot] == w.place_starts[slot + 1]) return;
      const Place& p = w.places[w.place_starts[slot]];
      if (p.single == Place::several) then(*summaries[slot].room, p.position);
    };
    first_position(k + 4, [](const StoredRoom& room, std::uint32_t p) { room.words.prefetch_start(p); });
    first_position(k + 2, [](const StoredRoom& room, std::uint32_t p) { room.words.prefetch_postings(p); });
  };
  std::atomic<std::size_t> next{0};
  auto work = [&](unsigned t) {
    std::vector<std::uint64_t> bits, more;
    Collector& c = parts[t];
    constexpr std::size_t batch = 16;
    for (std::size_t from = next.fetch_add(batch); from < order.size(); from = next.fetch_add(batch))
      for (std::size_t k = from; k < std::min(from + batch, order.size()); ++k) {
        ahead(c, k);
        visit(c, k, bits, more);
      }
    keep_first(c);
  };
  if (threads == 1) {
    // Alone, only the first rooms need their order: once the kept hits have their bound, the
    // order of the others changes nothing, so they are sorted only when it is not reached yet.
    const std::size_t head = std::min<std::size_t>(order.size(), 256);
    if (head < order.size()) std::nth_element(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(head), order.end());
    std::sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(head));
    std::vector<std::uint64_t> bits, more;
    Collector& c = parts[0];
    for (std::size_t k = 0; k < order.size(); ++k) {
      if (k == head && !c.bound) std::sort(order.begin() + static_cast<std::ptrdiff_t>(head), order.end());
      ahead(c, k);
      visit(c, k, bits, more);
    }
    keep_first(c);
  } else {
    std::sort(order.begin(), order.end());
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work, t);
    work(0);
    for (auto& th : pool) th.join();
  }
  std::vector<Hit> hits;
  for (const Collector& c : parts) {
    out.total_matches += c.counted;
    hits.insert(hits.end(), c.hits.begin(), c.hits.end());
  }
  add_results(hits);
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
