/*
 * Collects the rooms the quick switcher can open and ranks them against the typed text.
 * `build_quick_switch_candidates` gathers known rooms first and then previews from the space
 * hierarchies, storing lower-cased keys with each. `filter_quick_switch` splits the text into
 * words, ranks each candidate and copies out the best ones. Query and keys are lowered by the same
 * function, which is what makes plain substring search ignore case.
 */
#include "ui/quick_switch/quick_switch_candidates.h"

#include <QString>

#include <algorithm>
#include <numeric>
#include <set>
#include <tuple>
#include <unordered_map>

#include "ui/app/room_rules.h"
#include "ui/app/root_state.h"

namespace tovren::ui {

namespace {

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The label and target of a room of the room list.
std::pair<std::string, QuickSwitchTarget> label_and_target(const ScopeIndex& index, const RoomSummary& room) {
  using Kind = QuickSwitchTarget::Kind;
  switch (room.kind) {
    case RoomKind::Space: return {"Space", {Kind::Space, {}, room.id, false}};
    case RoomKind::Direct: return {"Direct message", {Kind::Room, room.id, {}, false}};
    case RoomKind::Invite:
      return {room.invite_is_direct ? "Direct-chat invitation" : "Invitation", {Kind::Invitations, {}, {}, room.invite_is_direct}};
    case RoomKind::Text:
    case RoomKind::Voice: break;
  }
  // For text and voice rooms the index's effective kind picks the label, not `room.kind`.
  return {index.effective_kind(room) == RoomKind::Voice ? "Voice channel" : "Channel", {Kind::Room, room.id, {}, false}};
}

}  // namespace

std::string quick_switch_lower(std::string_view text) {
  // Plain ASCII avoids the round trip through UTF-16; other text needs Qt, so that "Ärger" becomes
  // "ärger".
  if (is_ascii(text)) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower().toStdString();
}

QuickSwitchCandidate make_quick_switch_candidate(std::string room_id, std::string title, std::string subtitle,
                                                 std::string search_text, QuickSwitchTarget target,
                                                 std::uint64_t latest_activity) {
  QuickSwitchCandidate c;
  c.room_id = std::move(room_id);
  c.title = std::move(title);
  c.subtitle = std::move(subtitle);
  c.search_text = std::move(search_text);
  c.target = std::move(target);
  c.latest_activity = latest_activity;
  // The keys are made once here, so filtering doesn't lower every text again. They read the
  // members, because the parameters have been moved from.
  c.title_key = quick_switch_lower(c.title);
  c.search_key = quick_switch_lower(c.search_text);
  return c;
}

std::vector<QuickSwitchCandidate> build_quick_switch_candidates(const RootState& root) {
  const ScopeIndex index(root);
  // The first space of the list that holds each room.
  std::unordered_map<std::string, const RoomSummary*> parent_of;
  // `emplace` keeps the first entry, so a room listed in two spaces is labelled with the earlier
  // one. The pointers refer into `root.rooms`.
  for (const RoomSummary& space : root.rooms)
    if (space.kind == RoomKind::Space)
      for (const std::string& child : space.children) parent_of.emplace(child, &space);

  std::set<std::string> seen;
  std::vector<QuickSwitchCandidate> out;
  out.reserve(root.rooms.size());
  for (const RoomSummary& room : root.rooms) {
    // A room id that comes up again is skipped, so the first entry wins.
    if (!seen.insert(room.id).second) continue;
    std::string title = room_display_name(root, room);
    auto [label, target] = label_and_target(index, room);
    std::string subtitle = label;
    if (auto parent = parent_of.find(room.id); parent != parent_of.end() && !parent->second->name.empty())
      subtitle += " · " + parent->second->name;
    // The fields are joined with line breaks. Query words contain no whitespace, so a word can't
    // match across the end of one field and the start of the next.
    std::string search = title + "\n" + room.id + "\n" + room.canonical_alias.value_or("") + "\n";
    for (std::size_t i = 0; i < room.addresses.size(); ++i) search += (i ? "\n" : "") + room.addresses[i];
    // People are searchable only for direct chats and direct invitations; a channel isn't found by
    // its members' names.
    if (room.kind == RoomKind::Direct || (room.kind == RoomKind::Invite && room.invite_is_direct)) {
      for (const MemberSummary& m : room.members) search += "\n" + m.name + "\n" + m.user_id;
      if (room.invite_sender) search += "\n" + *room.invite_sender;
    }
    // With the subtitle included, typing a channel's name and its space's name together finds it.
    search += "\n" + subtitle;
    out.push_back(make_quick_switch_candidate(room.id, std::move(title), std::move(subtitle), std::move(search),
                                              std::move(target), room.latest_activity));
  }
  // The hierarchies' channels the user has not joined (the map keeps spaces in id order).
  for (const auto& [space_id, entries] : root.space_hierarchies) {
    const RoomSummary* space = root.room_by_id(space_id);
    const std::string space_name = space ? space->name : "Space";
    for (const SpaceRoomSummary& entry : entries) {
      if (entry.kind != RoomKind::Text && entry.kind != RoomKind::Voice) continue;
      // `seen` still holds the rooms added above, so a room already in the list doesn't appear
      // again as a preview, and a channel in several hierarchies is offered once.
      if (!seen.insert(entry.room_id).second) continue;
      std::string subtitle = std::string(entry.kind == RoomKind::Voice ? "Voice channel" : "Channel") + " · " + space_name + " · Preview";
      std::string search = entry.name + "\n" + entry.room_id + "\n" + subtitle;
      // An activity of 0 puts previews behind rooms with any recorded activity at the same rank.
      out.push_back(make_quick_switch_candidate(entry.room_id, entry.name, std::move(subtitle), std::move(search),
                                                {QuickSwitchTarget::Kind::Preview, entry.room_id, space_id, false}, 0));
    }
  }
  return out;
}

QuickSwitchQuery normalise_quick_switch_query(std::string_view text) {
  QuickSwitchQuery q;
  const QString query = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  qsizetype start = -1;
  // Ends the word that began at `start`, if there is one, so runs of spaces add no empty words.
  auto take = [&](qsizetype end) {
    if (start >= 0) q.words.push_back(quick_switch_lower(query.mid(start, end - start).toStdString()));
    start = -1;
  };
  for (qsizetype i = 0; i < query.size(); ++i) {
    if (query.at(i).isSpace()) take(i);
    else if (start < 0) start = i;
  }
  // The last word has no space after it and is closed here.
  take(query.size());
  // "  Dev   Chat " gives the words "dev" and "chat" and the joined text "dev chat".
  for (std::size_t i = 0; i < q.words.size(); ++i) q.joined += (i ? " " : "") + q.words[i];
  return q;
}

std::optional<int> quick_switch_match_rank(const QuickSwitchQuery& query, const QuickSwitchCandidate& candidate) {
  // An empty query matches everything at the same rank, which leaves the order to recent activity.
  if (query.words.empty()) return 0;
  for (const std::string& word : query.words)
    if (candidate.search_key.find(word) == std::string::npos) return std::nullopt;
  // Every word was found somewhere, and the title now decides the rank. For "dev chat", the title
  // "dev chat" gives 0, "dev chat room" 1, "old dev chat" 2 and "chat dev" 3.
  const std::string& title = candidate.title_key;
  if (title == query.joined) return 0;
  if (title.starts_with(query.joined)) return 1;
  if (title.find(query.joined) != std::string::npos) return 2;
  return 3;
}

QuickSwitchMatches filter_quick_switch(const std::vector<QuickSwitchCandidate>& candidates, std::string_view text) {
  const QuickSwitchQuery query = normalise_quick_switch_query(text);
  struct Match {
    int rank;
    std::size_t at;
  };
  std::vector<Match> matches;
  matches.reserve(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i)
    if (auto rank = quick_switch_match_rank(query, candidates[i])) matches.push_back({*rank, i});
  // Lower rank first, then the most recent activity, then title and id. The index settles full
  // ties, since `std::partial_sort` doesn't keep equal elements in their old order.
  auto before = [&](const Match& a, const Match& b) {
    const QuickSwitchCandidate& x = candidates[a.at];
    const QuickSwitchCandidate& y = candidates[b.at];
    if (a.rank != b.rank) return a.rank < b.rank;
    if (x.latest_activity != y.latest_activity) return x.latest_activity > y.latest_activity;
    return std::tie(x.title_key, x.room_id, a.at) < std::tie(y.title_key, y.room_id, b.at);
  };
  // Only the rows that will be listed are put in order; the rest stay unsorted behind them.
  const std::size_t listed = std::min(matches.size(), quick_switch_list_limit);
  std::partial_sort(matches.begin(), matches.begin() + static_cast<std::ptrdiff_t>(listed), matches.end(), before);
  QuickSwitchMatches out;
  // Counted before the cut, so the footer can tell how many matches are not shown.
  out.total = matches.size();
  out.results.reserve(listed);
  // Results are copies, so they don't refer back to the candidate list.
  for (std::size_t i = 0; i < listed; ++i) out.results.push_back(candidates[matches[i].at]);
  return out;
}

}  // namespace tovren::ui
