// Link previews of web pages: finding a message's first web link, reading a page's OpenGraph and
// document metadata (or a video site's oEmbed document), cleaning the texts, resolving the links
// and fetching the preview picture. Every network read goes through the guarded fetch.
#pragma once

#include <QUrl>
#include <qcoro/qcorotask.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "link_preview/preview_image.h"

struct GumboInternalNode;

namespace tovren::link_preview {

inline constexpr std::uint64_t preview_page_max_bytes = 5'242'880;
inline constexpr std::uint64_t preview_html_max_bytes = 1'048'576;
inline constexpr std::uint64_t preview_json_max_bytes = 1'048'576;
inline constexpr std::size_t preview_title_limit = 300;
inline constexpr std::size_t preview_description_limit = 1000;
inline constexpr std::size_t preview_canonical_limit = 2048;

// The video site previewed through its oEmbed document.
inline constexpr std::string_view video_site_host = "youtube.com";
inline constexpr std::string_view video_site_short_host = "youtu.be";

struct GeneratedPreview {
  std::string matched_url;
  std::optional<std::string> canonical_url;
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<PreviewImage> image;
  bool operator==(const GeneratedPreview&) const = default;
};

// The first "http://" or "https://" link, up to white space, without trailing ! ) , . ? ].
std::optional<std::string> find_first_web_url(std::string_view text);
// White-space runs become one space, ends trimmed; empty is absent; longer than `limit`
// characters keeps `limit` of them and "…".
std::optional<std::string> clean_preview_text(const std::optional<std::string>& text, std::size_t limit);
// `text` as a reference against `base`; only http(s) without credentials counts.
std::optional<QUrl> resolve_preview_url(const QUrl& base, std::string_view text);
// Readable text and link targets of a parsed HTML fragment; code, quotes and replies left out.
void collect_link_text(const GumboInternalNode* node, std::string& out);
// The text a message's links are looked for in: the formatted body's, else the plain body.
std::string message_link_text(const std::string& body, const std::optional<std::string>& formatted_body);
// An absolute URL whose path (lower-cased) ends with ".gif".
bool is_gif_link(std::string_view text);

// Nothing: no link, or a page without usable metadata.
QCoro::Task<Result<std::optional<GeneratedPreview>>> generate_link_preview(std::string text);

// The video id of a link of the video site, when it has a valid one.
std::optional<std::string> video_id_of(const QUrl& url);

}  // namespace tovren::link_preview
