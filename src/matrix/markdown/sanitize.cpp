#include "matrix/markdown/sanitize.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "html_names.h"
#include "short_texts.h"

namespace tovren::matrix {
namespace {

constexpr int max_depth = 100;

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

void write_node(const GumboNode* node, std::string& out, int depth);

void write_children(const GumboElement& el, std::string& out, int depth) {
  for (unsigned i = 0; i < el.children.length; ++i) {
    write_node(static_cast<const GumboNode*>(el.children.data[i]), out, depth + 1);
  }
}

void write_node(const GumboNode* node, std::string& out, int depth) {
  if (depth > max_depth) return;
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
    write_children(el, out, depth);
    return;
  }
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
  write_children(el, out, depth);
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

}  // namespace

std::string sanitize_message_html(std::string_view html) {
  std::string source(html);
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, source.data(), source.size());
  std::string out;
  if (const GumboNode* body = find_body(output->root)) write_children(body->v.element, out, 0);
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return out;
}

}  // namespace tovren::matrix
