/*
 * Turns a message's reactions into the chips its row draws, with tooltips, pictures and bold
 * names. described_reaction_chips builds one chip per key, then gathers that key's sender names
 * and words the tooltip from them. The byte length of the names part travels with the chip, so
 * that reaction_tooltip_markup can split the text again without parsing it. Pictures are added to
 * finished chips in a separate step, which can run before any picture is loaded.
 */
#include "ui/timeline/reactions_chips.h"

#include <algorithm>
#include <string>
#include <set>

#include "base/short_texts.h"
#include "records/display_names.h"
#include "ui/emoji/emoji_database.h"
#include "ui/labels/member_names.h"
#include "ui/media_cache/cached_images.h"

namespace tovren::ui {
namespace {

// Names beyond this are summed up: 25 senders give 20 names and "5 others".
constexpr std::size_t kNamedSenders = 20;
// A key is any text another user chose; past this many characters the chip draws it cut.
constexpr std::size_t kShownKeyCharacters = 16;

// Empty text counts as blank too, since all_of holds for an empty range.
bool blank(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}
}  // namespace

// The result points into `members` and lasts no longer than that storage. A blank entry is passed
// over, and the search goes on.
const std::string* member_name_of(const std::string& user_id, std::span<const MemberSummary> members) {
  for (const auto& member : members)
    if (member.user_id == user_id && !blank(member.name)) return &member.name;
  return nullptr;
}

namespace {

std::string sender_name(const std::string& user_id, std::span<const MemberSummary> members,
                        std::span<const ChatMessage> timeline) {
  if (const std::string* name = member_name_of(user_id, members)) return *name;
  for (const auto& message : timeline)
    if (message.sender == user_id && message.sender_display_name) return *message.sender_display_name;
  return user_id;
}

// Three names give "A, B, and C"; an empty list still gives a subject for the tooltip's sentence.
std::string join_names(std::span<const std::string> names) {
  if (names.empty()) return "Unknown users";
  if (names.size() == 1) return names[0];
  if (names.size() == 2) return names[0] + " and " + names[1];
  std::string joined;
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    if (i > 0) joined += ", ";
    joined += names[i];
  }
  return joined + ", and " + names.back();
}

}  // namespace

std::vector<ReactionChip> build_reaction_chips(const ChatMessage& message, const std::optional<std::string>& own_user) {
  std::vector<ReactionChip> chips;
  if (message.redacted) return chips;
  for (const auto& reaction : message.reactions) {
    const bool mine = own_user && std::ranges::find(reaction.senders, *own_user) != reaction.senders.end();
    // The same key can come in several entries, so each is added to the chip already made: entries
    // with 2 and 1 events give one chip counting 3. Events are counted here, not senders.
    auto chip = std::ranges::find(chips, reaction.key, &ReactionChip::key);
    if (chip == chips.end()) {
      chips.push_back(ReactionChip{reaction.key, reaction.event_ids.size(), mine});
    } else {
      chip->count += reaction.event_ids.size();
      // Once one entry is the user's own, a later entry by others must not clear the mark.
      chip->mine = chip->mine || mine;
    }
  }
  return chips;
}

std::vector<std::string> reaction_sender_names(const ChatMessage& message, std::string_view key,
                                               std::span<const MemberSummary> members,
                                               std::span<const ChatMessage> timeline) {
  std::vector<std::string> names;
  // The views point at the sender strings inside `message`, which outlive this set. It spans all
  // entries of the key, so a sender found in two of them is named once.
  std::set<std::string_view> seen;
  const std::shared_ptr<const RoomNames> drawn = room_names_of(members);
  for (const auto& reaction : message.reactions) {
    if (reaction.key != key) continue;
    for (const auto& sender : reaction.senders)
      if (seen.insert(sender).second) names.push_back(drawn->drawn(sender, sender_name(sender, members, timeline)));
  }
  return names;
}

ReactionTooltip reaction_tooltip(std::span<const std::string> names, std::string_view key) {
  std::vector<std::string> shown(names.begin(), names.begin() + std::min(names.size(), kNamedSenders));
  // The remainder joins the list as if it were one more name, so join_names puts "and" before it
  // and it falls within the bold part.
  if (names.size() > kNamedSenders) shown.push_back(std::to_string(names.size() - kNamedSenders) + " others");
  const std::string joined = join_names(shown);
  std::string label;
  const auto* entry = find_emoji(key);
  // The shortcode is tried first, then a picture reference gets a fixed label, so its raw address
  // is not shown; other keys appear as text, cut short.
  if (auto code = entry ? first_shortcode(*entry) : std::nullopt) label = ":" + std::string(*code) + ":";
  else if (key.starts_with("mxc://")) label = "Custom emoji";
  else label = shown_reaction_key(key);
  return {joined + " reacted with " + label, joined.size()};
}

std::string shown_reaction_key(std::string_view key) {
  // Directional controls go first, so they take up none of the characters the cut allows.
  return cut_to_characters(without_directional_controls(key), kShownKeyCharacters);
}

std::vector<ReactionChip> described_reaction_chips(const ChatMessage& message, const std::optional<std::string>& own_user,
                                                   std::span<const MemberSummary> members,
                                                   std::span<const ChatMessage> timeline) {
  auto chips = build_reaction_chips(message, own_user);
  for (auto& chip : chips) {
    // Looked up by the full key, not the cut one, as two long keys may look alike once cut.
    auto tooltip = reaction_tooltip(reaction_sender_names(message, chip.key, members, timeline), chip.key);
    chip.tooltip = std::move(tooltip.text);
    chip.tooltip_names = tooltip.names_length;
  }
  return chips;
}

void attach_reaction_pictures(std::vector<ReactionChip>& chips, std::string_view homeserver, const LoadedImages* loaded) {
  for (auto& chip : chips) {
    // Marks the chip as a picture even while nothing is loaded; the image itself is filled in only
    // when the loaded pictures hold this key.
    chip.picture = chip.key.starts_with("mxc://") && media_cache::media_download_url(homeserver, chip.key).has_value();
    if (!chip.picture || !loaded) continue;
    if (auto found = loaded->find(chip.key); found != loaded->end()) chip.image = found->second;
  }
}

std::string reaction_tooltip_markup(const ReactionChip& chip) {
  const std::string_view text = chip.tooltip;
  // Clamped because substr throws when its start lies past the end of the text.
  const std::size_t names = std::min(chip.tooltip_names, text.size());
  std::string out = "<b>";
  // Each part is escaped after the split: names_length counts bytes of the plain text, and
  // escaping first could lengthen the names and move the boundary.
  append_html_escaped(out, text.substr(0, names));
  out += "</b>";
  append_html_escaped(out, text.substr(names));
  return out;
}

}  // namespace tovren::ui
