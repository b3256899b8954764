/*
 * Parses the page with gumbo and walks the tree depth first, in document order, copying what it
 * finds into one PageMetadata. Document order is what decides which repeated property comes first
 * and which picture is the current one.
 */
#include "link_preview/page_metadata.h"

#include <gumbo.h>

#include <QString>
#include <QStringList>

namespace tovren::link_preview {
namespace {

// The pointer belongs to the gumbo tree and ends with it. Null means the attribute is absent; an
// attribute without a value is not null.
const char* attribute(const GumboElement& e, const char* name) {
  const GumboAttribute* a = gumbo_get_attribute(&e.attributes, name);
  return a ? a->value : nullptr;
}

// Appends the text of all descendants in order; comments add nothing.
void text_of(const GumboNode* node, std::string& out) {
  if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
    out += node->v.text.text;
    return;
  }
  if (node->type != GUMBO_NODE_ELEMENT) return;
  const GumboVector& children = node->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) text_of(static_cast<const GumboNode*>(children.data[i]), out);
}

bool has_rel(const char* rel, const char* wanted) {
  for (const QString& word : QString::fromUtf8(rel).split(QChar(' '), Qt::SkipEmptyParts))
    if (word.compare(QString::fromLatin1(wanted), Qt::CaseInsensitive) == 0) return true;
  return false;
}

// An empty value that is present also fills the field, so a later one with text does not replace
// it.
void set_once(std::optional<std::string>& field, const char* value) {
  if (!field && value) field = value;
}

void visit(const GumboNode* node, PageMetadata& page) {
  if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT) return;
  if (node->type == GUMBO_NODE_ELEMENT) {
    const GumboElement& e = node->v.element;
    if (e.tag == GUMBO_TAG_TITLE && !page.title) {
      std::string text;
      text_of(node, text);
      page.title = std::move(text);
    } else if (e.tag == GUMBO_TAG_META) {
      const char* property = attribute(e, "property");
      // `name` counts only when `property` is absent, so a tag with both is judged by `property`
      // alone.
      if (!property) property = attribute(e, "name");
      const char* content = attribute(e, "content");
      if (property && content) {
        const QString key = QString::fromUtf8(property).trimmed().toLower();
        if (key == "og:title") set_once(page.og_title, content);
        else if (key == "og:description") set_once(page.og_description, content);
        else if (key == "og:url") set_once(page.og_url, content);
        else if (key == "og:image") page.og_images.push_back({content, std::nullopt});
        else if (key == "og:image:url") {
          // Fills the URL only while it is still empty, as after a leading "og:image:secure_url".
          // With "og:image" a and then "og:image:url" b, the picture keeps a.
          if (page.og_images.empty()) page.og_images.push_back({content, std::nullopt});
          else if (page.og_images.back().url.empty()) page.og_images.back().url = content;
        } else if (key == "og:image:secure_url") {
          // The empty URL marks a picture known so far only by its secure address; a following
          // "og:image" still starts a second picture.
          if (page.og_images.empty()) page.og_images.push_back({"", content});
          else if (!page.og_images.back().secure_url) page.og_images.back().secure_url = content;
        } else if (key == "description") set_once(page.description, content);
      }
    } else if (e.tag == GUMBO_TAG_LINK) {
      const char* rel = attribute(e, "rel");
      if (rel && has_rel(rel, "canonical")) set_once(page.canonical, attribute(e, "href"));
    }
  }
  const GumboVector& children = node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) visit(static_cast<const GumboNode*>(children.data[i]), page);
}

}  // namespace

PageMetadata read_page_metadata(const std::string& html) {
  PageMetadata page;
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
  // Without a tree the caller gets a page with no fields set, the same as for a page that has none
  // of them.
  if (!output) return page;
  visit(output->document, page);
  // The fields hold copies of the strings, so the tree can be freed before they are returned.
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return page;
}

}  // namespace tovren::link_preview
