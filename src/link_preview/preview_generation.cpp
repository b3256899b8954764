/*
 * Turns the text of a message into a preview of the first web link in it. generate_link_preview
 * drives the work: it cuts the link out, lets video_id_of choose between the oEmbed route and the
 * ordinary page route, and fetches from there. On the page route a picture becomes the whole
 * preview, while HTML is read for metadata whose texts are cleaned and whose links are resolved
 * against the address the redirects ended at. A page that can't be fetched is an error, but a
 * picture that can't be had only leaves the preview without one. message_link_text prepares the
 * text of a formatted message for the same link search.
 */
#include "link_preview/preview_generation.h"

#include <gumbo.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QUrlQuery>

#include <array>

#include "link_preview/page_metadata.h"
#include "link_preview/preview_fetch.h"
#include "base/html_names.h"
#include "link_preview/preview_log.h"

namespace tovren::link_preview {
namespace {

const char* flag(bool b) { return b ? "true" : "false"; }
std::string host_or_unknown(const QUrl& url) { return url.host().isEmpty() ? "<unknown>" : url.host().toStdString(); }

// The limit counts code points, not bytes or UTF-16 units, so a character outside the basic plane
// is never split. The ellipsis comes on top of the limit: 305 characters with a limit of 300 give
// 300 and "…", 301 in all.
std::string cut(const std::u32string& chars, std::size_t limit) {
  const std::u32string kept = chars.size() > limit ? chars.substr(0, limit) + U"\u2026" : chars;
  return QString::fromUcs4(kept.data(), static_cast<qsizetype>(kept.size())).toStdString();
}

std::u32string scalars(const QString& text) {
  const QList<uint> ucs4 = text.toUcs4();
  return std::u32string(ucs4.begin(), ucs4.end());
}

// Working on the UTF-8 bytes makes a non-ASCII letter fail the character test. The id is later put
// into a watch address as it stands, and these characters can't add a parameter or a fragment
// there. The cast is needed because isalnum is undefined for negative values.
bool valid_video_id(const QString& id) {
  const QByteArray bytes = id.toUtf8();
  if (bytes.size() != 11) return false;
  for (char c : bytes)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  return true;
}

// The path is split while still percent-encoded, so an encoded slash stays inside its segment.
// "/shorts/abc" gives "shorts" and "abc"; an empty path gives one empty segment.
QStringList raw_segments(const QUrl& url) {
  QString path = url.path(QUrl::FullyEncoded);
  if (path.startsWith('/')) path.remove(0, 1);
  return path.split('/');
}

QCoro::Task<Result<std::optional<GeneratedPreview>>> video_preview(std::string matched_url, std::string id) {
  QUrl endpoint(QString("https://www.%1/oembed").arg(QString::fromUtf8(video_site_host.data(), video_site_host.size())));
  QUrlQuery query;
  const QString watch = QString("https://www.%1/watch?v=%2").arg(QString::fromUtf8(video_site_host.data(), video_site_host.size()), QString::fromStdString(id));
  // The watch address is itself a parameter value, so its own ":", "/", "?" and "=" are encoded
  // before it goes into the query. Without that, they could be read as part of the endpoint's
  // address.
  query.addQueryItem("url", QString::fromLatin1(QUrl::toPercentEncoding(watch)));
  query.addQueryItem("format", "json");
  endpoint.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
  auto fetched = co_await fetch_preview_url(endpoint, "JSON", preview_json_max_bytes);
  if (!fetched) co_return std::unexpected(fetched.error());
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(fetched->body, &error);
  if (error.error != QJsonParseError::NoError)
    co_return std::unexpected(Error("could not parse YouTube preview metadata", {error.errorString().toStdString()}));
  // A document whose top level is an array gives an empty object here, so it ends at the missing
  // title below.
  const QJsonObject object = doc.object();
  auto string_member = [&](const char* key) -> std::optional<std::string> {
    const QJsonValue v = object.value(key);
    return v.isString() ? std::optional(v.toString().toStdString()) : std::nullopt;
  };
  GeneratedPreview preview;
  preview.matched_url = std::move(matched_url);
  preview.title = clean_preview_text(string_member("title"), preview_title_limit);
  // The title is the one member that must be there, and it is tested before any time goes into the
  // thumbnail.
  if (!preview.title) co_return fail("YouTube preview has no title");
  preview.description = clean_preview_text(string_member("author_name"), preview_description_limit);
  if (auto thumbnail = string_member("thumbnail_url")) {
    if (auto resolved = resolve_preview_url(fetched->final_url, *thumbnail)) {
      auto image = co_await fetch_preview_image(*resolved);
      // A failed thumbnail download is dropped without an error; the title alone makes a preview.
      if (image) preview.image = std::move(*image);
    }
  }
  co_return std::optional(std::move(preview));
}

}  // namespace

std::optional<std::string> find_first_web_url(std::string_view text) {
  const std::size_t http = text.find("http://");
  const std::size_t https = text.find("https://");
  // npos is the largest value of its type, so the minimum is the earlier of the two finds and is
  // npos only when both searches failed.
  const std::size_t start = std::min(http, https);
  if (start == std::string_view::npos) return std::nullopt;
  const QString rest = QString::fromUtf8(text.data() + start, static_cast<qsizetype>(text.size() - start));
  qsizetype end = 0;
  while (end < rest.size() && !rest.at(end).isSpace()) ++end;
  QString link = rest.left(end);
  static const QString trailing = QStringLiteral("!),.?]");
  while (!link.isEmpty() && trailing.contains(link.back())) link.chop(1);
  if (link.isEmpty()) return std::nullopt;
  return link.toStdString();
}

std::optional<std::string> clean_preview_text(const std::optional<std::string>& text, std::size_t limit) {
  if (!text) return std::nullopt;
  const QString source = QString::fromStdString(*text);
  QStringList words;
  QString word;
  for (QChar c : source) {
    if (c.isSpace()) {
      // The exchange leaves the word empty, so further white space adds nothing and a run of it
      // counts as one break.
      if (!word.isEmpty()) words.push_back(std::exchange(word, {}));
    } else {
      word += c;
    }
  }
  if (!word.isEmpty()) words.push_back(word);
  if (words.isEmpty()) return std::nullopt;
  // The cut comes after the joining, so the limit applies to the text as it will be shown, not to
  // the white space of the source.
  return cut(scalars(words.join(' ')), limit);
}

std::optional<QUrl> resolve_preview_url(const QUrl& base, std::string_view text) {
  const QString trimmed = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
  const QUrl reference(trimmed, QUrl::TolerantMode);
  if (!reference.isValid()) return std::nullopt;
  const QUrl resolved = base.resolved(reference);
  if (!resolved.isValid() || (resolved.scheme() != "http" && resolved.scheme() != "https")) return std::nullopt;
  // The search for "@" covers an authority that carries the sign while both user name and password
  // are empty.
  if (!resolved.userName().isEmpty() || !resolved.password().isEmpty() || resolved.authority(QUrl::FullyEncoded).contains('@'))
    return std::nullopt;
  if (resolved.host().isEmpty()) return std::nullopt;
  return resolved;
}

void collect_link_text(const GumboInternalNode* node, std::string& out) {
  if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
    out += node->v.text.text;
    // The space keeps this text from running into the next piece, since find_first_web_url reads a
    // link up to white space.
    out += ' ';
    return;
  }
  const GumboVector* children = nullptr;
  if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
    const GumboElement& e = node->v.element;
    const std::string name = html_tag_name(e);
    // Returning before the children are visited leaves out the links inside these elements as well
    // as their text.
    if (name == "pre" || name == "code" || name == "mx-reply" || name == "blockquote") return;
    if (name == "a") {
      // The target is written before the link's own text, so it is found first when the visible
      // text shows another address.
      if (const GumboAttribute* href = gumbo_get_attribute(&e.attributes, "href")) {
        out += ' ';
        out += href->value;
        out += ' ';
      }
    }
    children = &e.children;
  } else if (node->type == GUMBO_NODE_DOCUMENT) {
    children = &node->v.document.children;
  }
  if (children)
    for (unsigned i = 0; i < children->length; ++i) collect_link_text(static_cast<const GumboNode*>(children->data[i]), out);
  out += ' ';
}

// A formatted body that yields no text does not fall back to the plain body. The parse tree
// belongs to Gumbo and is released with the options it was made with, after its text has been
// copied out.
std::string message_link_text(const std::string& body, const std::optional<std::string>& formatted_body) {
  if (!formatted_body) return body;
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, formatted_body->data(), formatted_body->size());
  std::string out;
  if (output) {
    collect_link_text(output->root, out);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
  }
  return out;
}

bool is_gif_link(std::string_view text) {
  const QUrl url(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QUrl::StrictMode);
  if (!url.isValid() || url.isRelative()) return false;
  return url.path(QUrl::FullyEncoded).toLower().endsWith(".gif");
}

std::optional<std::string> video_id_of(const QUrl& url) {
  const QString host = url.host();
  const QString main = QString::fromUtf8(video_site_host.data(), video_site_host.size());
  const QString short_host = QString::fromUtf8(video_site_short_host.data(), video_site_short_host.size());
  std::optional<QString> id;
  if (host == short_host || host == "www." + short_host) {
    id = raw_segments(url).value(0);
  } else if (host == main || host == "www." + main || host == "m." + main || host == "music." + main) {
    if (url.path(QUrl::FullyEncoded) == "/watch") {
      // The first "v" decides, even if it turns out invalid and another one follows.
      for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        if (key == "v") {
          id = value;
          break;
        }
    } else {
      const QStringList segments = raw_segments(url);
      if (segments.size() >= 2 && (segments[0] == "shorts" || segments[0] == "embed" || segments[0] == "live")) id = segments[1];
    }
  }
  if (!id || !valid_video_id(*id)) return std::nullopt;
  return id->toStdString();
}

QCoro::Task<Result<std::optional<GeneratedPreview>>> generate_link_preview(std::string text) {
  std::optional<std::string> matched = find_first_web_url(text);
  // A text without a link is a success with an empty value, which callers can tell apart from an
  // error.
  if (!matched) co_return std::optional<GeneratedPreview>{};
  const QUrl url(QString::fromStdString(*matched), QUrl::StrictMode);
  if (!url.isValid() || url.isRelative() || url.host().isEmpty())
    co_return std::unexpected(Error("message URL is invalid", {url.isValid() ? "no host" : url.errorString().toStdString()}));
  // A video link is settled here either way: when its oEmbed fetch fails, the page itself is not
  // tried.
  if (auto id = video_id_of(url)) co_return co_await video_preview(*matched, *id);

  const std::string page_host = host_or_unknown(url);
  log()->debug("link preview: generation started host={}", page_host);
  // The cap is the larger page limit because the kind of content is not known yet; HTML is held to
  // its own smaller limit further down.
  auto fetched = co_await fetch_preview_url(url, "preview", preview_page_max_bytes);
  if (!fetched) co_return std::unexpected(fetched.error());
  // The link leads straight to a picture, which is then the only content of the preview. Its
  // failure is therefore returned, unlike that of a page's OpenGraph picture.
  if (fetched->content_type && fetched->content_type->starts_with("image/")) {
    auto image = normalize_preview_image(fetched->body);
    if (!image) co_return std::unexpected(image.error());
    GeneratedPreview preview;
    preview.matched_url = *matched;
    preview.image = std::move(*image);
    co_return std::optional(std::move(preview));
  }
  if (static_cast<std::uint64_t>(fetched->body.size()) > preview_html_max_bytes) co_return fail("HTML exceeds the byte limit");
  // A reply without a content type is read as HTML. Parameters and letter case are ignored:
  // "Text/HTML; charset=utf-8" is compared as "text/html".
  if (fetched->content_type) {
    const QString media = QString::fromStdString(*fetched->content_type).section(';', 0, 0).trimmed().toLower();
    if (media != "text/html" && media != "application/xhtml+xml") co_return fail("URL did not return HTML");
  }
  // Invalid sequences become U+FFFD; a declared charset is not honoured.
  const std::string html = QString::fromUtf8(fetched->body).toStdString();
  const PageMetadata page = read_page_metadata(html);

  GeneratedPreview preview;
  preview.matched_url = *matched;
  preview.title = clean_preview_text(page.og_title ? page.og_title : page.title, preview_title_limit);
  preview.description = clean_preview_text(page.og_description ? page.og_description : page.description, preview_description_limit);
  // A canonical link that does not resolve to an acceptable address leaves the field absent and
  // the rest of the preview untouched.
  if (const auto& canonical = page.og_url ? page.og_url : page.canonical) {
    if (auto resolved = resolve_preview_url(fetched->final_url, *canonical))
      preview.canonical_url = cut(scalars(resolved->toString(QUrl::FullyEncoded)), preview_canonical_limit);
  }
  if (page.og_images.empty()) {
    log()->debug("link preview: page has no OpenGraph image host={}", page_host);
  } else {
    // Only the first picture is tried, by its secure address when it has one; a failure does not
    // move on to the next.
    const OpenGraphImage& first = page.og_images.front();
    const std::string& source = first.secure_url ? *first.secure_url : first.url;
    if (auto resolved = resolve_preview_url(fetched->final_url, source)) {
      const std::string image_host = host_or_unknown(*resolved);
      log()->debug("link preview: fetching OpenGraph image host={}", image_host);
      auto image = co_await fetch_preview_image(*resolved);
      if (image) preview.image = std::move(*image);
      else log()->debug("link preview: OpenGraph image unavailable host={} error={}", image_host, image.error().full_text());
    } else {
      log()->debug("link preview: ignored invalid OpenGraph image URL host={}", page_host);
    }
  }
  // A canonical address alone does not make a preview, as it gives nothing to show.
  if (!preview.title && !preview.description && !preview.image) {
    log()->debug("link preview: page has no usable metadata host={}", page_host);
    co_return std::optional<GeneratedPreview>{};
  }
  log()->debug("link preview: generation completed host={} title={} description={} image={} canonical_url={}", page_host,
               flag(preview.title.has_value()), flag(preview.description.has_value()), flag(preview.image.has_value()),
               flag(preview.canonical_url.has_value()));
  co_return std::optional(std::move(preview));
}

}  // namespace tovren::link_preview
