/*
 * Renders the Markdown of an outgoing message with cmark-gfm and builds the JSON content to send.
 * The text is parsed once into a node tree; that tree first decides whether HTML is needed at all,
 * and only then is it rendered. Parser and tree are C objects owned through deleters, and the
 * parser has to outlive rendering because the list of attached extensions belongs to it.
 */
#include "matrix/markdown/markdown.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace tovren::matrix {
namespace {

// Raw HTML in the user's own text is kept (CMARK_OPT_UNSAFE): it is the user's message, and every
// receiver sanitises formatted bodies before showing them.
constexpr int render_options = CMARK_OPT_HARDBREAKS | CMARK_OPT_UNSAFE;

struct ParserDeleter {
  void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};
struct NodeDeleter {
  void operator()(cmark_node* n) const { cmark_node_free(n); }
};

// Registration is process-wide, so it runs once, before the first lookup by name. Autolink is not
// attached, so a bare web address stays ordinary text and does not by itself cause HTML.
std::unique_ptr<cmark_parser, ParserDeleter> make_parser() {
  static std::once_flag once;
  std::call_once(once, [] { cmark_gfm_core_extensions_ensure_registered(); });
  std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(render_options));
  for (const char* name : {"table", "strikethrough"}) {
    if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name)) {
      cmark_parser_attach_syntax_extension(parser.get(), ext);
    }
  }
  return parser;
}

// Consumes one line break of the body at `pos` ("\r\n", "\n" or "\r").
bool take_line_break(std::string_view body, std::size_t& pos) {
  if (pos < body.size() && body[pos] == '\r') {
    ++pos;
    if (pos < body.size() && body[pos] == '\n') ++pos;
    return true;
  }
  if (pos < body.size() && body[pos] == '\n') {
    ++pos;
    return true;
  }
  return false;
}

// True when the parse is one paragraph whose text pieces and breaks reproduce the body exactly.
bool is_plain(cmark_node* doc, std::string_view body) {
  // With no block at all, the body counts as plain only if it is blank.
  cmark_node* para = cmark_node_first_child(doc);
  if (para == nullptr) return body.find_first_not_of(" \t\r\n") == std::string_view::npos;
  if (cmark_node_get_type(para) != CMARK_NODE_PARAGRAPH || cmark_node_next(para) != nullptr) return false;
  std::size_t pos = 0;
  for (cmark_node* n = cmark_node_first_child(para); n != nullptr; n = cmark_node_next(n)) {
    switch (cmark_node_get_type(n)) {
      case CMARK_NODE_TEXT: {
        const char* lit = cmark_node_get_literal(n);
        std::string_view piece = lit ? lit : "";
        // cmark has already resolved escapes and entities in the literal, so a mismatch shows that
        // markup was used: for the body "\*" the literal is "*", which differs from the backslash
        // at `pos`.
        if (body.substr(pos, piece.size()) != piece) return false;
        pos += piece.size();
        break;
      }
      case CMARK_NODE_SOFTBREAK:
      case CMARK_NODE_LINEBREAK:
        // Two spaces before a newline also make a break, but `pos` then stands on a space, so the
        // body is not plain.
        if (!take_line_break(body, pos)) return false;
        break;
      default:
        return false;
    }
  }
  // Anything left over counts too: "hi\n" ends with `pos` 2 of 3 and gets HTML.
  return pos == body.size();
}

// For "<p>hi</p>\n" (10 characters) this takes 10 - 3 - 5 = 2 characters from offset 3, "hi".
std::string strip_single_paragraph(std::string html) {
  constexpr std::string_view open = "<p>";
  constexpr std::string_view close = "</p>\n";
  if (html.starts_with(open) && html.ends_with(close)) {
    return html.substr(open.size(), html.size() - open.size() - close.size());
  }
  return html;
}

}  // namespace

std::optional<std::string> markdown_html(std::string_view text) {
  auto parser = make_parser();
  cmark_parser_feed(parser.get(), text.data(), text.size());
  std::unique_ptr<cmark_node, NodeDeleter> doc(cmark_parser_finish(parser.get()));
  if (!doc || is_plain(doc.get(), text)) return std::nullopt;
  char* raw = cmark_render_html(doc.get(), render_options, cmark_parser_get_syntax_extensions(parser.get()));
  std::string html = raw ? raw : "";
  // The rendered string is a malloc'd buffer that the caller must free; `html` already holds a
  // copy.
  std::free(raw);
  cmark_node* first = cmark_node_first_child(doc.get());
  // Checked on the tree, since the HTML of two paragraphs also starts with "<p>" and ends with
  // "</p>\n".
  bool single_paragraph = first && cmark_node_get_type(first) == CMARK_NODE_PARAGRAPH && !cmark_node_next(first);
  if (single_paragraph) html = strip_single_paragraph(std::move(html));
  return html;
}

nlohmann::json markdown_body(std::string_view text) {
  nlohmann::json content = {{"msgtype", "m.text"}, {"body", std::string(text)}};
  if (auto html = markdown_html(text)) {
    content["format"] = "org.matrix.custom.html";
    content["formatted_body"] = std::move(*html);
  }
  return content;
}

}  // namespace tovren::matrix
