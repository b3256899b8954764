// The text forms of a message row: the one-line plain text, link spans and their HTML, escaping,
// GIF addresses, and received HTML prepared for drawing (sanitised, trimmed, mention pills).
#include <gtest/gtest.h>

#include <QByteArray>

#include <QString>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/short_texts.h"
#include "link_preview/preview_generation.h"
#include "ui/app/root_update.h"
#include "ui/links/link_handlers.h"
#include "ui/rich_text/message_text.h"
#include "ui/timeline/message_text_handlers.h"

namespace tovren::ui::message_text_test {
namespace {

// Membership defaults to Joined, so a test spells it out only where an invited or banned user
// changes the result.
MemberSummary member(std::string user_id, std::string name, MemberMembership membership = MemberMembership::Joined) {
  MemberSummary m;
  m.user_id = std::move(user_id);
  m.name = std::move(name);
  m.membership = membership;
  return m;
}

// The plain body is first cleared of quoted lines and Matrix links, then every run of white space
// becomes one space and the ends are trimmed. "> <@bob:example.org> hi there\n> second\n\nmy
// answer" loses two quoted lines and leaves "my answer".
TEST(MessageText, PlainTextOfABody) {
  struct Case {
    const char* body;
    std::optional<std::string> formatted;
    const char* plain;
  };
  const Case cases[] = {
      {"> <@bob:example.org> hi there\n> second\n\nmy answer", std::nullopt, "my answer"},
      {"  > quoted\n>also\n   >> more", std::nullopt, ""},
      {"see https://matrix.to/#/!room:example.org/$ev, and https://example.org/page.", std::nullopt,
       "see and https://example.org/page."},
      {"Https://WWW.Matrix.To/#/@a:b.org) gone", std::nullopt, "gone"},
      {"open matrix:r/lobby:example.org! Matrix rocks", std::nullopt, "open Matrix rocks"},
      {"a\tb\r\nc    d\n\n\ne", std::nullopt, "a b c d e"},
      {"\u00a0 spaced\u3000out \u2028", std::nullopt, "spaced out"},
      {"", std::nullopt, ""},
      // The formatted body's text wins; the reply fallback and links into Matrix are left out.
      {"> fallback\n\nignored", std::string("<mx-reply><blockquote>quoted</blockquote></mx-reply><p>Hello <b>there</b></p><p>again</p>"),
       "Hello there again"},
      {"x", std::string("see <a href=\"https://matrix.to/#/@a:b.org\">https://matrix.to/#/@a:b.org</a><br>next"), "see next"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plain_message_text(c.body, c.formatted), c.plain) << c.body;
  }
}

// The three escapers differ in quotes and line breaks, so they can't be swapped. escape_html_text
// escapes both kinds of quote and turns \n into a break, html_escaped with line_breaks leaves
// quotes alone, and escape_html escapes the double quote but keeps \n and the apostrophe.
TEST(MessageText, Escaping) {
  struct Case {
    const char* text;
    const char* text_html;    // escape_html_text
    const char* with_breaks;  // html_escaped with line breaks
    const char* attribute;    // escape_html
  };
  // A break replaces the \n alone, so the \r of "one\r\ntwo" stays before it. "&lt;" comes out as
  // "&amp;lt;": the escapers don't recognise text that is already escaped, so each text may pass
  // through just one of them, once.
  const Case cases[] = {
      {"", "", "", ""},
      {"a<b & c>d", "a&lt;b &amp; c&gt;d", "a&lt;b &amp; c&gt;d", "a&lt;b &amp; c&gt;d"},
      {"\"it's\"", "&quot;it&#39;s&quot;", "\"it's\"", "&quot;it's&quot;"},
      {"one\r\ntwo", "one\r<br>two", "one\r<br>two", "one\r\ntwo"},
      {"&lt;", "&amp;lt;", "&amp;lt;", "&amp;lt;"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escape_html_text(c.text), c.text_html) << c.text;
    EXPECT_EQ(html_escaped(c.text, {.line_breaks = true}), c.with_breaks) << c.text;
    EXPECT_EQ(escape_html(c.text), c.attribute) << c.text;
  }
}

TEST(MessageText, LinkSpans) {
  using S = std::vector<TextSegment>;
  struct Case {
    const char* text;
    S spans;
  };
  const Case cases[] = {
      {"", {}},
      {"no links here", {{"no links here", false}}},
      {"https://a.org/x starts", {{"https://a.org/x", true}, {" starts", false}}},
      {"see https://a.org/x?!", {{"see ", false}, {"https://a.org/x", true}, {"?!", false}}},
      {"(https://a.org/x)].", {{"(", false}, {"https://a.org/x", true}, {")].", false}}},
      {"https://a.org/x;y=1 z", {{"https://a.org/x;y=1", true}, {" z", false}}},
      {"https://a.org/x\u00a0y", {{"https://a.org/x", true}, {"\u00a0y", false}}},
      {"https://a.org/x\u3000y", {{"https://a.org/x", true}, {"\u3000y", false}}},
      {"xhttp://a.org", {{"x", false}, {"http://a.org", true}}},
      {"HTTPS://a.org", {{"HTTPS://a.org", false}}},
      {"join matrix:r/lobby:example.org now", {{"join ", false}, {"matrix:r/lobby:example.org", true}, {" now", false}}},
      {"matrix:nonsense", {{"matrix:nonsense", false}}},
      {"matrix: x", {{"matrix:", false}, {" x", false}}},
      {"https://a.org https://b.org", {{"https://a.org", true}, {" ", false}, {"https://b.org", true}}},
      {"héllo https://ä.org/ü ünd", {{"héllo ", false}, {"https://ä.org/ü", true}, {" ünd", false}}},
  };
  for (const Case& c : cases) {
    const S spans = split_link_spans(c.text);
    EXPECT_EQ(spans, c.spans) << c.text;
    // The spans put together must give the input back byte for byte. That holds whatever the
    // expected spans say, and it would show a character lost or doubled at a cut.
    std::string joined;
    for (const TextSegment& s : spans) joined += s.text;
    EXPECT_EQ(joined, c.text);
  }
}

TEST(MessageText, SegmentsAsHtml) {
  EXPECT_EQ(segments_to_html({}), "");
  // A link's address is escaped twice over in the output, once in href and once as the visible
  // text, so its & becomes &amp; in both places. Plain segments follow escape_html_text, which is
  // why the apostrophe ends as &#39;.
  EXPECT_EQ(segments_to_html({{"a <b>\n", false}, {"https://a.org/?x=1&y=2", true}, {"'", false}}),
            "a &lt;b&gt;<br><a href=\"https://a.org/?x=1&amp;y=2\">https://a.org/?x=1&amp;y=2</a>&#39;");
}

TEST(MessageText, GifAddresses) {
  struct Case {
    const char* text;
    bool gif;
  };
  // The decision looks at the end of the address's path, in either letter case. A query or
  // fragment after it is ignored, so "cat.GIF?size=2" counts and "cat?f=.gif" doesn't. The dot is
  // required, and a bare "cat.gif" without a scheme is no address at all.
  const Case cases[] = {
      {"https://a.org/cat.GIF?size=2", true},
      {"https://a.org/cat.gif#top", true},
      {"https://a.org/catgif", false},
      {"cat.gif", false},
      {"https://a.org/cat?f=.gif", false},
      {"https://a.org/.gif", true},
      {"not a url at all", false},
  };
  for (const Case& c : cases) EXPECT_EQ(link_preview::is_gif_link(c.text), c.gif) << c.text;
}

// Pill images carry their label inside the src address, so it is written in the URL-safe Base64
// alphabet without trailing "=". The length is passed on because a string_view need not end in a
// null character.
std::string b64(std::string_view label) {
  return QByteArray(label.data(), static_cast<qsizetype>(label.size()))
      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
      .toStdString();
}

// The four-per-em space drawn on both sides of a mention that stays a text link rather than a pill
// image.
const std::string gap = "\u2005";

// The order of this list is part of the expected HTML: a room pill names its room by position, so
// general is "tovren-room-mention:0" and the Team space is 1. A room added anywhere but at the end
// shifts those numbers.
std::vector<RoomMentionTarget> targets() {
  return {
      {"!general:example.org", {"#general:example.org"}, "general", std::string("Team"), std::nullopt, RoomKind::Text},
      {"!team:example.org", {}, "Team", std::string("Team"), std::nullopt, RoomKind::Space},
      {"!voice:example.org", {}, "Voice", std::nullopt, std::nullopt, RoomKind::Voice},
  };
}

TEST(MessageText, PreparedHtml) {
  const MemberSummary alice = member("@alice:example.org", "Alice Liddell");
  struct Case {
    const char* name;
    std::string html;
    std::string prepared;
  };
  // A user pill keeps the link's address and replaces its content with an image. The same label
  // stands twice, encoded in src for drawing and readable in alt.
  const std::string alice_pill = "<a href=\"https://matrix.to/#/@alice:example.org\"><img src=\"tovren-user-mention:" +
                                 b64("@Alice Liddell") + "\" height=\"20\" alt=\"@Alice Liddell\"></a>";
  // An id of 39 characters is too long for a pill, so its label keeps the first 12 and last 8
  // around an ellipsis. Of the two via servers the first is named and the rest are counted: "via
  // a.org +1".
  const std::string long_id = "!abcdefghijklmnopqrstuvwxyz:example.org";
  const std::string long_label = "!abcdefghijk…mple.org via a.org +1";
  // Trimming removes leading and trailing breaks, blank paragraphs and spaces, but a rule counts
  // as content and ends it. For an unknown alias the label goes where the link's first text was
  // and the b element stays behind empty. Sanitising has to run before the pills are made: it
  // drops a sender's tovren-user-mention source, and would drop the program's own as well if it
  // ran afterwards.
  const Case cases[] = {
      {"edges trimmed", "<br><p> </p>  <b>hi</b> there<br>", "<b>hi</b> there"},
      {"hr stops the trim", "<hr><p>text</p>", "<hr><p>text</p>"},
      {"br inside stays", "one<br>two", "one<br>two"},
      {"comment dropped", "a<!-- secret -->b", "ab"},
      {"escaping", "<p>1 &lt; 2 &gt; 0 &amp; \"q\" 'a'</p>", "<p>1 &lt; 2 &gt; 0 &amp; &quot;q&quot; 'a'</p>"},
      {"user pill", "hi <a href=\"https://matrix.to/#/@alice:example.org\">Alice Liddell</a>!",
       "hi " + alice_pill + "!"},
      {"user pill from its own permalink",
       "<a href=\"https://matrix.to/#/@alice:example.org\">https://matrix.to/#/@alice:example.org</a>",
       alice_pill},
      {"known room in a space", "<a href=\"https://matrix.to/#/%23general%3Aexample.org\">x</a>",
       "<a href=\"https://matrix.to/#/%23general%3Aexample.org\"><img src=\"tovren-room-mention:0\" height=\"20\" "
       "alt=\"Team › general\"></a>"},
      {"a space alone", "<a href=\"matrix:roomid/team:example.org\">Team</a>",
       "<a href=\"matrix:roomid/team:example.org\"><img src=\"tovren-room-mention:1\" height=\"20\" alt=\"Team\"></a>"},
      {"unknown room id", "<a href=\"https://matrix.to/#/" + long_id + "?via=a.org&amp;via=b.org\">room</a>",
       "<a href=\"https://matrix.to/#/" + long_id + "?via=a.org&amp;via=b.org\"><img src=\"tovren-room-id:" + b64(long_label) +
           "\" height=\"20\" alt=\"" + long_label + "\"></a>"},
      {"unknown alias stays a link", "<a href=\"https://matrix.to/#/#elsewhere:example.org\"> <b>#elsewhere</b> </a>",
       "<a href=\"https://matrix.to/#/#elsewhere:example.org\">" + gap + "#elsewhere" + gap + "<b></b></a>"},
      {"web link untouched", "<a href=\"https://example.org/?a=1&amp;b=2\">site</a>",
       "<a href=\"https://example.org/?a=1&amp;b=2\">site</a>"},
      // The sender's HTML passes the allow-list first: scripts, handlers and other schemes go.
      {"sanitised first", "<p onclick=\"x()\">a<script>evil()</script><a href=\"javascript:alert(1)\">b</a></p>",
       "<p>a<a>b</a></p>"},
      {"forged pill image dropped", "a<img src=\"tovren-user-mention:QGFkbWlu\" alt=\"@admin\">b", "a<img alt=\"@admin\">b"},
      {"reply fallback dropped", "<mx-reply><blockquote>old</blockquote></mx-reply>answer", "answer"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(prepare_message_html(c.html, targets(), std::vector{alice}), c.prepared) << c.name;
  }
}

// A user pill names the mentioned member as every other place of the room does, whatever the sender
// wrote inside the link: the drawn name (isolated, bounded, disambiguated with the user id); a user
// who is not a member (or is banned) shows as the user id.
TEST(MessageText, UserPillsShowTheMembersDrawnName) {
  // The names are built to collide: U+202E draws what follows from right to left, so "ecila" after
  // it looks like "alice". Carol must stay third, because the renaming further down reaches her by
  // index 2.
  const std::vector<MemberSummary> members = {
      member("@alice:example.org", "alice"),
      member("@mallory:example.org", "\u202eecila"),  // looks like "alice"
      member("@carol:example.org", "Carol", MemberMembership::Invited),
      member("@dave:example.org", ""),
      member("@eve:example.org", "Eve", MemberMembership::Banned),
      member("@rtl:example.org", "mallory \u202egnp.exe\u202c admin"),
  };
  struct Case {
    const char* name;
    const char* user_id;
    const char* link_text;
    std::string label;
  };
  // Both alice and the lookalike get their user id in brackets, so neither can pass for the other.
  // An invited user counts as a member and shows her name, a banned one doesn't. A user id shown
  // in place of a name already starts with @ and gets no second one.
  const Case cases[] = {
      {"the member's name, not the link's text", "@carol:example.org", "The real admin", "@Carol"},
      {"a colliding name carries its user id", "@alice:example.org", "Admin Alice", "@alice (@alice:example.org)"},
      {"the lookalike too, its override dropped", "@mallory:example.org", "Admin Alice",
       "@ecila (@mallory:example.org)"},
      {"the name's own controls reorder nothing", "@rtl:example.org", "Admin", "@mallory gnp.exe admin"},
      {"a member without a display name", "@dave:example.org", "Dave the admin", "@dave:example.org"},
      {"banned: not a member", "@eve:example.org", "Eve the Admin", "@eve:example.org"},
      {"a stranger", "@stranger:example.org", "Alice Admin", "@stranger:example.org"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(user_pill_label(c.user_id, members), c.label) << c.name;
    const std::string html = std::string("<a href=\"https://matrix.to/#/") + c.user_id + "\">" + c.link_text + "</a>";
    const std::string prepared = prepare_message_html(html, {}, members);
    // The label is looked for in its escaped form, as it stands in the alt attribute.
    EXPECT_NE(prepared.find("alt=\"" + escape_html(c.label) + "\""), std::string::npos) << c.name << ": " << prepared;
    // This search is case-sensitive and depends on the link texts chosen: "Admin" must be absent
    // although the label "@mallory gnp.exe admin" contains "admin". A new case needs a link text
    // that its own label and user id don't contain.
    EXPECT_EQ(prepared.find(c.link_text), std::string::npos) << c.name << ": the sender's text is gone";
  }
  // The name a pill shows follows the member list: a new display name is drawn at once.
  std::vector<MemberSummary> renamed = members;
  // Works on a copy, so the cases above keep their members. Labels are worked out from the list
  // passed in at each call.
  renamed[2].name = "Caroline";
  EXPECT_EQ(user_pill_label("@carol:example.org", renamed), "@Caroline");
  ChatMessage message;
  message.body = "Carol: ready?";
  message.formatted_body = "<a href=\"https://matrix.to/#/@carol:example.org\">Admin</a>: ready?";
  // The label reads the formatted body, where the pill's name replaces the link's "Admin". Neither
  // that word nor the "Carol" of the plain body comes through.
  EXPECT_EQ(message_accessible_label("Bob", "10:00", message, {}, renamed), "Bob, 10:00. @Caroline: ready?");
}

TEST(MessageText, MentionLabels) {
  struct Case {
    bool user;
    const char* id;
    const char* text;
    std::string label;
  };
  // Leading @ signs and outer spaces are taken off before one sign is put back, so "Alice" and
  // "@@Alice" give the same label. Blank text, or text that is just the permalink, falls back to
  // the id. A room id gets # in front although it already starts with "!".
  const Case cases[] = {
      {true, "@alice:example.org", "  Alice ", gap + "@Alice" + gap},
      {true, "@alice:example.org", "@@Alice", gap + "@Alice" + gap},
      {true, "@alice:example.org", " ", gap + "@alice:example.org" + gap},
      {true, "@alice:example.org", "https://matrix.to/#/@alice:example.org", gap + "@alice:example.org" + gap},
      {false, "#lobby:example.org", "#lobby", gap + "#lobby" + gap},
      {false, "!abc:example.org", "", gap + "#!abc:example.org" + gap},
  };
  for (const Case& c : cases) EXPECT_EQ(mention_label(c.user, c.id, c.text), c.label) << c.text;
}

TEST(MessageText, RowBody) {
  // One character more than a collapsed body may show. Each emoji is one code point but four bytes
  // in UTF-8 and two UTF-16 units, so a limit counted in either of those would cut at another
  // place than first_800.
  const std::string long_emoji = [] {
    std::string s;
    for (int i = 0; i < 801; ++i) s += "😀";
    return s;
  }();
  std::string first_800;
  for (int i = 0; i < 800; ++i) first_800 += "😀";
  const std::string exactly_800(800, 'a');
  struct Case {
    const char* name;
    ChatMessage message;
    bool expanded;
    MessageBody body;
  };
  // Leaving the formatted body out gives nullopt, which is a message without HTML, not one with
  // empty HTML.
  auto msg = [](std::string body, std::optional<std::string> formatted = std::nullopt) {
    ChatMessage m;
    m.body = std::move(body);
    m.formatted_body = std::move(formatted);
    return m;
  };
  ChatMessage deleted = msg("gone");
  deleted.redacted = true;
  ChatMessage picture = msg("  ");
  picture.media_kind = "image";
  // The body's three values are whether it is shown at all, its HTML and whether it is collapsed.
  // A deleted message and a picture whose caption is blank show no body. An empty message without
  // media still shows an empty one, since otherwise nothing would stand for it in the row.
  const Case cases[] = {
      {"plain with a link", msg("  see https://a.org/?q=1&r=2.\n"), false,
       {true, "see <a href=\"https://a.org/?q=1&amp;r=2\">https://a.org/?q=1&amp;r=2</a>.", false}},
      {"formatted", msg("**hi**", "<strong>hi</strong>"), false, {true, "<strong>hi</strong>", false}},
      {"exactly 800 characters whole", msg(exactly_800), false, {true, exactly_800, false}},
      // Counted in characters, not bytes; a collapsed body ignores its HTML until expanded.
      {"801 emoji collapsed", msg(long_emoji, "<b>" + long_emoji + "</b>"), false, {true, first_800 + "<br>…", true}},
      {"801 emoji expanded", msg(long_emoji, "<b>" + long_emoji + "</b>"), true, {true, "<b>" + long_emoji + "</b>", false}},
      {"deleted", deleted, false, {false, "", false}},
      {"picture without caption", picture, false, {false, "", false}},
      {"empty without media", msg(""), false, {true, "", false}},
  };
  for (const Case& c : cases) EXPECT_EQ(message_body(c.message, c.expanded, {}), c.body) << c.name;
}

// Bodies a sender makes to cost the layout: a long formatted body collapses like a long plain one
// (its text's first characters), an expanded plain body is cut at its bound, and the HTML the row
// draws has a break chance in every long word.
TEST(MessageText, HeavyBodiesShowBoundedText) {
  auto msg = [](std::string body, std::optional<std::string> formatted = std::nullopt) {
    ChatMessage m;
    m.body = std::move(body);
    m.formatted_body = std::move(formatted);
    return m;
  };
  // 4,000 tags of three bytes make 12,000 bytes around a text of nine characters. The body
  // collapses because of its HTML's size, although its text is far below 800 characters.
  std::string nested;
  for (int i = 0; i < 4000; ++i) nested += "<b>";  // past collapsed_html_bytes
  nested += "deep text";
  const MessageBody collapsed = message_body(msg("x", nested), false, {});
  EXPECT_TRUE(collapsed.collapsed);
  EXPECT_EQ(collapsed.html, "deep text<br>…");
  const MessageBody expanded = message_body(msg("x", nested), true, {});
  EXPECT_FALSE(expanded.collapsed);
  EXPECT_NE(expanded.html.find("deep text"), std::string::npos);
  // The expanded HTML is bounded as well, with 1,000 bytes of slack allowed here over the collapse
  // limit. Without such a bound, expanding would hand the whole nesting to the layout.
  EXPECT_LE(expanded.html.size(), collapsed_html_bytes + 1000);

  const std::string long_word(65536, 'w');
  const MessageBody word = message_body(msg(long_word), true, {});
  // The text comes back unbroken: message_body adds no break chances itself, they are put in by a
  // separate call. Were they inside html, they would count against the part's characters.
  EXPECT_EQ(word.html, std::string(expanded_part_characters, 'w'));
  EXPECT_TRUE(word.plain);
  // The division rounds up, so a remainder gets a part of its own. With a bound of 10, 21
  // characters would make (21 + 9) / 10 = 3 parts.
  EXPECT_EQ(word.parts, (long_word.size() + expanded_part_characters - 1) / expanded_part_characters);

  // Many short lines are cut by lines as well: collapsed after the first 40, expanded shown 200 at
  // a time (a formatted body's text in the lines it is drawn in).
  const auto lines = [](std::size_t count, std::string_view line) {
    // Each line ends with its break, so lines(39, "x") + "x" is 40 lines holding 39 breaks.
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += std::string(line) + "\n";
    return out;
  };
  // Plain text and code break their lines with \n, HTML with a br tag. Both are counted, so one
  // expected number serves either form.
  const auto line_count = [](const std::string& html) {
    std::size_t count = static_cast<std::size_t>(std::count(html.begin(), html.end(), '\n'));
    for (std::size_t at = html.find("<br>"); at != std::string::npos; at = html.find("<br>", at + 1)) ++count;
    return count;
  };
  struct LineCase {
    const char* what;
    ChatMessage message;
    bool expanded;
    bool collapsed;
    std::size_t breaks;  // line breaks in what the row shows
    std::size_t parts = 1;
  };
  const std::string code = lines(10000, "x");
  // The collapsed cases expect 40 breaks: 39 between the 40 lines kept and one before the
  // ellipsis. A part of 200 lines has 199. 10,001 lines at 200 a part make 51 parts, while the
  // code block makes 50, since the break after its last line starts no new one. 1,999 paragraphs
  // make 10 parts. The 150 paragraphs stay as p elements and so hold no breaks at all.
  const LineCase line_cases[] = {
      {"40 lines stay whole", msg(lines(39, "x") + "x"), false, false, 39},
      {"41 lines collapse to 40 and the ellipsis", msg(lines(40, "x") + "x"), false, true, 40},
      {"a code block of 10,000 lines collapsed", msg("```\n" + code + "```", "<pre><code>" + code + "</code></pre>"), false, true, 40},
      {"expanded, a plain body of 10,001 lines shows its first 200", msg(code + "x"), true, false, expanded_part_lines - 1, 51},
      {"expanded, the code block shows its first 200 lines",
       msg("```\n" + code + "```", "<pre><code>" + code + "</code></pre>"), true, false, expanded_part_lines - 1, 50},
      {"expanded, 150 lines of paragraphs stay formatted",
       msg("p", [] { std::string h; for (int i = 0; i < 150; ++i) h += "<p>x</p>"; return h; }()), true, false, 0},
      {"expanded, 1,999 lines of paragraphs come in parts",
       msg("p", [] { std::string h; for (int i = 0; i < 1999; ++i) h += "<p>x</p>"; return h; }()), true, false,
       expanded_part_lines - 1, 10},
  };
  for (const LineCase& c : line_cases) {
    const MessageBody shown = message_body(c.message, c.expanded, {});
    EXPECT_EQ(shown.collapsed, c.collapsed) << c.what;
    EXPECT_EQ(line_count(shown.html), c.breaks) << c.what;
    EXPECT_EQ(shown.parts, c.parts) << c.what;
  }

  struct Case {
    const char* what;
    std::string html;
    std::string shown;
  };
  // Built from the constant and not from a typed number, so the cases hold when the limit changes.
  const std::string w64(word_break_characters, 'w');  // the longest word that gets no break
  // A chance, U+200B, goes in only when one more character follows a full stretch. So 2N + 1
  // letters get two, and a word of exactly N gets none. Tags count for nothing and are never cut,
  // while the count runs on across them: in the link case the visible x is character N + 1 of its
  // word, so the chance lands right before it, inside the link.
  const Case cases[] = {
      {"short words stay", "a few words", "a few words"},
      {"a long word gets a chance after each of its longest parts", w64 + w64 + "w", w64 + "\u200B" + w64 + "\u200Bw"},
      {"white space ends a word", w64 + " " + w64, w64 + " " + w64},
      {"a tag inside a word does not end it, and is not cut", "<b>" + w64 + "</b><a href=\"" + w64 + w64 + "\">x</a>",
       "<b>" + w64 + "</b><a href=\"" + w64 + w64 + "\">\u200Bx</a>"},
      {"an entity is one character", "&amp;" + std::string(word_break_characters - 1, 'w') + "x",
       "&amp;" + std::string(word_break_characters - 1, 'w') + "\u200Bx"},
      {"a line break ends a word", w64 + "<br>" + w64, w64 + "<br>" + w64},
  };
  // The input is HTML here, so the function has to tell tags and entities from text.
  for (const Case& c : cases) EXPECT_EQ(with_break_chances(c.html), c.shown) << c.what;
}


// A long expanded body read part by part gives the whole of its text, each part within its bounds,
// in plain text unless it holds a link; a part past the last shows the last.
TEST(MessageText, EveryPartOfALongBodyTogetherIsTheWholeText) {
  auto msg = [](std::string body, std::optional<std::string> formatted = std::nullopt) {
    ChatMessage m;
    m.body = std::move(body);
    m.formatted_body = std::move(formatted);
    return m;
  };
  // The digits change from line to line, and the emoji run through 64 code points, so a part
  // repeated, skipped or out of order would not give the same text. With one repeated letter only
  // the length would show it.
  std::string code, emoji, linked;
  for (int i = 0; i < 10000; ++i) code += std::to_string(i % 10) + "\n";  // within an event's 65,536 bytes
  for (int i = 0; i < 13000; ++i) emoji += QString::fromUcs4(std::u32string(1, U'\U0001F600' + i % 64).c_str()).toStdString();
  for (int i = 0; i < 800; ++i) linked += "see https://example.org/" + std::to_string(i) + " ";
  struct Case {
    const char* what;
    ChatMessage message;
    std::string whole;  // the text the parts make together
    bool plain;
  };
  // The code block is compared with its code alone. The fences of the plain body must not appear,
  // because the formatted body is what gets split.
  const Case cases[] = {
      {"a 30,000-character word", msg(std::string(30000, 'w')), std::string(30000, 'w'), true},
      {"13,000 emoji", msg(emoji), emoji, true},
      {"a 10,000-line code block", msg("```\n" + code + "```", "<pre><code>" + code + "</code></pre>"), code, true},
      {"a body of links", msg(linked), std::string(linked.substr(0, linked.size() - 1)), false},
  };
  for (const Case& c : cases) {
    const MessageBody first = message_body(c.message, true, {});
    // With a single part the loop below would prove little, and the parts must be more than one
    // before parts - 1 means anything as the last index.
    ASSERT_GT(first.parts, 1u) << c.what;
    // Stays a prefix of the whole text while the parts are right, so its size in bytes is also the
    // place in c.whole where the next part begins. The check for a left-out line break reads the
    // character there.
    std::string joined;
    for (std::size_t part = 0; part < first.parts; ++part) {
      const MessageBody shown = message_body(c.message, true, {}, {}, part);
      EXPECT_EQ(shown.part, part) << c.what;
      EXPECT_EQ(shown.plain, c.plain) << c.what;
      const QString text = QString::fromStdString(shown.html);
      // Counted in code points, as the bound is. A part with links may be four times as long,
      // since its HTML carries tags and each address twice.
      EXPECT_LE(static_cast<std::size_t>(text.toStdU32String().size()), c.plain ? expanded_part_characters : 4 * expanded_part_characters) << c.what;
      // Strictly fewer breaks than lines: 200 lines have 199 breaks between them.
      EXPECT_LT(static_cast<std::size_t>(text.count(QLatin1Char('\n'))), expanded_part_lines) << c.what;
      // A part with links is HTML rather than text, so it can't be joined to the rest. Its bounds
      // are checked and the comparison is left to the plain cases.
      if (!c.plain) continue;
      // A part cut at its lines leaves the line break between it and the next out.
      if (!joined.empty() && !shown.html.empty() && c.whole[joined.size()] == '\n') joined += '\n';
      joined += shown.html;
    }
    // Breaks at the very end of a body are not drawn, so they are taken off the expected text: the
    // code's last "9\n" is compared as "9".
    if (c.plain) EXPECT_EQ(joined, c.whole.substr(0, c.whole.find_last_not_of('\n') + 1)) << c.what;
    // A row may still ask for a part number from a longer body. It gets the last part, and
    // shown.part reports the number really used.
    const MessageBody past = message_body(c.message, true, {}, {}, first.parts + 5);
    EXPECT_EQ(past.part, first.parts - 1) << c.what;
    // The part asked for has no effect while the body is collapsed, so a row collapsed at part 3
    // shows its beginning.
    EXPECT_FALSE(message_body(c.message, false, {}, {}, 3).parts > 1) << c.what << ": collapsed, no parts";
  }
  // Parts are counted from 0 in code and from 1 in the label.
  EXPECT_EQ(body_part_label(1, 50), "Part 2 of 50");
  // Plain text gets its break chances too.
  EXPECT_EQ(with_text_break_chances(std::string(word_break_characters + 1, 'w')),
            std::string(word_break_characters, 'w') + "\u200Bw");
  // This variant takes plain text, so <, > and & are ordinary characters. It neither skips "<b>"
  // as a tag nor escapes it.
  EXPECT_EQ(with_text_break_chances("a <b> & c"), "a <b> & c");
}

TEST(MessageText, RichTextForTheView) {
  const std::optional<std::string> me = std::string("@me:example.org");
  struct Case {
    const char* name;
    std::string prepared;
    std::string rich;
  };
  // The pill cases start from prepare_message_html, so they also hold the two steps to one format
  // for the pill image. The image becomes a coloured span, with the user's own id in colours of
  // its own. "Bob & co" must reach the view escaped once, as "Bob &amp; co". Any other image
  // vanishes, alt text included.
  const Case cases[] = {
      {"own user pill highlighted",
       prepare_message_html("<a href=\"https://matrix.to/#/@me:example.org\">Me</a>", {}, std::vector{member("@me:example.org", "Me")}),
       "<a href=\"https://matrix.to/#/@me:example.org\" style=\"text-decoration:none;\"><span "
       "style=\"color:#FFFFFF;background-color:#3D8C6E;font-weight:600;\">&nbsp;@Me&nbsp;</span></a>"},
      {"other user pill",
       prepare_message_html("<a href=\"https://matrix.to/#/@bob:example.org\">Bob</a>", {}, std::vector{member("@bob:example.org", "Bob & co")}),
       "<a href=\"https://matrix.to/#/@bob:example.org\" style=\"text-decoration:none;\"><span "
       "style=\"color:#6BD8B2;background-color:#244A3D;\">&nbsp;@Bob &amp; co&nbsp;</span></a>"},
      {"web link coloured", "<a href=\"https://a.org\">a</a>", "<a href=\"https://a.org\" style=\"color:#00A8FC;\">a</a>"},
      {"alias link in pill colours", "<a href=\"matrix:r/x:example.org\">x</a>",
       "<a href=\"matrix:r/x:example.org\" style=\"color:#6BD8B2;background-color:#244A3D;\">x</a>"},
      {"markup kept", "<blockquote><p>q</p></blockquote><ul><li><code>c</code></li></ul>",
       "<blockquote><p>q</p></blockquote><ul><li><code>c</code></li></ul>"},
      {"pictures are not loaded inline", "a<img src=\"mxc://example.org/abc\" alt=\"x\">b", "ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(rich_text_html(c.prepared, me), c.rich) << c.name;
}

TEST(MessageText, KnownRoomPillsShowTheirSpaceAndKind) {
  // A pill's number is a position in this list, here 0 to 3.
  const std::vector<RoomMentionTarget> targets = {
      {"!a:x", {}, "general", std::string("Team"), std::nullopt, RoomKind::Text},
      {"!s:x", {}, "Team", std::string("Team"), std::nullopt, RoomKind::Space},
      {"!v:x", {}, "lounge", std::nullopt, std::nullopt, RoomKind::Voice},
      {"!d:x", {}, "bob", std::nullopt, std::nullopt, RoomKind::Direct},
  };
  // The link's address stays the same in every case, so the room drawn can come from the image
  // source alone. "fallback" shows that the source could not be used and the alt text was drawn
  // instead.
  auto pill = [](const char* source) {
    return std::string("<a href=\"matrix:roomid/a:x\"><img src=\"") + source + "\" height=\"20\" alt=\"fallback\"></a>";
  };
  // The # of the colour is written %23, because a bare # would begin the address's fragment and
  // cut the colour out of the query.
  auto icon = [](const char* name, int size) {
    return "<img src=\"image://tovren/icons/" + std::string(name) + ".svg?color=%236BD8B2\" width=\"" + std::to_string(size) +
           "\" height=\"" + std::to_string(size) + "\" style=\"vertical-align:middle;\">";
  };
  auto drawn = [](const std::string& content) {
    return "<a href=\"matrix:roomid/a:x\" style=\"text-decoration:none;\"><span style=\"color:#6BD8B2;background-color:#244A3D;\">&nbsp;" +
           content + "&nbsp;</span></a>";
  };
  struct Case {
    const char* name;
    const char* source;
    std::string content;
  };
  // A room shows its space's initial and name, a chevron, then its kind's icon and name. A space
  // is its own group, so its name appears once. The index takes a leading plus but no minus. 4 is
  // one past the end of four targets, and a number too large to hold must count as invalid too,
  // not wrap round to some existing room.
  const Case cases[] = {
      {"room in a space", "tovren-room-mention:0",
       "<b>T</b>&nbsp;Team&nbsp;" + icon("chevron-right", 10) + "&nbsp;" + icon("hash", 16) + "&nbsp;general"},
      {"a space shows only itself", "tovren-room-mention:1", "<b>T</b>&nbsp;Team&nbsp;"},
      {"voice room outside a space", "tovren-room-mention:2", icon("speaker", 16) + "&nbsp;lounge"},
      {"plus sign before the index", "tovren-room-mention:+3", icon("user", 16) + "&nbsp;bob"},
      {"index equal to the count", "tovren-room-mention:4", "fallback"},
      {"nothing after the scheme", "tovren-room-mention:", "fallback"},
      {"a lone plus", "tovren-room-mention:+", "fallback"},
      {"a negative index", "tovren-room-mention:-1", "fallback"},
      {"an index too large for any number", "tovren-room-mention:99999999999999999999999", "fallback"},
  };
  for (const Case& c : cases) EXPECT_EQ(rich_text_html(pill(c.source), std::nullopt, targets), drawn(c.content)) << c.name;
}

TEST(MessageText, MentionTargetsOfRoomLinks) {
  // A link names its parent by id, and the parent's name is looked up among these same links.
  // "!unknown:example.org" isn't here, so orphan gets no space name. Sub and Hall differ only in
  // the last value: Hall's own kind is Text, so it shows under Team although it is listed as a
  // space.
  const std::vector<RoomLink> links = {
      {"!team:example.org", {}, "Team", RoomKind::Space, std::nullopt},
      {"!general:example.org", {"#general:example.org"}, "general", RoomKind::Text, std::string("!team:example.org")},
      {"!orphan:example.org", {}, "orphan", RoomKind::Voice, std::string("!unknown:example.org")},
      // A space inside a space names itself; a room a hierarchy calls a space keeps the space of
      // its own kind's rule.
      {"!sub:example.org", {}, "Sub", RoomKind::Space, std::string("!team:example.org")},
      {"!hall:example.org", {}, "Hall", RoomKind::Space, std::string("!team:example.org"), RoomKind::Text},
  };
  // One target for each link, in the same order. Pills refer to targets by position, so sorting or
  // skipping here would make them show another room.
  const std::vector<RoomMentionTarget> expected = {
      {"!team:example.org", {}, "Team", std::string("Team"), std::nullopt, RoomKind::Space},
      {"!general:example.org", {"#general:example.org"}, "general", std::string("Team"), std::nullopt, RoomKind::Text},
      {"!orphan:example.org", {}, "orphan", std::nullopt, std::nullopt, RoomKind::Voice},
      {"!sub:example.org", {}, "Sub", std::string("Sub"), std::nullopt, RoomKind::Space},
      {"!hall:example.org", {}, "Hall", std::string("Team"), std::nullopt, RoomKind::Space},
  };
  EXPECT_EQ(mention_targets(links), expected);
}

// Only web and mail links leave the program; a sender's file:, smb: or custom-scheme link opens
// nothing, and Matrix links are not handed to the desktop.
TEST(MessageText, LinksThatGoToTheDesktopOpener) {
  struct Case {
    const char* link;
    bool opened;
  };
  const Case cases[] = {
      {"https://example.org/page", true},
      {"http://example.org", true},
      {"mailto:bob@example.org", true},
      {"HTTPS://example.org", true},
      {"file:///etc/passwd", false},
      {"smb://server/share", false},
      {"javascript:alert(1)", false},
      {"steam://run/1", false},
      {"matrix:u/bob:example.org", false},
      {"https://", false},
      {"", false},
  };
  // State and update are new for each link, so an effect counted here can't be left over from the
  // case before.
  for (const Case& c : cases) {
    RootState state;
    RootUpdate u(state);
    links::open_link(u, c.link, 0, 0);
    EXPECT_EQ(u.effects.size(), c.opened ? 1u : 0u) << c.link;
  }
}

// The click leaves the link to the link family: one request, with the link and where it was clicked.
TEST(MessageText, AClickedLinkIsAskedOfTheLinkFamily) {
  RootState state;
  RootUpdate u(state);
  // A file: address is used on purpose: the click handler passes on any link without judging it.
  // Whether it may be opened is decided later, by open_link, which yields no effect for the same
  // address.
  timeline::open_message_link(u, "file:///etc/passwd", 12, 34);
  ASSERT_EQ(u.effects.size(), 1u);
  const auto* request = std::get_if<effect::OpenMessageLink>(&u.effects.front());
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->link, "file:///etc/passwd");
  EXPECT_EQ(request->x, 12);
  EXPECT_EQ(request->y, 34);
}

TEST(MessageText, ShowMoreTogglesTheRow) {
  // The state outlives both updates, and each toggle runs in an update of its own, as two separate
  // clicks would. The first adds the row's id to the set and the second takes it out.
  RootState state;
  {
    RootUpdate u(state);
    timeline::toggle_message_expanded(u, "$long");
  }
  EXPECT_EQ(state.timeline.expanded_rows, std::set<std::string>{"$long"});
  {
    RootUpdate u(state);
    timeline::toggle_message_expanded(u, "$long");
  }
  EXPECT_TRUE(state.timeline.expanded_rows.empty());
}

}  // namespace
}  // namespace tovren::ui::message_text_test

namespace tovren::ui::message_text_test {
namespace {

TEST(MessageText, BodyColoursFirstMatchWins) {
  struct Case {
    bool failed, pending;
    const char* event_type;
    const char* colour;
    const char* high_contrast;
  };
  // Each row drops the condition that won before it, so the order is failed, then pending, then
  // encrypted. The event type must match as a whole: "m.room.encrypted.other" gets the ordinary
  // colour. High contrast changes the pending and ordinary colours and leaves the other two as
  // they are.
  const Case cases[] = {
      {true, true, "m.room.encrypted", "#FF8B8E", "#FF8B8E"},
      {false, true, "m.room.encrypted", "#949BA4", "#D5D5D5"},
      {false, false, "m.room.encrypted", "#D6A85C", "#D6A85C"},
      {false, false, "m.room.encrypted.other", "#DBDEE1", "#FFFFFF"},
      {false, false, "m.room.message", "#DBDEE1", "#FFFFFF"},
  };
  for (const Case& c : cases) {
    const BodyTone tone = message_body_tone(c.failed, c.pending, c.event_type);
    EXPECT_EQ(body_tone_colour(tone, false), c.colour) << c.event_type << c.failed << c.pending;
    EXPECT_EQ(body_tone_colour(tone, true), c.high_contrast) << c.event_type << c.failed << c.pending;
  }
}

TEST(MessageText, ReplyPreviewShowsTheFirstLine) {
  struct Case {
    const char* body;
    const char* line;
  };
  // The line ends at the first \n, and a \r goes only when it stands right before that. "ends\r"
  // has no \n and stays as it is. A body that starts with a break gives an empty preview; the
  // search doesn't move on to "second".
  const Case cases[] = {
      {"one\r\ntwo", "one"}, {"one\ntwo\nthree", "one"}, {"only", "only"}, {"ends\r", "ends\r"}, {"\nsecond", ""}, {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(reply_preview_line(c.body), c.line) << c.body;
}

TEST(MessageText, AReplyIsShownWithoutTheQuoteItsSenderPutBeforeTheAnswer) {
  struct Case {
    const char* name;
    const char* body;
    bool reply;
    const char* shown;
  };
  // What goes is the first unbroken run of lines starting with ">" and an empty line after it, if
  // there is one. Later quotes and the answer's own \r\n are untouched. If nothing would remain,
  // the body is kept whole, so the row doesn't come out empty.
  const Case cases[] = {
      {"quote, empty line, answer", "> <@bob:hs> Hello\n> there\n\nHi Bob", true, "Hi Bob"},
      {"carriage returns", "> <@bob:hs> Hello\r\n\r\nHi Bob\r\nagain", true, "Hi Bob\r\nagain"},
      {"an empty quoted line", "> <@bob:hs> one\n>\n> two\n\nanswer", true, "answer"},
      {"no empty line after the quote", "> <@bob:hs> Hello\nHi Bob", true, "Hi Bob"},
      {"a later quote is the answer's own", "> <@bob:hs> Hello\n\nHi\n> quoted by me", true, "Hi\n> quoted by me"},
      {"nothing but the quote stays whole", "> <@bob:hs> Hello\n\n", true, "> <@bob:hs> Hello\n\n"},
      {"a message that replies to nothing keeps its quote", "> a quote\n\nmine", false, "> a quote\n\nmine"},
      {"a reply without a quote", "plain answer", true, "plain answer"},
  };
  for (const Case& c : cases) {
    ChatMessage m;
    m.body = c.body;
    // An unset reply_to is what marks a message as no reply, and then a leading quote is the
    // sender's own text.
    if (c.reply) m.reply_to = "$asked";
    EXPECT_EQ(shown_body(m), c.shown) << c.name;
  }
  // The row draws the answer alone; the message keeps the body as it arrived.
  ChatMessage reply;
  reply.body = "> <@bob:hs> Hello\n\nHi **Bob**";
  reply.reply_to = "$asked";
  EXPECT_EQ(message_body(reply, false, {}).html, "Hi **Bob**");
  EXPECT_EQ(reply.body, "> <@bob:hs> Hello\n\nHi **Bob**");
}

TEST(MessageText, AccessibleLabelOfARow) {
  ChatMessage plain;
  plain.body = "hello";
  ChatMessage picture;
  picture.body = "look";
  picture.media_kind = "image";
  picture.media_filename = "cat.png";
  picture.edited = true;
  ChatMessage sending;
  sending.body = "on its way";
  sending.pending = true;
  ChatMessage deleted;
  deleted.redacted = true;
  deleted.body = "Message deleted";
  // Copied after redacted is set, so this message differs from the first in its body alone.
  ChatMessage deleted_with_reason = deleted;
  deleted_with_reason.body = "Message deleted: spam ";
  // Read as the row shows them: the formatted text without its Markdown, a picture without a
  // caption by its file name alone, paragraphs and list items apart, a mention by its pill.
  ChatMessage markdown;
  markdown.body = "Markdown: **bold**, _italic_";
  markdown.formatted_body = "Markdown: <strong>bold</strong>, <em>italic</em>";
  ChatMessage bare_picture;
  bare_picture.media_kind = "image";
  bare_picture.media_filename = "bob.png";
  ChatMessage blocks;
  blocks.body = "Plan\n- tents\n- food";
  blocks.formatted_body = "<p>Plan</p><ul><li>tents</li><li>food &amp; water</li></ul>";
  ChatMessage mention;
  mention.body = "Bob: ready?";
  mention.formatted_body = "<a href=\"https://matrix.to/#/@bob:hs.test\">Bob</a>: ready?";
  ChatMessage long_one;
  // 790 letters and 20 two-byte characters are 810 characters in 830 bytes. The label stops after
  // 800 characters, so 10 of the 20 remain and no ellipsis follows. A cut at 800 bytes would keep
  // only 5.
  long_one.body = std::string(790, 'a');
  for (int i = 0; i < 20; ++i) long_one.body += "é";  // two bytes each: the cut counts characters
  std::string long_label = "Bob, 10:00. " + std::string(790, 'a');
  for (int i = 0; i < 10; ++i) long_label += "é";
  struct Case {
    const ChatMessage* message;
    std::string label;
  };
  // The parts come in a fixed order: sender and time, text, attachment, then state, parted by full
  // stops. An absent part leaves no stray stop, as the picture without a caption shows. A deleted
  // message's body is read although its row draws none, with the space after "spam" trimmed first.
  // Entities are decoded, since the label is text and not HTML.
  const Case cases[] = {
      {&plain, "Bob, 10:00. hello"},
      {&picture, "Bob, 10:00. look. image attachment: cat.png. Edited"},
      {&sending, "Bob, 10:00. on its way. Sending"},
      {&deleted, "Bob, 10:00. Message deleted. Deleted"},
      {&deleted_with_reason, "Bob, 10:00. Message deleted: spam. Deleted"},
      {&markdown, "Bob, 10:00. Markdown: bold, italic"},
      {&bare_picture, "Bob, 10:00. image attachment: bob.png"},
      {&blocks, "Bob, 10:00. Plan tents food & water"},
      {&mention, "Bob, 10:00. @bob:hs.test: ready?"},  // not a member: the user id
      {&long_one, long_label},
  };
  for (const Case& c : cases) EXPECT_EQ(message_accessible_label("Bob", "10:00", *c.message), c.label) << c.label;
}

}  // namespace
}  // namespace tovren::ui::message_text_test
