/*
 * Takes an element's lower-case name from gumbo's own table, or cuts it out of the source text
 * when the tag is unknown.
 */
#include "base/html_names.h"

namespace tovren {

std::string html_lower(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string html_tag_name(const GumboElement& element) {
  if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
  // A copy, because gumbo narrows the piece in place.
  GumboStringPiece piece = element.original_tag;
  gumbo_tag_from_original_text(&piece);
  return html_lower(std::string_view(piece.data, piece.length));
}

}  // namespace tovren
