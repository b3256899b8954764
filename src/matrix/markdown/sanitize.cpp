#include "matrix/markdown/sanitize.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <mutex>
#include <unordered_map>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "accounts/identity.h"
#include "base/bounded_cache.h"
#include "base/html_names.h"
#include "base/short_texts.h"

namespace tovren::matrix {
namespace {

constexpr std::array allowed_tags = {
    "font", "del", "h1", "h2", "h3", "h4", "h5", "h6", "blockquote", "p", "a", "ul", "ol", "sup", "sub", "li",
    "b", "i", "u", "strong", "em", "s", "strike", "code", "hr", "br", "div", "table", "thead", "tbody", "tr",
    "th", "td", "caption", "pre", "span", "img", "details", "summary"};

// Elements whose content is never message text.
constexpr std::array dropped_with_content = {"mx-reply", "script", "style", "template", "title", "noscript",
                                             "iframe", "object", "embed", "textarea", "select", "head", "svg", "math"};

constexpr std::array void_tags = {"br", "hr", "img"};

template <std::size_t N>
bool among(const std::array<const char*, N>& list, std::string_view name) {
  return std::any_of(list.begin(), list.end(), [&](const char* s) { return name == s; });
}

bool is_hex_colour(std::string_view v) {
  return v.size() == 7 && v[0] == '#' &&
         std::all_of(v.begin() + 1, v.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

bool allowed_link(std::string_view href) {
  std::string l = html_lower(href.substr(0, 16));
  for (const char* scheme : {"https://", "http://", "ftp://", "mailto:", "magnet:", "matrix:"}) {
    if (l.starts_with(scheme)) return true;
  }
  return false;
}

// Whether the attribute may stay on the element, with its value checked where it can carry a URL or
// a colour.
bool allowed_attribute(std::string_view tag, std::string_view name, std::string_view value) {
  if (tag == "font") {
    if (name == "color" || name == "data-mx-color" || name == "data-mx-bg-color") return is_hex_colour(value);
    return false;
  }
  if (tag == "span") {
    if (name == "data-mx-color" || name == "data-mx-bg-color") return is_hex_colour(value);
    return name == "data-mx-spoiler" || name == "data-mx-maths";
  }
  if (tag == "a") {
    if (name == "href") return allowed_link(value);
    return name == "name" || name == "target";
  }
  if (tag == "img") {
    if (name == "src") return value.starts_with("mxc://");
    return name == "width" || name == "height" || name == "alt" || name == "title";
  }
  if (tag == "ol") return name == "start";
  if (tag == "code") return name == "class" && value.starts_with("language-");
  if (tag == "div") return name == "data-mx-maths";
  return false;
}

void escape_into(std::string& out, std::string_view text, bool attribute) {
  append_html_escaped(out, text, {.double_quote = attribute});
}

constexpr std::array<const char*, 14> void_elements = {"area", "base", "br", "col", "embed", "hr", "img",
                                                       "input", "link", "meta", "param", "source", "track", "wbr"};

// Start tags that end an open paragraph, as the parser reads them.
constexpr std::array<const char*, 27> closes_paragraph = {
    "address", "article", "aside", "blockquote", "details", "div", "dl", "fieldset", "figure", "footer", "form", "h1", "h2", "h3",
    "h4", "h5", "h6", "header", "hr", "main", "nav", "ol", "p", "pre", "section", "table", "ul"};

// The elements open at a point of the HTML, as far as nesting goes: the start tags whose end tag
// may be left out (cells, rows, list items, paragraphs) end their open kin as the parser ends them.
class OpenElements {
 public:
  // Opens `name` (its kin ended first); whether it is kept.
  bool open(const std::string& name, int limit) {
    const auto end_kin = [&](std::initializer_list<const char*> kin, std::initializer_list<const char*> within) {
      long found = -1, boundary = -1;
      for (const char* k : kin) found = std::max(found, innermost(k));
      for (const char* w : within) boundary = std::max(boundary, innermost(w));
      if (found > boundary) close_from(static_cast<std::size_t>(found));
    };
    if (name == "td" || name == "th") end_kin({"td", "th"}, {"table"});
    else if (name == "tr") end_kin({"tr"}, {"table"});
    else if (name == "thead" || name == "tbody" || name == "tfoot") end_kin({"thead", "tbody", "tfoot"}, {"table"});
    else if (name == "li") end_kin({"li"}, {"ul", "ol"});
    else if (name == "dt" || name == "dd") end_kin({"dt", "dd"}, {"dl"});
    if (among(closes_paragraph, name) || name == "li" || name == "dt" || name == "dd") end_kin({"p"}, {"td", "th", "table", "button"});
    const bool kept = static_cast<int>(open_.size()) < limit;
    at_[name].push_back(open_.size());
    open_.push_back({name, kept});
    return kept;
  }

  // Ends the innermost open `name` and what it holds; whether its end tag is kept (none: it is not open).
  bool close(const std::string& name) {
    const long found = innermost(name);
    if (found < 0) return false;
    const bool kept = open_[static_cast<std::size_t>(found)].kept;
    close_from(static_cast<std::size_t>(found));
    return kept;
  }

 private:
  struct Open {
    std::string name;
    bool kept;
  };
  long innermost(const std::string& name) const {
    auto found = at_.find(name);
    return found == at_.end() || found->second.empty() ? -1 : static_cast<long>(found->second.back());
  }
  void close_from(std::size_t index) {
    while (open_.size() > index) {
      at_[open_.back().name].pop_back();
      open_.pop_back();
    }
  }
  std::vector<Open> open_;
  std::unordered_map<std::string, std::vector<std::size_t>> at_;  // each name's places in open_
};

// The HTML with the elements nested deeper than `limit` left out (their text stays). The parser
// checks the elements it holds open at many of the tags it meets, so a body of thousands of nested
// tags costs it seconds; the tree it gets from this holds a bounded depth. Tags are found as the
// parser finds them in well-formed HTML; anything odd left here is still the parser's to read, and
// what it makes still goes through the allow-list.
std::string without_deep_tags(std::string_view html, int limit) {
  std::string out;
  out.reserve(html.size());
  OpenElements open;
  std::size_t at = 0;
  while (at < html.size()) {
    const std::size_t lt = html.find('<', at);
    if (lt == std::string_view::npos) {
      out.append(html.substr(at));
      break;
    }
    out.append(html.substr(at, lt - at));
    if (html.substr(lt, 4) == "<!--") {
      const std::size_t end = html.find("-->", lt + 4);
      at = end == std::string_view::npos ? html.size() : end + 3;
      continue;  // comments carry nothing to show
    }
    const bool closing = lt + 1 < html.size() && html[lt + 1] == '/';
    const std::size_t name_at = lt + (closing ? 2 : 1);
    if (name_at >= html.size() || std::isalpha(static_cast<unsigned char>(html[name_at])) == 0) {
      out += '<';
      at = lt + 1;
      continue;
    }
    // The tag ends at the first '>' outside a quoted attribute value (one whose first character
    // after the '=' is a quote, as the parser reads it).
    std::size_t end = name_at;
    char quote = 0;
    bool value_starts = false;
    for (; end < html.size(); ++end) {
      const char c = html[end];
      if (quote) {
        if (c == quote) quote = 0;
        continue;
      }
      if (value_starts && (c == '"' || c == '\'')) {
        quote = c;
        value_starts = false;
        continue;
      }
      if (c == '>') break;
      if (c == '=') value_starts = true;
      else if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f') value_starts = false;
    }
    if (end >= html.size()) {  // an unfinished tag, which the parser drops
      out.append(html.substr(lt));
      break;
    }
    std::size_t name_end = name_at;
    while (name_end < end && std::isalnum(static_cast<unsigned char>(html[name_end])) != 0) ++name_end;
    const std::string name = html_lower(html.substr(name_at, name_end - name_at));
    bool kept = true;
    if (closing) kept = open.close(name);
    else if (!among(void_elements, name) && html[end - 1] != '/') kept = open.open(name, limit);
    if (kept) out.append(html.substr(lt, end + 1 - lt));
    at = end + 1;
  }
  return out;
}

// What the writer keeps over the whole body: table cells are counted across all its tables.
struct Output {
  std::string& out;
  int cells = 0;
  std::vector<std::string>* overflow_rows = nullptr;  // the rows of the table being written that did not fit
};

// Only the text of a subtree (nothing dropped with its content), walked without recursion: the
// subtree may be as deep as the input allows.
void write_text_of(const GumboNode* node, std::string& out) {
  std::vector<const GumboNode*> stack{node};
  while (!stack.empty()) {
    const GumboNode* n = stack.back();
    stack.pop_back();
    if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA) {
      escape_into(out, n->v.text.text, false);
      continue;
    }
    if (n->type != GUMBO_NODE_ELEMENT && n->type != GUMBO_NODE_TEMPLATE) continue;
    const GumboElement& el = n->v.element;
    if (among(dropped_with_content, html_tag_name(el))) continue;
    for (unsigned i = el.children.length; i > 0; --i) stack.push_back(static_cast<const GumboNode*>(el.children.data[i - 1]));
  }
}

bool is_cell(const GumboNode* node) {
  return node->type == GUMBO_NODE_ELEMENT && (node->v.element.tag == GUMBO_TAG_TD || node->v.element.tag == GUMBO_TAG_TH);
}

// A table row as one line of text: its cells' texts between " | ".
std::string row_as_text(const GumboElement& row) {
  std::string line;
  for (unsigned i = 0; i < row.children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(row.children.data[i]);
    if (!is_cell(child)) continue;
    if (!line.empty()) line += " | ";
    write_text_of(child, line);
  }
  return line;
}

void write_node(const GumboNode* node, Output& o, int depth);

void write_children(const GumboElement& el, Output& o, int depth) {
  for (unsigned i = 0; i < el.children.length; ++i) {
    write_node(static_cast<const GumboNode*>(el.children.data[i]), o, depth + 1);
  }
}

void write_node(const GumboNode* node, Output& o, int depth) {
  std::string& out = o.out;
  if (depth > max_element_depth) {
    write_text_of(node, out);
    return;
  }
  switch (node->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA:
      escape_into(out, node->v.text.text, false);
      return;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
      break;
    default:  // comments and the document node carry nothing to show
      return;
  }
  const GumboElement& el = node->v.element;
  std::string name = html_tag_name(el);
  if (among(dropped_with_content, name)) return;
  if (!among(allowed_tags, name)) {
    write_children(el, o, depth);
    return;
  }
  if (name == "tr" && o.overflow_rows) {
    int cells = 0;
    for (unsigned i = 0; i < el.children.length; ++i) cells += is_cell(static_cast<const GumboNode*>(el.children.data[i])) ? 1 : 0;
    if (o.cells + cells > max_table_cells || !o.overflow_rows->empty()) {
      o.overflow_rows->push_back(row_as_text(el));
      return;
    }
  }
  if (name == "td" || name == "th") ++o.cells;
  out += '<';
  out += name;
  for (unsigned i = 0; i < el.attributes.length; ++i) {
    const auto* attr = static_cast<const GumboAttribute*>(el.attributes.data[i]);
    std::string attr_name = html_lower(attr->name);
    if (!allowed_attribute(name, attr_name, attr->value)) continue;
    out += ' ';
    out += attr_name;
    out += "=\"";
    escape_into(out, attr->value, true);
    out += '"';
  }
  out += '>';
  if (among(void_tags, name)) return;
  if (name == "table") {
    std::vector<std::string> overflow;
    std::vector<std::string>* outer = std::exchange(o.overflow_rows, &overflow);
    write_children(el, o, depth);
    o.overflow_rows = outer;
    out += "</table>";
    for (const std::string& line : overflow) {
      out += line;
      out += "<br>";
    }
    return;
  }
  write_children(el, o, depth);
  out += "</";
  out += name;
  out += '>';
}

const GumboNode* find_body(const GumboNode* root) {
  if (root->type != GUMBO_NODE_ELEMENT) return nullptr;
  const GumboVector& children = root->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children.data[i]);
    if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_BODY) return child;
  }
  return nullptr;
}

// Where HTML longer than the bound is cut: at a character's start, and before a tag the cut would split.
std::size_t cut_point(std::string_view html) {
  if (html.size() <= max_html_bytes) return html.size();
  std::size_t cut = max_html_bytes;
  while (cut > 0 && (static_cast<unsigned char>(html[cut]) & 0xC0) == 0x80) --cut;
  const std::string_view kept = html.substr(0, cut);
  const std::size_t open = kept.rfind('<');
  if (open != std::string_view::npos && (kept.rfind('>') == std::string_view::npos || kept.rfind('>') < open)) cut = open;
  return cut;
}

// Long bodies are sanitised once: an open room's page is converted again on every refresh, with
// each of its messages. Keyed by the digest of what the sanitiser reads, so that no body a sender
// makes can stand in for another's.
constexpr std::size_t remembered_from_bytes = 4096;
constexpr std::size_t remembered_bytes = std::size_t{4} << 20;

struct Remembered {
  std::mutex lock;
  BoundedCache<std::string> bodies{remembered_bytes};
};

Remembered& remembered() {
  static Remembered* held = new Remembered();  // lives as long as the sessions that use it
  return *held;
}

std::string sanitized(std::string_view html, std::size_t cut);

}  // namespace

std::string sanitize_message_html(std::string_view html) {
  const std::size_t cut = cut_point(html);
  if (cut < remembered_from_bytes) return sanitized(html, cut);
  const std::string key = sha256_hex(html.substr(0, cut)) + (cut < html.size() ? "+" : "");
  Remembered& held = remembered();
  {
    std::lock_guard guard(held.lock);
    if (const std::string* out = held.bodies.find(key)) return *out;
  }
  std::string out = sanitized(html, cut);
  std::lock_guard guard(held.lock);
  held.bodies.put(key, out, out.size());
  return out;
}

namespace {

std::string sanitized(std::string_view html, std::size_t cut) {
  // Deeper than the writer keeps, so what the parser adds (a table's body, a list's item) stays.
  std::string source = without_deep_tags(html.substr(0, cut), 2 * max_element_depth);
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, source.data(), source.size());
  std::string out;
  Output o{out};
  if (const GumboNode* body = find_body(output->root)) write_children(body->v.element, o, 0);
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  if (cut < html.size()) out += "…";
  return out;
}

}  // namespace

}  // namespace tovren::matrix
