/*
 * Turns the body of a chat message, plain or HTML, into the markup that is drawn, the text that is
 * read aloud and the short texts derived from it. Received HTML is sanitized, parsed by Gumbo into
 * a small tree, trimmed, relabelled and written out with mention pills; a second pass parses that
 * prepared HTML again and gives links and pills their colours. Plain text is split into link spans
 * and escaped instead. The functions keep no mutable state between calls, but a known-room pill
 * stores an index, so both passes must be given the same list of mention targets.
 */
#include "ui/rich_text/message_text.h"

#include <gumbo.h>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <set>
#include <array>
#include <charconv>
#include <cctype>
#include <unordered_map>

#include "base/html_names.h"
#include "base/short_texts.h"
#include "ui/labels/member_names.h"
#include "ui/session_port/matrix_link.h"
#include "ui/session_port/formatting.h"

namespace tovren::ui {
namespace {

// The code point starting at `at` and its length in bytes; a broken sequence counts as one byte.
std::pair<char32_t, std::size_t> code_point_at(std::string_view text, std::size_t at) {
  // `at` must lie inside the text. The lead byte gives the length, and its remaining bits start
  // the value: for the bytes C3 A9 the length is 2, C3 leaves 3, and 3 * 64 + 0x29 gives 0xE9.
  const auto b = static_cast<unsigned char>(text[at]);
  std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
  // A sequence cut off by the end of the text is read as a single byte, so no index runs past the
  // view.
  if (at + len > text.size()) len = 1;
  if (len == 1) return {b, 1};
  char32_t cp = b & (0x3F >> (len - 1));
  for (std::size_t i = 1; i < len; ++i) {
    const auto c = static_cast<unsigned char>(text[at + i]);
    // A byte that does not continue the sequence ends it early; advancing by one byte lets the
    // next call start on that byte.
    if ((c >> 6) != 0x2) return {b, 1};
    cp = (cp << 6) | (c & 0x3F);
  }
  return {cp, len};
}

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
  // The no-break space 0xA0 counts here, and callers that must not break at it exclude it
  // themselves. The range 0x2000 to 0x200A includes U+2005, the padding of mention labels, so
  // trimming removes that padding. The zero-width space U+200B is not in the set.
  return (c >= 0x9 && c <= 0xD) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The length of the white space at the start of `text` (`at_end`: at its end).
std::size_t leading_white_space(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    auto [cp, len] = code_point_at(text, at);
    if (!is_white_space(cp)) break;
    at += len;
  }
  return at;
}

std::size_t trailing_white_space(std::string_view text) {
  // Walk forward, remembering where the last non-white code point ended.
  std::size_t at = 0;
  // Stays 0 when the text is all white space, so the whole length is returned.
  std::size_t end_of_text = 0;
  while (at < text.size()) {
    auto [cp, len] = code_point_at(text, at);
    at += len;
    if (!is_white_space(cp)) end_of_text = at;
  }
  return text.size() - end_of_text;
}

std::string_view trimmed(std::string_view text) {
  // The front goes first: a text of white space only is empty after it, and the second cut then
  // removes nothing. The result is still a view into the caller's text.
  text.remove_prefix(leading_white_space(text));
  text.remove_suffix(trailing_white_space(text));
  return text;
}

// Runs of white space as separators; no empty words.
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  // npos means that no word is open; otherwise this is the byte where the current word began.
  std::size_t start = std::string_view::npos;
  while (at < text.size()) {
    auto [cp, len] = code_point_at(text, at);
    if (is_white_space(cp)) {
      if (start != std::string_view::npos) words.push_back(text.substr(start, at - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = at;
    }
    at += len;
  }
  // A word that runs to the end of the text has no white space after it to close it.
  if (start != std::string_view::npos) words.push_back(text.substr(start));
  return words;
}

// Bytes that are not valid UTF-8 become replacement characters in the QString.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Characters taken off the end of a link word, so that a link closing a sentence or standing in
// brackets does not swallow them.
bool trailing_link_punctuation(char c) { return c == '.' || c == ',' || c == '!' || c == '?' || c == ')' || c == ']'; }

// A word that only points into Matrix: a "matrix:" URI or an address on the permalink host.
bool is_matrix_link_word(std::string_view word) {
  while (!word.empty() && trailing_link_punctuation(word.back())) word.remove_suffix(1);
  // The word was punctuation only, such as "...", and has nothing left to parse.
  if (word.empty()) return false;
  const QUrl url(qs(word), QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty()) return false;
  if (url.scheme() == QLatin1String("matrix")) return true;
  const QString host = url.host().toLower();
  // QLatin1String built from a bare pointer reads up to a null, so the host constant must be
  // null-terminated.
  return host == QLatin1String(links::permalink_host.data()) ||
         host == QLatin1String("www.") + QLatin1String(links::permalink_host.data());
}

// ---- HTML as a small tree that can be trimmed and relabelled ----

struct Node {
  // Other is the default and covers what is neither element nor text, such as comments.
  enum class Type { Element, Text, Other } type = Type::Other;
  std::string name;                                        // elements: the lower-case local name
  std::vector<std::pair<std::string, std::string>> attrs;  // elements, in document order
  std::string text;                                        // text nodes
  std::vector<Node> children;
  // Set by trim_edge and obeyed by serialize. The node stays in the tree, so trimming never has to
  // erase from a vector it is walking.
  bool dropped = false;
};

// Bounds the recursion over nested elements. An element at depth 100 keeps its name and attributes
// but loses its children, and since the other walks run over this copy, their depth is bounded
// too.
constexpr int max_depth = 100;

// Copies names, attributes and text into strings of its own, so the tree stays valid after the
// Gumbo output is destroyed.
Node from_gumbo(const GumboNode* node, int depth) {
  Node out;
  switch (node->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA:
      out.type = Node::Type::Text;
      // Gumbo has already decoded the entities here, so the writers have to escape this text
      // again.
      out.text = node->v.text.text;
      return out;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
      const GumboElement& el = node->v.element;
      out.type = Node::Type::Element;
      out.name = html_tag_name(el);
      for (unsigned i = 0; i < el.attributes.length; ++i) {
        const auto* attr = static_cast<const GumboAttribute*>(el.attributes.data[i]);
        out.attrs.emplace_back(html_lower(attr->name), attr->value);
      }
      if (depth < max_depth) {
        for (unsigned i = 0; i < el.children.length; ++i)
          out.children.push_back(from_gumbo(static_cast<const GumboNode*>(el.children.data[i]), depth + 1));
      }
      return out;
    }
    default:
      return out;  // comments and the like: written as their (absent) children
  }
}

// The top-level nodes of an HTML fragment.
std::vector<Node> parse_fragment(std::string_view html) {
  // Gumbo's output holds pointers into the buffer it parsed, so this copy has to live until the
  // output is destroyed.
  std::string source(html);
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, source.data(), source.size());
  std::vector<Node> nodes;
  const GumboNode* root = output->root;
  // Gumbo wraps a fragment in html, head and body elements of its own. Only the children of body
  // are taken, so "<p>a</p>" yields a single p node and not the wrapper.
  if (root->type == GUMBO_NODE_ELEMENT) {
    const GumboVector& top = root->v.element.children;
    for (unsigned i = 0; i < top.length; ++i) {
      const auto* child = static_cast<const GumboNode*>(top.data[i]);
      if (child->type != GUMBO_NODE_ELEMENT || child->v.element.tag != GUMBO_TAG_BODY) continue;
      const GumboVector& body = child->v.element.children;
      for (unsigned j = 0; j < body.length; ++j) nodes.push_back(from_gumbo(static_cast<const GumboNode*>(body.data[j]), 0));
    }
  }
  // Must come after the last from_gumbo call, which still reads the Gumbo nodes.
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return nodes;
}

// Returns the first attribute of that name, or null. The pointer leads into the node and holds
// only while its attributes are left alone.
const std::string* attribute(const Node& node, std::string_view name) {
  for (const auto& [key, value] : node.attrs)
    if (key == name) return &value;
  return nullptr;
}

// Stop means that content was met and the edge is found; GoOn means that the node held nothing to
// keep and the next sibling is to be trimmed.
enum class Trim { Stop, GoOn };

// Blank space, line breaks and empty elements at one edge of the body; false once text is met.
Trim trim_edge(Node& node, bool forward) {
  if (node.type == Node::Type::Element) {
    // These hold the edge even without text: a rule or a picture is content in itself, and white
    // space inside code and pre is meant to stay.
    if (node.name == "hr" || node.name == "code" || node.name == "pre" || node.name == "img") return Trim::Stop;
    if (node.name == "br") {
      node.dropped = true;
      return Trim::GoOn;
    }
  }
  if (node.type == Node::Type::Text) {
    std::string_view text = node.text;
    // Walking forward, "  hi" loses two bytes and stops the trim, while a text of blanks becomes
    // empty and lets it go on to the next node.
    const std::size_t cut = forward ? leading_white_space(text) : trailing_white_space(text);
    node.text = forward ? std::string(text.substr(cut)) : std::string(text.substr(0, text.size() - cut));
    return node.text.empty() ? Trim::GoOn : Trim::Stop;
  }
  if (forward) {
    for (Node& child : node.children)
      if (trim_edge(child, true) == Trim::Stop) return Trim::Stop;
  } else {
    for (auto it = node.children.rbegin(); it != node.children.rend(); ++it)
      if (trim_edge(*it, false) == Trim::Stop) return Trim::Stop;
  }
  // Reached when no child stopped the trim, which includes a node without children; an empty p at
  // the edge disappears this way.
  node.dropped = true;
  return Trim::GoOn;
}

// Gathers pointers to the texts in document order. They point into the tree, so no node may be
// added or removed while they are in use.
void collect_texts(Node& node, std::vector<std::string*>& texts) {
  if (node.type == Node::Type::Text) texts.push_back(&node.text);
  for (Node& child : node.children) collect_texts(child, texts);
}

// Every Matrix link shows its mention label as its text.
void relabel_mention_links(Node& node) {
  if (node.type == Node::Type::Element && node.name == "a") {
    if (const std::string* href = attribute(node, "href")) {
      if (auto target = links::parse_matrix_link(*href)) {
        std::vector<std::string*> texts;
        collect_texts(node, texts);
        // A link without any text node, such as one around a picture, has no place for a label and
        // is left as it is.
        if (texts.empty()) return;
        std::string text;
        // The full text is joined before the first node is overwritten. For "<a>Al<b>ice</b></a>"
        // it is "Alice": the label goes into the first text node, and the one in b is emptied so
        // that the name does not show twice.
        for (const std::string* t : texts) text += *t;
        *texts.front() = mention_label(target->kind == links::MatrixLinkTarget::Kind::User, target->id, text);
        for (std::size_t i = 1; i < texts.size(); ++i) texts[i]->clear();
        return;
      }
    }
  }
  // Only nodes that are not Matrix links get here, so a relabelled link is not searched again.
  for (Node& child : node.children) relabel_mention_links(child);
}

// HTML elements that take no content: both writers leave out their end tag and whatever children
// they have.
constexpr std::array void_elements = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source", "track", "wbr"};

bool is_void(std::string_view name) {
  return std::any_of(void_elements.begin(), void_elements.end(), [&](const char* v) { return name == v; });
}

// True for a source under one of the three pill schemes. The check serves both passes: serialize
// uses it to drop such images from received HTML, and the drawing pass uses it to recognise the
// ones pill_anchor wrote.
bool has_pill_source(const Node& node) {
  const std::string* src = attribute(node, "src");
  if (!src) return false;
  for (std::string_view scheme : {room_mention_scheme, room_id_scheme, user_mention_scheme})
    if (src->starts_with(scheme)) return true;
  return false;
}

// Writes the tree back as HTML and swaps links to rooms and users for pills. It reads the dropped
// marks and the new labels, so it has to run after trimming and relabelling.
void serialize(Node& node, const std::vector<RoomMentionTarget>& targets, std::span<const MemberSummary> members, std::string& out) {
  if (node.dropped) return;
  if (node.type == Node::Type::Text) {
    // The tree holds decoded text, so without escaping, a received "&lt;b&gt;" would come back as
    // a real tag.
    out += escape_html(node.text);
    return;
  }
  if (node.type == Node::Type::Other) {
    for (Node& child : node.children) serialize(child, targets, members, out);
    return;
  }
  // Only pills the preparation itself writes are drawn as pills.
  if (node.name == "img" && has_pill_source(node)) return;
  if (node.name == "a") {
    if (const std::string* href = attribute(node, "href")) {
      // A pill replaces the whole link, its text and children included. The room and user
      // functions each return nothing for the other kind of link, and a link that neither takes is
      // written as an ordinary element below.
      if (auto pill = room_mention_html(*href, targets)) {
        out += *pill;
        return;
      }
      if (auto pill = user_mention_html(*href, members)) {
        out += *pill;
        return;
      }
    }
  }
  out += '<';
  out += node.name;
  for (const auto& [key, value] : node.attrs) {
    out += ' ';
    out += key;
    out += "=\"";
    out += escape_html(value);
    out += '"';
  }
  out += '>';
  if (is_void(node.name)) return;
  for (Node& child : node.children) serialize(child, targets, members, out);
  out += "</";
  out += node.name;
  out += '>';
}

// The URL alphabet without padding gives only letters, digits, "-" and "_", so the label can stand
// in a source attribute without escaping.
std::string base64_label(std::string_view label) {
  return QByteArray(label.data(), static_cast<qsizetype>(label.size()))
      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
      .toStdString();
}

// A pill travels between the two passes as a link around one image: the source tells which pill it
// is, and the alternative text carries its label. The drawing pass matches exactly this shape.
std::string pill_anchor(std::string_view destination, std::string_view source, std::string_view label) {
  std::string out = "<a href=\"" + escape_html(destination) + "\"><img src=\"";
  // Written without escaping. Callers pass a scheme constant followed by an index or a base64
  // label.
  out += source;
  out += "\" height=\"20\" alt=\"" + escape_html(label) + "\"></a>";
  return out;
}

// A room id as a pill shows it: whole below 25 characters, else its first 12 and last 8.
std::string short_room_id(std::string_view id) {
  const QString text = qs(id);
  // Counted and cut in code points, so no character is split. An id of 30 characters shows as 12,
  // the ellipsis and 8, which makes 21.
  const std::u32string scalars = text.toStdU32String();
  if (scalars.size() < 25) return std::string(id);
  return QString::fromStdU32String(scalars.substr(0, 12)).toStdString() + "…" +
         QString::fromStdU32String(scalars.substr(scalars.size() - 8)).toStdString();
}

// Pill and link colours of the rich text.
constexpr std::string_view pill_style = "color:#6BD8B2;background-color:#244A3D;";
// For the pill that mentions the signed-in user, whose id the caller passes as own_user_id.
constexpr std::string_view own_pill_style = "color:#FFFFFF;background-color:#3D8C6E;font-weight:600;";
// For links that do not lead into Matrix; those that do use the pill colours.
constexpr std::string_view link_style = "color:#00A8FC;";

bool is_pill_image(const Node& node) { return node.type == Node::Type::Element && node.name == "img" && has_pill_source(node); }

// The target a known-room pill's source names: "tovren-room-mention:" and an index, an optional "+"
// then digits only, below the number of targets.
const RoomMentionTarget* room_pill_target(std::string_view source, const std::vector<RoomMentionTarget>& targets) {
  if (!source.starts_with(room_mention_scheme)) return nullptr;
  std::string_view digits = source.substr(room_mention_scheme.size());
  // std::from_chars accepts no plus sign, so a single one is taken off here.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return nullptr;
  std::size_t index = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  // An index that overflows fails with an error, and "12x" stops before the end; both give null.
  if (error != std::errc() || end != digits.data() + digits.size()) return nullptr;
  // The index was written against a list of targets that may have been longer than this one, so it
  // is checked before use.
  return index < targets.size() ? &targets[index] : nullptr;
}

// The colour is part of a URL, so its "#" is written as %23; a bare one would start a fragment.
std::string pill_icon(std::string_view name, int size) {
  return "<img src=\"image://tovren/icons/" + std::string(name) + ".svg?color=%236BD8B2\" width=\"" + std::to_string(size) +
         "\" height=\"" + std::to_string(size) + "\" style=\"vertical-align:middle;\">";
}

// A known room's pill: its space's initial and name and a chevron when it is in a space, then the
// icon of its kind and its name; a space shows only its initial and name.
std::string room_pill_content(const RoomMentionTarget& t) {
  std::string out;
  if (t.space_name) {
    const QString name = QString::fromStdString(*t.space_name);
    // An empty space name gives an empty initial, as at(0) needs at least one character.
    const QString initial = name.isEmpty() ? QString() : QString(name.at(0)).toUpper();
    out += "<b>" + escape_html(initial.toStdString()) + "</b>&nbsp;" + escape_html(*t.space_name) + "&nbsp;";
    // For a space, mention_targets stores its own name as the space name, so going on would show
    // that name twice.
    if (t.kind == RoomKind::Space) return out;
    out += pill_icon("chevron-right", 10) + "&nbsp;";
  }
  // Voice rooms show a speaker, direct chats a user, and other kinds a hash.
  const char* icon = t.kind == RoomKind::Voice ? "speaker" : t.kind == RoomKind::Direct ? "user" : "hash";
  out += pill_icon(icon, 16) + "&nbsp;" + escape_html(t.name);
  return out;
}

// The drawing pass. It copies most elements through as they are, restyles links, turns pill images
// into coloured spans and drops other images. It does not look at the dropped marks, because it
// works on a tree freshly parsed from prepared HTML.
void write_rich_text(Node& node, const std::optional<std::string>& own_user_id, const std::vector<RoomMentionTarget>& targets,
                     std::string& out) {
  if (node.type == Node::Type::Text) {
    out += escape_html(node.text);
    return;
  }
  if (node.type == Node::Type::Other) {
    for (Node& child : node.children) write_rich_text(child, own_user_id, targets, out);
    return;
  }
  if (node.name == "img" && !is_pill_image(node)) return;  // pictures of the body are not loaded inline
  if (node.name == "a") {
    const std::string* href = attribute(node, "href");
    const std::string destination = href ? *href : std::string();
    // The shape that pill_anchor writes: a link whose only child is a pill image. A pill image
    // elsewhere falls through and is copied as an element.
    if (node.children.size() == 1 && is_pill_image(node.children.front())) {
      const std::string* alt = attribute(node.children.front(), "alt");
      const auto target = links::parse_matrix_link(destination);
      // Needs both a user link and a known own id; without an own id, no pill is drawn in the
      // stronger colours.
      const bool own = target && target->kind == links::MatrixLinkTarget::Kind::User && own_user_id && target->id == *own_user_id;
      out += "<a href=\"" + escape_html(destination) + "\" style=\"text-decoration:none;\"><span style=\"";
      out += own ? own_pill_style : pill_style;
      const std::string* source = attribute(node.children.front(), "src");
      // Null for room-id and user pills, whose source holds a label and no index; those show the
      // alternative text.
      const RoomMentionTarget* room = source ? room_pill_target(*source, targets) : nullptr;
      out += "\">&nbsp;" + (room ? room_pill_content(*room) : escape_html(alt ? *alt : std::string())) + "&nbsp;</span></a>";
      return;
    }
    // A Matrix link that stayed a link is drawn in the pill colours.
    const bool matrix = links::parse_matrix_link(destination).has_value();
    out += "<a";
    // Only the link target is carried over; other attributes of the link are left out, so its look
    // comes from the style added here.
    if (href) out += " href=\"" + escape_html(destination) + "\"";
    out += " style=\"";
    out += matrix ? pill_style : link_style;
    out += "\">";
    for (Node& child : node.children) write_rich_text(child, own_user_id, targets, out);
    out += "</a>";
    return;
  }
  out += '<';
  out += node.name;
  for (const auto& [key, value] : node.attrs) out += ' ' + key + "=\"" + escape_html(value) + '"';
  out += '>';
  if (is_void(node.name)) return;
  for (Node& child : node.children) write_rich_text(child, own_user_id, targets, out);
  out += "</" + node.name + '>';
}

}  // namespace

// Keeps the order and number of the links, since a pill stores the position of its target in this
// list.
std::vector<RoomMentionTarget> mention_targets(const std::vector<RoomLink>& links) {
  std::unordered_map<std::string_view, const RoomLink*> by_id;
  // The keys are views into the links, which outlive the map. When an id occurs twice, the first
  // link wins.
  for (const RoomLink& link : links) by_id.try_emplace(link.id, &link);
  std::vector<RoomMentionTarget> targets;
  targets.reserve(links.size());
  for (const RoomLink& link : links) {
    // The two empty values are filled in below when they apply; a room whose parent space is not
    // in the list keeps no space name.
    RoomMentionTarget t{link.id, link.addresses, link.display_name, std::nullopt, std::nullopt, link.kind};
    // A space (by its own kind) names itself, even when another space lists it; any other room the
    // space that lists it.
    if (link.own_kind.value_or(link.kind) == RoomKind::Space) t.space_name = link.display_name;
    else if (link.parent_space)
      if (auto found = by_id.find(*link.parent_space); found != by_id.end()) t.space_name = found->second->display_name;
    targets.push_back(std::move(t));
  }
  return targets;
}

namespace {
// The text of received HTML in the lines it is drawn in: the line breaks of its text kept (a code
// block's lines), one after each line break element and each block.
std::u32string text_in_lines(std::string_view html) {
  // Elements that end a line. Table cells are not among them, so the cells of one row stay on one
  // line.
  static const std::set<std::string, std::less<>> blocks = {"p", "div", "li", "tr", "pre", "blockquote", "h1", "h2",
                                                             "h3", "h4", "h5", "h6", "ul", "ol", "table"};
  std::string text;
  auto walk = [&](auto&& self, const Node& node) -> void {
    // mx-reply holds the quoted message of a reply, which is not part of the text of this one.
    if (node.type == Node::Type::Element && node.name == "mx-reply") return;
    if (node.type == Node::Type::Text) text += node.text;
    for (const Node& child : node.children) self(self, child);
    // The break comes after the children: "<p>a</p><p>b</p>" gives "a", a break, "b", a break.
    // Nested blocks each add one, so a list with one item ends in two.
    if (node.type == Node::Type::Element && (node.name == "br" || blocks.contains(node.name))) text += '\n';
  };
  for (const Node& node : parse_fragment(html)) walk(walk, node);
  return qs(text).toStdU32String();
}
}  // namespace

// The position of the break that ends the last allowed line, or the whole size when there are
// fewer breaks. For "a\nb\nc" and two lines it is 3, so the text before it is "a\nb".
std::size_t characters_within_lines(std::u32string_view text, std::size_t lines) {
  std::size_t breaks = 0;
  for (std::size_t at = 0; at < text.size(); ++at)
    if (text[at] == U'\n' && ++breaks == lines) return at;
  return text.size();
}

namespace {
// Characters above U+FFFF, many emoji among them, count as astral_layout_weight instead of one.
std::size_t layout_weight(char32_t c) { return c > 0xFFFF ? astral_layout_weight : 1; }
}  // namespace

// Finds where each part begins in one walk, closing a part at its line bound or its weight bound,
// whichever comes first. The list starts with 0 even for an empty text, so there is at least one
// part.
std::vector<std::size_t> part_starts(std::u32string_view text) {
  std::vector<std::size_t> starts{0};
  std::size_t weight = 0, lines = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == U'\n' && ++lines == expanded_part_lines) {
      // A part cut at its line bound leaves that line break out.
      if (at + 1 < text.size()) starts.push_back(at + 1);
      weight = lines = 0;
      continue;
    }
    weight += layout_weight(text[at]);
    // A part may reach the bound exactly. With a bound of 3, "abcd" gets the starts 0 and 3, and
    // the weight restarts at that of "d", which belongs to the new part.
    if (weight > expanded_part_characters) {  // the next part begins with this character
      starts.push_back(at);
      weight = layout_weight(text[at]);
      lines = 0;
    }
  }
  return starts;
}

// Parts are counted from 0 in code and from 1 on screen: part 0 of 3 reads "Part 1 of 3".
std::string body_part_label(std::size_t part, std::size_t parts) {
  return "Part " + std::to_string(part + 1) + " of " + std::to_string(parts);
}

// Chooses among three forms: a short cut while the message is collapsed, one part of a text too
// long to lay out whole, or the full body with its formatting and pills. Each later form is tried
// only when the earlier ones do not apply.
MessageBody message_body(const ChatMessage& message, bool expanded, const std::vector<RoomMentionTarget>& targets,
                         std::span<const MemberSummary> members, std::size_t part) {
  MessageBody out;
  const std::string_view body = trimmed(shown_body(message));
  // A deleted message, or media without a caption, returns with shown false. An empty body without
  // media is still shown.
  if (message.redacted || (body.empty() && message.media_kind)) return out;
  out.shown = true;
  const std::u32string scalars = qs(body).toStdU32String();
  // Measured in bytes of HTML, because markup can be large while the plain body is short.
  const bool long_html = message.formatted_body && message.formatted_body->size() > collapsed_html_bytes;
  // The text shown cut: its first characters within its first lines, then "…" on a line of its own.
  const auto cut_to = [](const std::u32string& text, std::size_t characters, std::size_t lines) {
    // Whichever bound comes first decides. Nothing is returned when the text fits, which tells the
    // caller that no cut was needed.
    const std::size_t end = std::min(characters, characters_within_lines(text, lines));
    if (end >= text.size()) return std::optional<std::string>();
    return std::optional<std::string>(QString::fromStdU32String(text.substr(0, end)).toStdString() + "\n…");
  };
  const auto formatted_text = [&] {
    return qs(plain_message_text(body, port::sanitized_message_html(*message.formatted_body))).toStdU32String();
  };
  std::optional<std::string> collapsed = cut_to(scalars, collapsed_body_characters, collapsed_body_lines);
  if ((collapsed || long_html) && !expanded) {
    // The plain body fits but the HTML is long, so the cut is made from the text of the HTML. If
    // that fits as well, it is shown whole, with the ellipsis still marking that there is more to
    // expand.
    if (!collapsed) {
      const std::u32string text = formatted_text();
      collapsed = cut_to(text, collapsed_body_characters, collapsed_body_lines)
                      .value_or(QString::fromStdU32String(text).toStdString() + "\n…");
    }
    // A collapsed message is drawn from text, so formatting and pills appear only once it is
    // expanded.
    out.html = segments_to_html(split_link_spans(*collapsed));
    out.collapsed = true;
    return out;
  }
  // A text longer than one part shows the part asked for: as plain text unless it holds a link.
  const auto in_parts = [&](std::u32string text) {
    while (!text.empty() && text.back() == U'\n') text.pop_back();
    const std::vector<std::size_t> starts = part_starts(text);
    // One part means that the text fits; the caller then goes on to the full form, and nothing in
    // the result has been changed yet.
    if (starts.size() < 2) return false;
    out.parts = starts.size();
    // A part number past the end shows the last part, for example when an edit made the message
    // shorter.
    out.part = std::min(part, out.parts - 1);
    const std::size_t from = starts[out.part];
    std::size_t to = out.part + 1 < starts.size() ? starts[out.part + 1] : text.size();
    if (to > from && to < text.size() && text[to - 1] == U'\n') --to;  // the line break between two parts
    const std::string shown = QString::fromStdU32String(text.substr(from, to - from)).toStdString();
    std::vector<TextSegment> spans = split_link_spans(shown);
    out.plain = std::none_of(spans.begin(), spans.end(), [](const TextSegment& s) { return s.is_link; });
    // With plain set, html carries the text itself, without escaping; otherwise it is real markup.
    out.html = out.plain ? shown : segments_to_html(spans);
    return true;
  };
  // Fewer bytes than a part's characters or twice its lines cannot make more than one part.
  if (message.formatted_body &&
      message.formatted_body->size() > std::min(expanded_part_characters, 2 * expanded_part_lines)) {
    // Parts are cut from text, so a message this long loses its formatting. When it makes only one
    // part, control falls through to the prepared HTML.
    if (in_parts(text_in_lines(port::sanitized_message_html(*message.formatted_body)))) return out;
  }
  if (message.formatted_body) {
    out.html = prepare_message_html(*message.formatted_body, targets, members);
  } else if (!in_parts(scalars)) {
    out.html = segments_to_html(split_link_spans(body));
  }
  return out;
}

// Puts a zero-width space into long words so that a line can wrap inside them. This version is for
// plain text, where "<" and "&" are ordinary characters.
std::string with_text_break_chances(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 256);
  std::size_t run = 0;  // characters of the current word
  for (std::size_t at = 0; at < text.size();) {
    auto [cp, len] = code_point_at(text, at);
    // A no-break space keeps its two neighbours on one line, so it counts as part of the word.
    if (is_white_space(cp) && cp != 0xA0) {
      run = 0;
    } else if (++run > word_break_characters) {
      // Goes before the character that would exceed the limit, and that character starts the new
      // count. With a limit of 3, "abcdef" becomes "abc", the break chance, "def".
      out += "\u200B";
      run = 1;
    }
    out.append(text.substr(at, len));
    at += len;
  }
  return out;
}

// The same for HTML: tags are copied untouched and entities count as one character, so a break
// chance lands only between visible characters.
std::string with_break_chances(std::string_view html) {
  std::string out;
  out.reserve(html.size() + html.size() / 32);
  std::size_t run = 0;  // characters of the current word
  bool in_tag = false;
  for (std::size_t at = 0; at < html.size();) {
    const char c = html[at];
    // Nothing may be inserted here, or link targets and styles would change. The first ">" ends
    // the tag, so one inside an attribute value has to arrive escaped.
    if (in_tag) {
      out += c;
      ++at;
      if (c == '>') in_tag = false;
      continue;
    }
    if (c == '<') {
      in_tag = true;
      // A line break ends the word; other tags (a link, bold) do not.
      if (html.substr(at, 3) == "<br" || html.substr(at, 2) == "<p" || html.substr(at, 4) == "</p>") run = 0;
      out += c;
      ++at;
      continue;
    }
    std::size_t len = 1;
    bool white = false;
    if (c == '&') {  // an entity is one character
      const std::size_t end = html.find(';', at);
      // For "&amp;" the semicolon is 4 bytes on and the length is 5. An ampersand with no
      // semicolon within 10 bytes is taken as a character by itself.
      len = end != std::string_view::npos && end - at <= 10 ? end + 1 - at : 1;
    } else {
      auto [cp, cp_len] = code_point_at(html, at);
      len = cp_len;
      white = is_white_space(cp) && cp != 0xA0;
    }
    if (white) {
      run = 0;
    } else if (++run > word_break_characters) {
      out += "\u200B";
      run = 1;
    }
    out.append(html.substr(at, len));
    at += len;
  }
  return out;
}

// Expects the output of prepare_message_html, and the same targets that were used there, as room
// pills refer to them by index.
std::string rich_text_html(std::string_view prepared_html, const std::optional<std::string>& own_user_id,
                           const std::vector<RoomMentionTarget>& targets) {
  std::vector<Node> nodes = parse_fragment(prepared_html);
  std::string out;
  for (Node& node : nodes) write_rich_text(node, own_user_id, targets, out);
  return out;
}

// The spans joined in order give back the input exactly; nothing is dropped or changed.
std::vector<TextSegment> split_link_spans(std::string_view text) {
  std::vector<TextSegment> spans;
  std::string_view rest = text;
  while (!rest.empty()) {
    std::size_t start = std::string_view::npos;
    // npos is the largest value, so the minimum is the earliest scheme found, or npos when there
    // is none.
    for (std::string_view scheme : {"http://", "https://", "matrix:"}) start = std::min(start, rest.find(scheme));
    if (start == std::string_view::npos) {
      spans.push_back({std::string(rest), false});
      break;
    }
    if (start > 0) spans.push_back({std::string(rest.substr(0, start)), false});
    std::size_t end = start;
    while (end < rest.size()) {
      auto [cp, len] = code_point_at(rest, end);
      if (is_white_space(cp)) break;
      end += len;
    }
    // Trailing punctuation goes back to the rest and becomes plain text in the next round. Each
    // scheme ends in ":" or "/", which are not taken off, so the candidate is never empty and the
    // loop moves forward.
    std::string_view candidate = rest.substr(start, end - start);
    while (trailing_link_punctuation(candidate.back())) candidate.remove_suffix(1);
    // "matrix:" can also occur in ordinary prose, so it has to parse as a Matrix link; the web
    // schemes are taken as they are.
    const bool link = candidate.starts_with("matrix:") ? links::parse_matrix_link(candidate).has_value() : true;
    spans.push_back({std::string(candidate), link});
    rest.remove_prefix(start + candidate.size());
  }
  return spans;
}

// Gives the words of a message on one line, without quoted lines or words that are only Matrix
// links. The HTML is read when there is any, else the plain body line by line.
std::string plain_message_text(std::string_view body, const std::optional<std::string>& formatted_body) {
  std::string source;
  if (formatted_body) {
    std::vector<Node> nodes = parse_fragment(*formatted_body);
    // Text content with a blank between nodes, so words of adjacent blocks stay apart.
    auto walk = [&](auto&& self, Node& node) -> void {
      if (node.type == Node::Type::Element && node.name == "mx-reply") return;
      if (node.type == Node::Type::Text) source += node.text;
      for (Node& child : node.children) self(self, child);
      // Added after each element that has children, inline ones too: "<p>a</p><p>b</p>" gives "a b
      // ". Extra blanks do no harm, since the words are split and joined again below.
      if (node.type == Node::Type::Element && !node.children.empty()) source += ' ';
      if (node.type == Node::Type::Element && node.name == "br") source += ' ';
    };
    for (Node& node : nodes) walk(walk, node);
  } else {
    std::size_t at = 0;
    bool first = true;
    // A body that ends in a break has one last empty line at its size, hence "<="; after it, the
    // position passes the size and the loop ends.
    while (at <= body.size()) {
      std::size_t end = body.find('\n', at);
      if (end == std::string_view::npos) end = body.size();
      std::string_view line = body.substr(at, end - at);
      if (line.ends_with('\r') && end < body.size()) line.remove_suffix(1);
      const std::string_view content = line.substr(leading_white_space(line));
      // A quoted line is recognised after its leading white space, so an indented quote is left
      // out as well.
      if (!content.starts_with('>')) {
        if (!first) source += '\n';
        source += line;
        first = false;
      }
      at = end + 1;
    }
  }
  std::string out;
  for (std::string_view word : words_of(source)) {
    if (is_matrix_link_word(word)) continue;
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

// For text placed between tags: besides double quotes it has apostrophes and line breaks handled,
// where escape_html asks only for double quotes.
std::string escape_html_text(std::string_view text) {
  return html_escaped(text, {.double_quote = true, .apostrophe = true, .line_breaks = true});
}

std::string escape_html(std::string_view text) { return html_escaped(text, {.double_quote = true}); }

std::string segments_to_html(const std::vector<TextSegment>& segments) {
  std::string out;
  for (const TextSegment& segment : segments) {
    // One escaped form serves as target and as text. A link span ends at white space, so it holds
    // no line break that could get into the target.
    const std::string escaped = escape_html_text(segment.text);
    if (segment.is_link) {
      out += "<a href=\"" + escaped + "\">" + escaped + "</a>";
    } else {
      out += escaped;
    }
  }
  return out;
}

std::string mention_label(bool user, std::string_view id, std::string_view link_text) {
  const char sigil = user ? '@' : '#';
  // Also removes the U+2005 padding of an earlier label, so labelling a label again gives the same
  // result.
  std::string_view name = trimmed(link_text);
  // A link whose text is missing or is itself a Matrix link has no readable name, so its id is
  // shown.
  if (name.empty() || links::parse_matrix_link(name)) name = id;
  while (!name.empty() && name.front() == sigil) name.remove_prefix(1);
  // Leading signs were removed first, so "Ann", "@Ann" and "@@Ann" all give one "@" before the
  // name.
  return "\u2005" + std::string(1, sigil) + std::string(name) + "\u2005";
}

// A room in the list is matched by id or by alias, and the first match wins. An unknown room gets
// a pill with its shortened id, and an unknown alias returns nothing, so its link stays a link.
std::optional<std::string> room_mention_html(std::string_view destination, const std::vector<RoomMentionTarget>& targets) {
  const auto target = links::parse_matrix_link(destination);
  if (!target || target->kind != links::MatrixLinkTarget::Kind::Room) return std::nullopt;
  const std::string& key = target->id;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const RoomMentionTarget& t = targets[i];
    if (t.id != key && std::find(t.aliases.begin(), t.aliases.end(), key) == t.aliases.end()) continue;
    const std::string label =
        t.space_name && t.kind != RoomKind::Space ? *t.space_name + " › " + t.name : t.name;
    // The position in the list goes into the source, and the drawing pass uses it to find the
    // room's icon and space.
    return pill_anchor(destination, std::string(room_mention_scheme) + std::to_string(i), label);
  }
  if (!key.starts_with('!')) return std::nullopt;
  std::string label = short_room_id(key);
  if (!target->via.empty()) {
    // With three servers the label reads: short id, " via ", the first server, " +2".
    label += " via " + target->via.front();
    if (target->via.size() > 1) label += " +" + std::to_string(target->via.size() - 1);
  }
  return pill_anchor(destination, std::string(room_id_scheme) + base64_label(label), label);
}

// A banned member is passed over like someone who is not in the list, and so is a name that is
// empty or merely repeats the id; the label is then made from the id alone.
std::string user_pill_label(std::string_view user_id, std::span<const MemberSummary> members) {
  const auto member = std::find_if(members.begin(), members.end(), [&](const MemberSummary& m) {
    return m.user_id == user_id && m.membership != MemberMembership::Banned;
  });
  if (member == members.end() || member->name.empty() || member->name == user_id) return drawn_name(user_id);
  return "@" + room_names_of(members)->drawn(user_id, member->name);
}

// A user need not be a member to get a pill; the member list only affects the label.
std::optional<std::string> user_mention_html(std::string_view destination, std::span<const MemberSummary> members) {
  const auto target = links::parse_matrix_link(destination);
  if (!target || target->kind != links::MatrixLinkTarget::Kind::User) return std::nullopt;
  const std::string label = user_pill_label(target->id, members);
  return pill_anchor(destination, std::string(user_mention_scheme) + base64_label(label), label);
}

std::string prepare_message_html(std::string_view formatted_body, const std::vector<RoomMentionTarget>& targets,
                                 std::span<const MemberSummary> members) {
  // Sanitizing comes first, so that all later steps, and the pills they add, work on the filtered
  // markup.
  std::vector<Node> nodes = parse_fragment(port::sanitized_message_html(formatted_body));
  for (Node& node : nodes)
    if (trim_edge(node, true) == Trim::Stop) break;
  // The second loop trims from the back. Both run before relabelling, because the padding of a
  // label counts as white space and would be cut from a mention at the edge of the message.
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
    if (trim_edge(*it, false) == Trim::Stop) break;
  for (Node& node : nodes) relabel_mention_links(node);
  std::string out;
  for (Node& node : nodes) serialize(node, targets, members, out);
  return out;
}

// The order is a ranking: a failed send outranks a pending one, and either outranks an undecrypted
// event.
BodyTone message_body_tone(bool send_failed, bool pending, std::string_view event_type) {
  if (send_failed) return BodyTone::SendFailed;
  if (pending) return BodyTone::Pending;
  if (event_type == "m.room.encrypted") return BodyTone::Undecryptable;
  return BodyTone::Normal;
}

std::string body_tone_colour(BodyTone tone, bool high_contrast) {
  switch (tone) {
    case BodyTone::SendFailed: return "#FF8B8E";
    case BodyTone::Pending: return high_contrast ? "#D5D5D5" : "#949BA4";
    case BodyTone::Undecryptable: return "#D6A85C";
    // Normal leaves the switch for the return below. High contrast changes only the pending and
    // the normal colour.
    case BodyTone::Normal: break;
  }
  return high_contrast ? "#FFFFFF" : "#DBDEE1";
}

// Takes the quoted lines off the front of a reply. For "> a\n> b\n\nyes" the two quote lines and
// one blank line go, and "yes" remains. A message that is not a reply keeps its quotes. The result
// is a view into the message, which must outlive it.
std::string_view shown_body(const ChatMessage& message) {
  const std::string_view body = message.body;
  if (!message.reply_to || !body.starts_with('>')) return body;
  std::size_t at = 0;
  while (at < body.size() && body[at] == '>') {
    const std::size_t end = body.find('\n', at);
    // The quote runs to the end of the body, so there is no answer to show and the body is kept
    // whole.
    if (end == std::string_view::npos) return body;
    at = end + 1;
  }
  std::string_view answer = body.substr(at);
  if (answer.starts_with("\r\n")) answer.remove_prefix(2);
  else if (answer.starts_with('\n')) answer.remove_prefix(1);
  // An answer of white space only would leave the message blank, so the body is shown with its
  // quote.
  return trimmed(answer).empty() ? body : answer;
}

std::string reply_preview_line(std::string_view body) {
  std::string_view line = body.substr(0, body.find('\n'));
  // The "\r" belongs to the line ending only if a "\n" followed; at the end of the body it is
  // kept.
  if (line.size() != body.size() && line.ends_with('\r')) line.remove_suffix(1);
  return std::string(line);
}

namespace {

// Elements whose text stands apart from the text around it.
bool is_block(std::string_view name) {
  static constexpr std::string_view blocks[] = {"p",  "div", "br", "li", "ul", "ol", "blockquote", "pre", "hr", "h1", "h2",
                                                "h3", "h4",  "h5", "h6", "table", "tr", "td", "th", "details", "summary"};
  return std::find(std::begin(blocks), std::end(blocks), name) != std::end(blocks);
}

// Collects the text as it is read aloud. Inline elements add nothing, so "<b>a</b>b" stays one
// word, while "<p>a</p>b" becomes two.
void append_spoken(const Node& node, std::string& out) {
  if (node.type == Node::Type::Text) {
    out += node.text;
    return;
  }
  if (node.type == Node::Type::Element && node.name == "mx-reply") return;
  if (node.type == Node::Type::Element && node.name == "img") {
    // A pill reads as its label; a picture of the body is not drawn.
    if (const std::string* alt = attribute(node, "alt"); alt && has_pill_source(node)) out += *alt;
    return;
  }
  const bool block = node.type == Node::Type::Element && is_block(node.name);
  if (block) out += ' ';
  for (const Node& child : node.children) append_spoken(child, out);
  if (block) out += ' ';
}

}  // namespace

std::string message_spoken_text(const ChatMessage& message, const std::vector<RoomMentionTarget>& targets,
                                std::span<const MemberSummary> members) {
  // A deleted message shows its card: "Message deleted", with the reason when there is one.
  if (message.redacted) return std::string(trimmed(message.body));
  // Asked for expanded, so the text comes without the collapsed form's ellipsis and mentions
  // arrive as pills with their labels.
  const MessageBody body = message_body(message, true, targets, members);
  if (!body.shown) return {};
  std::string text;
  for (const Node& node : parse_fragment(body.html)) append_spoken(node, text);
  // The thin spaces a mention's label stands between are its padding, not words apart.
  for (std::size_t at = text.find("\u2005"); at != std::string::npos; at = text.find("\u2005", at)) text.erase(at, 3);
  std::string out;
  // Joins the words with single blanks, which removes the extra ones put around blocks.
  for (std::string_view word : words_of(text)) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  const std::u32string scalars = qs(out).toStdU32String();
  // The length is limited in code points, with the same bound as a collapsed body, so a long
  // message is not read out whole and no character is split.
  if (scalars.size() <= collapsed_body_characters) return out;
  return QString::fromStdU32String(scalars.substr(0, collapsed_body_characters)).toStdString();
}

std::string message_accessible_label(const std::string& display_name, const std::string& time_text, const ChatMessage& message,
                                     const std::vector<RoomMentionTarget>& targets, std::span<const MemberSummary> members) {
  std::string label = display_name + ", " + time_text;
  // Each later piece is added only when it applies, and several can follow one another: "Ann,
  // 10:32. hi. Edited. Sending".
  if (const std::string text = message_spoken_text(message, targets, members); !text.empty()) label += ". " + text;
  if (message.media_kind) label += ". " + *message.media_kind + " attachment";
  if (message.media_filename) label += ": " + *message.media_filename;
  if (message.edited) label += ". Edited";
  if (message.pending) label += ". Sending";
  if (message.redacted) label += ". Deleted";
  return label;
}

}  // namespace tovren::ui
