// What a link preview reads of a web page: its OpenGraph properties, title, meta description and
// canonical link.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tovren::link_preview {

struct OpenGraphImage {
  std::string url;
  std::optional<std::string> secure_url;
};

struct PageMetadata {
  std::optional<std::string> og_title;
  std::optional<std::string> og_description;
  std::optional<std::string> og_url;
  std::vector<OpenGraphImage> og_images;
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<std::string> canonical;
};

// Parses the HTML5 document (UTF-8). The first of repeated single properties wins; "og:image"
// starts a new picture, "og:image:url" and "og:image:secure_url" fill the current one.
PageMetadata read_page_metadata(const std::string& html);

}  // namespace tovren::link_preview
