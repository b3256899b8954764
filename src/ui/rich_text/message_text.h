// The text forms a message row draws: the one-line plain text of a message, a body cut into plain
// and link spans and written as HTML, received HTML prepared for the rich-text view (sanitised,
// trimmed, Matrix links relabelled and turned into pills), and the escaping these use. Pure: no
// state, no I/O; called while rows are built.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.h"
#include "ui/rich_text/room_links.h"

namespace tovren::ui {

// One run of a message body: plain text or a link.
struct TextSegment {
  std::string text;
  bool is_link = false;
  bool operator==(const TextSegment&) const = default;
};

// The body cut at its links: "http://", "https://" and valid "matrix:" links up to the next white
// space, trailing ".,!?)]" left out of the link. The spans together are exactly the text.
std::vector<TextSegment> split_link_spans(std::string_view text);

// One line of a message for previews: reply-fallback quote lines, Matrix links and runs of white
// space removed. With a formatted body its text content is used instead of the body.
std::string plain_message_text(std::string_view body, const std::optional<std::string>& formatted_body);

// & < > " ' as entities, each line feed as <br>.
std::string escape_html_text(std::string_view text);
// & < > " as entities (attribute values and text of prepared HTML); the apostrophe stays.
std::string escape_html(std::string_view text);

// The segments as HTML, each link an anchor whose address and text are its escaped text.
std::string segments_to_html(const std::vector<TextSegment>& segments);

// A room that a room pill may name; pills refer to it by its place in the list.
struct RoomMentionTarget {
  std::string id;
  std::vector<std::string> aliases;
  std::string name;
  std::optional<std::string> space_name;
  std::optional<std::string> space_avatar_url;
  RoomKind kind = RoomKind::Text;
  bool operator==(const RoomMentionTarget&) const = default;
};

// Image sources of the pills the preparation writes; an incoming image with one is dropped.
inline constexpr std::string_view room_mention_scheme = "tovren-room-mention:";
inline constexpr std::string_view room_id_scheme = "tovren-room-id:";
inline constexpr std::string_view user_mention_scheme = "tovren-user-mention:";

// The visible text of a Matrix link: U+2005, "@" or "#", the trimmed link text (or the target's id
// when the text is empty or itself a Matrix link) without leading sigils, U+2005.
std::string mention_label(bool user, std::string_view id, std::string_view link_text);

// The pill anchor for a link to a known room (by its place among `targets`) or to an unknown room
// id; none for anything else.
std::optional<std::string> room_mention_html(std::string_view destination, const std::vector<RoomMentionTarget>& targets);
// The label of a pill for `user_id`: "@" and the member's drawn name (as every other place draws it,
// disambiguated among `members`), or the user id of someone who is not a joined or invited member.
// What the sender wrote inside the link never shows.
std::string user_pill_label(std::string_view user_id, std::span<const MemberSummary> members);
// The pill anchor for a link to a user, labelled by `user_pill_label`; none for other links.
std::optional<std::string> user_mention_html(std::string_view destination, std::span<const MemberSummary> members);

// Received HTML as the row shows it: through the allow-list sanitiser, leading and trailing blank
// space, line breaks and empty elements trimmed, Matrix links relabelled, links to known rooms,
// room ids and users (named from the room's `members`) written as pill images, images with the
// pill schemes from the sender dropped, comments left out.
std::string prepare_message_html(std::string_view formatted_body, const std::vector<RoomMentionTarget>& targets,
                                 std::span<const MemberSummary> members = {});

// The pill targets of a timeline's room links: a room's space is the first space that lists it.
std::vector<RoomMentionTarget> mention_targets(const std::vector<RoomLink>& links);

// Bodies longer than this many characters are collapsed behind "Show more", and so are formatted
// bodies longer than `collapsed_html_bytes` (their text then shows its first characters).
inline constexpr std::size_t collapsed_body_characters = 800;
inline constexpr std::size_t collapsed_html_bytes = 8192;
// A body of more lines than this is collapsed as well, cut after its first lines: 800 characters
// of one-letter lines would otherwise stand 400 lines high behind "Show more".
inline constexpr std::size_t collapsed_body_lines = 40;
// An expanded body longer than this (a formatted one by its text) is shown a part at a time, each
// part at most this many characters and lines, the user moving from part to part: the layout lays
// a row's whole text out each time the row comes into view, and a row of tens of thousands of
// lines or characters costs the window's thread seconds and stands hundreds of screens high,
// further than the list can place the rows around it.
inline constexpr std::size_t expanded_part_characters = 6000;
inline constexpr std::size_t expanded_part_lines = 200;
// A character outside the Basic Multilingual Plane (an emoji, mostly, shaped from the colour emoji
// font) costs the layout several times another, and counts so many against a part's characters.
inline constexpr std::size_t astral_layout_weight = 4;
// The text up to its `lines`-th line break (none: all of it), in characters.
std::size_t characters_within_lines(std::u32string_view text, std::size_t lines);
// Where each part of a text begins (the first at 0); a part ends at its character bound or before
// its `expanded_part_lines`-th line break, which belongs to no part.
std::vector<std::size_t> part_starts(std::u32string_view text);

// The HTML with a zero-width space after every `word_break_characters` characters of a word in
// its text: the layout breaks a long word only where it may, and looking for such a place in a
// word of tens of thousands of characters on every line costs seconds. No word of a collapsed
// body is that long.
inline constexpr std::size_t word_break_characters = collapsed_body_characters;
std::string with_break_chances(std::string_view html);
// The same for plain text.
std::string with_text_break_chances(std::string_view text);

// What the row's text element shows: the HTML of the body (`plain`: its plain text), and whether it
// is collapsed; a long expanded body shows its part `part` of `parts`.
struct MessageBody {
  bool shown = false;  // false for a deleted message and for an attachment without caption
  std::string html;
  bool collapsed = false;
  bool plain = false;
  std::size_t part = 0;
  std::size_t parts = 1;
  bool operator==(const MessageBody&) const = default;
};

// The trimmed body (or a long formatted body's text) cut to 800 characters or 40 lines and "…"
// unless expanded; otherwise the prepared formatted body, or the body's link spans as HTML; a body
// longer than a part its part `part` (the last when there are fewer) of its text, as plain text
// when it holds no link.
MessageBody message_body(const ChatMessage& message, bool expanded, const std::vector<RoomMentionTarget>& targets,
                         std::span<const MemberSummary> members = {}, std::size_t part = 0);
// "Part 2 of 50".
std::string body_part_label(std::size_t part, std::size_t parts);

// Prepared HTML in the form Qt's rich text draws: pill images become mint labels on dark green
// (the own user's in the highlight colours; a known room's with its space and the icon of its
// kind, from `targets`), links take the link colour.
std::string rich_text_html(std::string_view prepared_html, const std::optional<std::string>& own_user_id,
                           const std::vector<RoomMentionTarget>& targets = {});

// The colour of a body, first match wins: a send that failed, a message still sending, an
// encrypted event this device could not read, any other message.
enum class BodyTone { Normal, SendFailed, Pending, Undecryptable };
BodyTone message_body_tone(bool send_failed, bool pending, std::string_view event_type);
// "#RRGGBB" of the tone, with the high-contrast replacement when `high_contrast` is on.
std::string body_tone_colour(BodyTone tone, bool high_contrast);

// The body as a row and a reply preview show it: for a reply, without the quote of the replied-to
// message that some senders put before the answer (the leading lines that begin with ">", and the
// empty line after them); the body as it arrived when nothing else would remain.
std::string_view shown_body(const ChatMessage& message);

// The reply preview of a message whose replied-to message is not loaded.
inline constexpr const char* reply_unknown_sender = "Unknown message";
inline constexpr const char* reply_not_loaded = "Original message is not loaded";
// The first line of a replied-to body: up to the first line feed, a carriage return before it dropped.
std::string reply_preview_line(std::string_view body);

// The text of the body as the row shows it, as plain text (no markup, pills by their labels, blocks
// apart), its first 800 characters; empty when the row shows no text.
std::string message_spoken_text(const ChatMessage& message, const std::vector<RoomMentionTarget>& targets,
                                std::span<const MemberSummary> members = {});

// What a screen reader says for a row, as the user reads it: "name, time. text" (the text as the
// row shows it; without a text, "name, time"), then the attachment kind and file name, and whether
// it was edited, is sending or was deleted.
std::string message_accessible_label(const std::string& display_name, const std::string& time_text, const ChatMessage& message,
                                     const std::vector<RoomMentionTarget>& targets = {},
                                     std::span<const MemberSummary> members = {});
inline constexpr const char* message_accessible_description = "Shift+F10 opens message actions";

}  // namespace tovren::ui
