/*
 * Finds the "@name" that ends at the caret, keeps a picker of matching members for it in the root
 * state, and swaps it for a Markdown link on completion. Offsets are bytes of UTF-8 text. A new
 * query shows local matches and starts a background search, whose answer replaces them only if the
 * picker's generation is still the one it was started with. Completing reads the query from the
 * text again before inserting, and composer_mention_spans recognises the finished links so that an
 * "@" inside one opens no picker.
 */
#include "ui/composer/completion_mentions.h"

#include <QChar>
#include <QString>

#include <algorithm>
#include <utility>

#include "ui/session_port/matrix_link.h"
#include "ui/app/root_update.h"
#include "ui/session_port/member_search.h"

namespace tovren::ui::composer {
namespace {

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The code point starting at `pos` and its length in bytes (a broken sequence counts as one byte).
std::pair<char32_t, std::size_t> code_point_at(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
  // A stray or cut-off sequence yields its lead byte with length 1, so a loop that adds the length
  // moves on through broken text.
  if (length == 1 || pos + length > text.size()) return {lead, 1};
  // The mask drops the length bits of the lead byte. For "é" (C3 A9), C3 & 1F gives 3, and the
  // next byte makes it (3 << 6) | 29 = E9 in hex.
  char32_t cp = lead & (0x7F >> length);
  for (std::size_t i = pos + 1; i < pos + length; ++i) {
    if (!is_continuation(text[i])) return {lead, 1};
    cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  }
  return {cp, length};
}

// The code point ending just before `pos`.
char32_t code_point_before(std::string_view text, std::size_t pos) {
  // Needs pos above 0; the caller checks that the "@" is not the first byte.
  std::size_t start = pos - 1;
  while (start > 0 && is_continuation(text[start])) --start;
  return code_point_at(text, start).first;
}

bool is_white_space(char32_t cp) { return QChar::isSpace(cp) || cp == 0x1680 || cp == 0x180E; }

std::string lowered(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower().toStdString();
}

// Where the "@" of a query stands inside an earlier completion's link: not a query of its own.
bool inside_mention_span(std::string_view text, std::size_t at) {
  for (const MentionSpan& span : composer_mention_spans(text))
    if (at >= span.start && at < span.end) return true;
  return false;
}

}  // namespace

std::optional<MentionQuery> mention_query_at_cursor(std::string_view text, std::size_t cursor) {
  // A caret past the end or in the middle of a multi-byte character cannot end a query; a caret
  // exactly at the end can, and no byte is read there.
  if (cursor > text.size() || (cursor < text.size() && is_continuation(text[cursor]))) return std::nullopt;
  const std::string_view before = text.substr(0, cursor);
  const std::size_t at = before.rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  if (at > 0) {
    const char32_t previous = code_point_before(text, at);
    // This keeps addresses out: in "bob@ex" the "b" before the "@" ends the attempt, while "(@al"
    // goes on.
    if (!is_white_space(previous) && previous != U'(' && previous != U'[') return std::nullopt;
  }
  // Inside a fenced block: an odd number of fence markers before the caret.
  std::size_t fences = 0;
  // Stepping by 3 keeps markers from overlapping, so six backticks in a row count as two.
  for (std::size_t pos = before.find("```"); pos != std::string_view::npos; pos = before.find("```", pos + 3)) ++fences;
  if (fences % 2 == 1) return std::nullopt;
  // Inside inline code: an odd number of backticks on the caret's line.
  const std::size_t line_start = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
  if (std::ranges::count(before.substr(line_start), '`') % 2 == 1) return std::nullopt;
  for (std::size_t pos = at + 1; pos < cursor;) {
    const auto [cp, length] = code_point_at(text, pos);
    if (is_white_space(cp) || cp == U'(' || cp == U')' || cp == U'[' || cp == U']' || cp == U'`') return std::nullopt;
    pos += length;
  }
  // For "hi @al" with the caret at 6, the "@" is at 3 and the query is the 2 bytes from 4, "al".
  return MentionQuery{std::string(text.substr(at + 1, cursor - at - 1)), at, cursor};
}

std::vector<MentionSpan> composer_mention_spans(std::string_view text) {
  std::vector<MentionSpan> spans;
  const std::string marker = "](" + std::string(links::permalink_base);
  std::size_t search_from = 0;
  while (true) {
    const std::size_t middle = text.find(marker, search_from);
    if (middle == std::string_view::npos) break;
    // The first ")" ends the link. user_permalink percent-encodes parentheses, so an id cannot
    // close its own link early.
    const std::size_t close = text.find(')', middle + marker.size());
    if (close == std::string_view::npos) break;
    // The opening bracket: the nearest unescaped "[" before the middle whose text has no unescaped "]".
    std::optional<std::size_t> open;
    // The walk back stops at search_from, so a bracket inside an earlier link is not taken and the
    // spans come out in order without overlapping.
    for (std::size_t i = middle; i-- > search_from;) {
      const bool escaped = i > 0 && text[i - 1] == '\\';
      if (text[i] == ']' && !escaped) break;
      if (text[i] == '[' && !escaped) {
        open = i;
        break;
      }
    }
    const std::string_view destination = text.substr(middle + 2, close - middle - 2);
    const auto target = links::parse_matrix_link(destination);
    // A permalink to something other than a user gives no span, but the scan still moves past it.
    if (open && target && target->kind == links::MatrixLinkTarget::Kind::User) spans.push_back({*open, close + 1});
    search_from = close + 1;
  }
  return spans;
}

std::vector<MemberSummary> local_mention_candidates(const RoomSummary& room, std::string_view query) {
  const std::string needle = lowered(query);
  std::vector<MemberSummary> found;
  for (const MemberSummary& member : room.members) {
    if (found.size() == mention_candidate_limit) break;
    if (lowered(member.name).find(needle) != std::string::npos || lowered(member.user_id).find(needle) != std::string::npos)
      found.push_back(member);
  }
  return found;
}

// Works byte by byte, so a non-ASCII character becomes several escapes; "@al:ex.org" is appended
// as "%40al%3Aex.org".
std::string user_permalink(std::string_view user_id) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out(links::permalink_base);
  for (char c : user_id) {
    const auto b = static_cast<unsigned char>(c);
    const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
                            b == '.' || b == '_' || b == '~';
    if (unreserved) {
      out += c;
    } else {
      out += '%';
      out += hex[b >> 4];
      out += hex[b & 0xF];
    }
  }
  return out;
}

std::string mention_markdown_link(const MemberSummary& member) {
  const bool unnamed = QString::fromStdString(member.name).trimmed().isEmpty();
  const std::string& name = unnamed ? member.user_id : member.name;
  std::string escaped;
  for (char c : name) {
    // An unescaped bracket in the name would end the label early, and composer_mention_spans
    // relies on these backslashes to find the opening "[".
    if (c == '\\' || c == '[' || c == ']') escaped += '\\';
    escaped += (c == '\n' || c == '\r') ? ' ' : c;
  }
  return "[" + escaped + "](" + user_permalink(member.user_id) + ") ";
}

void close_mention_picker(MentionPickerState& picker) {
  picker.candidates.clear();
  picker.query.reset();
  picker.room_id.reset();
  picker.error.reset();
  picker.selected = 0;
  picker.searching = false;
  // Never back to 0: a late answer of an earlier search could then match a new search's number.
  ++picker.generation;
  // Searches under way hold a pointer to this atomic, so the raised number reaches them too.
  picker.latest->store(picker.generation);
}

void search_mention_candidates(RootUpdate& u, const std::string& text, std::size_t cursor) {
  MentionPickerState& picker = u.state.composer_completion;
  std::optional<MentionQuery> query = mention_query_at_cursor(text, cursor);
  // A member without a name is labelled by the user id, so a caret within "[@al:ex.org](...)"
  // would otherwise look like a new query.
  if (query && inside_mention_span(text, query->at)) query.reset();
  if (!query && !picker.query) return;
  // Returning here keeps the highlighted row and the list, which the steps below reset.
  if (query && picker.query && *query == *picker.query) return;
  if (!query) {
    close_mention_picker(picker);
    return;
  }
  // Raised before the checks for a room and a session, so an earlier answer is dropped even when
  // no new search starts.
  ++picker.generation;
  picker.latest->store(picker.generation);
  picker.query = std::move(query);
  picker.selected = 0;
  picker.error.reset();
  picker.candidates.clear();
  picker.searching = false;
  const RoomSummary* room = u.state.selected_room();
  picker.room_id = room ? std::optional<std::string>(room->id) : std::nullopt;
  if (!room || !u.state.session) return;
  picker.candidates = local_mention_candidates(*room, picker.query->query);
  picker.searching = true;
  // The answer comes after the bracket closed: it goes to the picker of the composer that asked.
  const bool in_thread = u.state.timeline.thread_pane.action_marker.has_value();
  // The search gets copies of the session, room id and query, because the state may change while
  // it runs. It sees the latest generation through a const pointer, which it can read but not
  // raise.
  u.start(
      "mention search",
      [session = u.state.session, room_id = room->id, q = picker.query->query, generation = picker.generation,
       latest = std::shared_ptr<const std::atomic<std::uint64_t>>(picker.latest)] {
        return port::search_mention_members(session, room_id, q, generation, latest);
      },
      [in_thread](RootUpdate& update, Result<std::vector<MemberSummary>> found, std::uint64_t generation) {
        RootState& state = update.state;
        // The two pickers trade places when the marker is set or cleared. If it differs from the
        // time of asking, the asking picker is now thread_composer_completion; if it is the same,
        // it is still composer_completion.
        const bool swapped = state.timeline.thread_pane.action_marker.has_value();
        apply_mention_search_result(in_thread != swapped ? state.thread_composer_completion : state.composer_completion,
                                    std::move(found), generation);
      });
}

void restart_mention_search(RootUpdate& u, const std::string& text, std::size_t cursor) {
  // Closing clears the stored query; otherwise the search would see an unchanged query and return
  // at once.
  close_mention_picker(u.state.composer_completion);
  search_mention_candidates(u, text, cursor);
}

void apply_mention_search_result(MentionPickerState& picker, Result<std::vector<MemberSummary>> found,
                                 std::uint64_t generation) {
  if (generation != picker.generation || !picker.query) return;
  picker.searching = false;
  if (!found) {
    // The local matches stay in the list beside the error and can still be chosen.
    picker.error = std::string(mention_search_failed_prefix) + found.error().full_text();
    return;
  }
  picker.candidates = std::move(*found);
  if (picker.candidates.size() > mention_candidate_limit) picker.candidates.resize(mention_candidate_limit);
  // The new list may be shorter or ordered differently, so the old row no longer means the same
  // member.
  picker.selected = 0;
}

bool move_mention_selection(RootUpdate& u, int delta) {
  MentionPickerState& picker = u.state.composer_completion;
  if (!picker.query) return false;
  const auto n = static_cast<long>(picker.candidates.size());
  // An empty list still uses up the key, and leaving here avoids a remainder by zero.
  if (n == 0) return true;
  // The remainder of a negative number is negative in C++, hence the added n: from row 0 of 3, Up
  // gives -1, then 2, the last row.
  picker.selected = static_cast<std::size_t>(((static_cast<long>(picker.selected) + delta) % n + n) % n);
  return true;
}

bool dismiss_mention_picker(RootUpdate& u) {
  // Only the popup the shown room draws takes the key.
  const MentionPickerState& picker = u.state.composer_completion;
  if (!picker.query || picker.room_id != u.state.selected_room_id) return false;
  close_mention_picker(u.state.composer_completion);
  return true;
}

MentionCompletion complete_mention(RootUpdate& u, std::optional<std::size_t> row, const std::string& text,
                                   std::size_t cursor) {
  MentionPickerState& picker = u.state.composer_completion;
  if (!picker.query) return {};
  const std::size_t index = row.value_or(picker.selected);
  // A row beyond the list uses up the key as well, and the popup stays open.
  if (index >= picker.candidates.size()) return {true, std::nullopt};
  std::optional<MentionQuery> now = mention_query_at_cursor(text, cursor);
  if (!now || *now != *picker.query) {
    close_mention_picker(picker);
    return {};
  }
  // Built before the picker closes, because closing empties the candidates.
  const std::string link = mention_markdown_link(picker.candidates[index]);
  close_mention_picker(picker);
  MentionInsertion done;
  // Only the bytes from the "@" to the caret are replaced. In "hi @al you" with the caret at 6,
  // "hi " and " you" stay, and the caret lands at 3 plus the link's length.
  done.text = text.substr(0, now->at) + link + text.substr(now->cursor);
  done.caret = now->at + link.size();
  return {true, std::move(done)};
}

}  // namespace tovren::ui::composer
