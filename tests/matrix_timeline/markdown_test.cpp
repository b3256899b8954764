// Markdown of outgoing bodies, the sanitiser of received HTML and the mentions of a composer text.
#include <gtest/gtest.h>

#include "matrix/markdown/markdown.h"
#include "matrix/markdown/sanitize.h"
#include "matrix/send/mentions.h"

using namespace tovren::matrix;

TEST(Markdown, FormattedBodyOnlyForMarkdown) {
  struct Case {
    const char* body;
    // Empty when the body needs no HTML. Line breaks alone do not count as Markdown, yet once
    // other markup is present the same break is rendered as a br element.
    std::optional<std::string> html;
  };
  const Case cases[] = {
      {"hello", std::nullopt},
      {"two\nlines", std::nullopt},
      {"two\r\nlines", std::nullopt},
      {"see https://example.org/a plain", std::nullopt},
      {"**bold**", "<strong>bold</strong>"},
      {"a ~~gone~~ word", "a <del>gone</del> word"},
      {"para one\n\npara two", "<p>para one</p>\n<p>para two</p>\n"},
      {"line\nwith *em*", "line<br />\nwith <em>em</em>"},
      {"  indented", "indented"},  // the parse dropped text: not plain
      {"| a | b |\n|---|---|\n| 1 | 2 |",
       "<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>1</td>\n<td>2</td>\n</tr>\n</tbody>\n</table>\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(markdown_html(c.body), c.html) << c.body;
}

TEST(Markdown, BodyContentShape) {
  // The whole object is compared, so a plain body must carry neither format nor formatted_body;
  // with Markdown, body keeps the source with its asterisks.
  EXPECT_EQ(markdown_body("plain"), (nlohmann::json{{"msgtype", "m.text"}, {"body", "plain"}}));
  EXPECT_EQ(markdown_body("*x*"), (nlohmann::json{{"msgtype", "m.text"}, {"body", "*x*"}, {"format", "org.matrix.custom.html"},
                                                   {"formatted_body", "<em>x</em>"}}));
}

TEST(Sanitiser, AllowListOverTheParseTree) {
  struct Case {
    const char* in;
    const char* out;
  };
  // What is not allowed has three fates: script and mx-reply go with their content, an unknown
  // element goes but its text stays, and a refused attribute goes alone. So the img with an https
  // source keeps only its alt, while the mxc one keeps src and width.
  const Case cases[] = {
      {"<b>bold</b> and <i>it</i>", "<b>bold</b> and <i>it</i>"},
      {"<mx-reply><blockquote>quoted <b>x</b></blockquote></mx-reply>answer", "answer"},
      {"<script>alert(1)</script>safe", "safe"},
      {"<unknown-tag>kept text</unknown-tag>", "kept text"},
      {"<a href=\"javascript:alert(1)\" onclick=\"x\">link</a>", "<a>link</a>"},
      {"<a href=\"https://example.org/?a=1&amp;b=2\" target=\"_blank\">l</a>", "<a href=\"https://example.org/?a=1&amp;b=2\" target=\"_blank\">l</a>"},
      {"<img src=\"https://evil/x.png\" alt=\"a\"><img src=\"mxc://hs/abc\" width=\"3\">", "<img alt=\"a\"><img src=\"mxc://hs/abc\" width=\"3\">"},
      {"<font color=\"#ff0000\" data-mx-color=\"red\" style=\"x\">c</font>", "<font color=\"#ff0000\">c</font>"},
      {"<span data-mx-spoiler=\"why\">s</span>", "<span data-mx-spoiler=\"why\">s</span>"},
      {"<code class=\"language-cpp\">x</code><code class=\"evil\">y</code>", "<code class=\"language-cpp\">x</code><code>y</code>"},
      {"a<br>b<hr/>", "a<br>b<hr>"},
      {"1 < 2 & \"q\"", "1 &lt; 2 &amp; \"q\""},
      {"<p>unclosed <b>bold", "<p>unclosed <b>bold</b></p>"},
      {"<!-- comment -->text", "text"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_message_html(c.in), c.out) << c.in;
}

namespace {
// Reserves the full length first, as the cases repeat parts many thousands of times. times must
// not be negative: the cast would make it a huge length.
std::string repeated(std::string_view part, int times) {
  std::string out;
  out.reserve(part.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) out += part;
  return out;
}
// Counts matches that do not overlap, by searching on from the end of each one. part must not be
// empty, or the search would find it at the same position for ever.
std::size_t occurrences(const std::string& text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}
}  // namespace

// Bodies made to cost the parser and the rich-text layout: each comes out bounded (tags, cells,
// length) and still shows its text.
TEST(Sanitiser, HeavyBodiesAreBounded) {
  std::string table = "<table>";
  // 1000 rows of 10 cells give the 10,000, and no row or cell is closed, so the parser has to end
  // them itself. The last row lies past the cell bound and is expected as the text line "last |
  // row".
  for (int row = 0; row < 1000; ++row) table += "<tr>" + repeated("<td>x", 10);
  table += "<tr><td>last<td>row</table>after";
  struct Case {
    const char* what;
    std::string in;
    std::vector<std::string> shown;  // texts the output keeps
    std::string tag;                 // an element whose count is bounded
    std::size_t max_tags;
    bool cut;                        // ends with the mark of the cut
  };
  const Case cases[] = {
      {"142,000 nested b (1 MB)", "top" + repeated("<b>", 142000) + "deep", {"top"}, "<b>", max_element_depth, true},
      {"64 KiB of nested div, text at the bottom", repeated("<div>", 13000) + "deep", {"deep"}, "<div>", max_element_depth, false},
      {"nested spans and their ends", repeated("<span>", 5000) + "mid" + repeated("</span>", 5000) + "<i>end</i>", {"mid", "<i>end</i>"},
       "<span>", max_element_depth, false},
      {"10,000-cell table", table, {"<td>x</td>", "last | row<br>", "after"}, "<td>", max_table_cells, false},
      {"a long plain text", repeated("word ", 40000), {"word word"}, "<p>", 0, true},
      // A stray quote in a tag does not hide the nesting after it.
      {"nesting after a stray quote", "<a href=x'y title=it's>link</a>" + repeated("<div>", 12000) + "deep", {"link", "deep"}, "<div>",
       max_element_depth, false},
  };
  for (const Case& c : cases) {
    const std::string out = sanitize_message_html(c.in);
    for (const std::string& text : c.shown) EXPECT_NE(out.find(text), std::string::npos) << c.what << ": " << text;
    EXPECT_LE(occurrences(out, c.tag), c.max_tags) << c.what;
    // The 8 bytes allow for a little past the bound, such as the mark of the cut, three bytes in
    // UTF-8.
    EXPECT_LE(out.size(), max_html_bytes + 8) << c.what;
    EXPECT_EQ(out.ends_with("…"), c.cut) << c.what;
  }
}

// Rows of a table past the bound keep their order: the rows that fit as the table, then the rest
// as lines of text; a smaller table later in the body has no cells left and is all lines.
TEST(Sanitiser, TableRowsPastTheBoundBecomeLines) {
  // Two cells a row: with a bound of 100, 49 rows would make 98 cells, the c and d row would fill
  // it to exactly 100, and the e and f row would be the first past it. This relies on an even
  // bound.
  std::string html = "<table>" + repeated("<tr><td>a</td><td>b</td></tr>", max_table_cells / 2 - 1) +
                     "<tr><td>c</td><td>d</td></tr><tr><td>e</td><td>f</td></tr></table><table><tr><td>g</td></tr></table>";
  const std::string out = sanitize_message_html(html);
  EXPECT_EQ(occurrences(out, "<td>"), static_cast<std::size_t>(max_table_cells));
  EXPECT_NE(out.find("<td>c</td><td>d</td></tr></tbody></table>e | f<br>"), std::string::npos) << out;
  // The count runs over the whole body and does not restart for each table, so even a one-cell
  // table finds nothing left and keeps only an empty shell.
  EXPECT_NE(out.find("<table><tbody></tbody></table>g<br>"), std::string::npos) << out;
}

TEST(Mentions, UserPermalinksInTheRendering) {
  struct Case {
    const char* text;
    std::vector<std::string> users;
  };
  // A user linked twice is listed once, ids keep the order of the text (bob before alice), percent
  // escapes are decoded and the ?via part is dropped. Links to a room, an alias or an event name
  // no user, and the broken escape %4 gives no mention.
  const Case cases[] = {
      {"hi https://matrix.to/#/@alice:example.org", {}},  // no Markdown, no HTML, no mention
      {"[Alice](https://matrix.to/#/@alice:example.org) and [A](https://matrix.to/#/@alice:example.org)", {"@alice:example.org"}},
      {"[room](https://matrix.to/#/!room:example.org) [alias](https://matrix.to/#/#a:example.org)", {}},
      {"[ev](https://matrix.to/#/!room:example.org/$event)", {}},
      {"[B](https://matrix.to/#/%40bob%3Aexample.org) [A](https://matrix.to/#/@alice:example.org?via=x)",
       {"@bob:example.org", "@alice:example.org"}},
      {"[bad](https://matrix.to/#/%4)", {}},
  };
  for (const auto& c : cases) {
    Mentions m = compose_message_content(c.text);
    EXPECT_EQ(m.user_ids, c.users) << c.text;
    EXPECT_FALSE(m.room);
  }
  EXPECT_EQ(mentions_json({}), nlohmann::json::object());
  // A false room flag is left out of the JSON instead of being written as false.
  EXPECT_EQ(mentions_json({{"@a:b"}, false}), (nlohmann::json{{"user_ids", {"@a:b"}}}));
}
