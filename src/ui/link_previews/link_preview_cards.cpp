/*
 * Decides which link preview a message shows and turns it into the lines and sizes of a card. The
 * choice is between the preview sent with the message and one loaded for its first web link, and
 * it can end in no card. Texts are cut by code points and pictures are only ever scaled down.
 * `preview_card` expects a record that has already been chosen, as it does not repeat those
 * checks.
 */
#include "ui/link_previews/link_preview_cards.h"

#include <QString>
#include <QUrl>

#include <algorithm>

#include "link_preview/preview_generation.h"

namespace tovren::ui::link_previews {
namespace {

bool is_matrix_permalink(const std::string& url) { return url.starts_with("matrix:") || url.starts_with("https://matrix.to/#/"); }

// Every web link of the text, in order (the message rows' link search, repeated past each hit).
bool text_links_to(const std::string& text, const std::string& url) {
  std::string_view rest = text;
  while (auto found = link_preview::find_first_web_url(rest)) {
    if (*found == url) return true;
    const std::size_t at = rest.find(*found);
    // Drops everything up to the end of the hit, so the next search starts behind it and the loop
    // moves forward.
    rest.remove_prefix(at + found->size());
  }
  return false;
}

}  // namespace

// Event `$a` and position 1 give `$a:link-preview:1`, which keeps the pictures of one message's
// previews apart. Whoever fills `image_paths` must use the same key.
std::string sender_preview_image_key(const std::string& event_id, std::size_t position) {
  return event_id + ":link-preview:" + std::to_string(position);
}

// The result points into `message`, which must outlive it. The position counts skipped entries
// too, because the picture key is built from it.
std::optional<SenderPreview> sender_preview_for(const ChatMessage& message) {
  if (message.redacted || !message.link_previews) return std::nullopt;
  const std::string text = link_preview::message_link_text(message.body, message.formatted_body);
  for (std::size_t i = 0; i < message.link_previews->size(); ++i) {
    const LinkPreview& entry = (*message.link_previews)[i];
    // An entry counts only if its link occurs in the message's own text, and the first such entry
    // wins.
    if (!entry.matched_url.empty() && text_links_to(text, entry.matched_url)) return SenderPreview{&entry, i};
  }
  return std::nullopt;
}

std::optional<LoadedPreview> choose_link_preview(const std::string& event_id, std::optional<SenderPreview> sender,
                                                 const LoadedPreview* loaded, const std::map<std::string, std::string>& image_paths) {
  std::optional<LoadedPreview> candidate;
  // A loaded record is used for a GIF link even when the sender sent a preview; for other links
  // the sender's preview goes first.
  if (loaded && (link_preview::is_gif_link(loaded->url) || !sender)) {
    candidate = *loaded;
  } else if (!sender) {
    return std::nullopt;
  } else {
    const LinkPreview& entry = *sender->preview;
    candidate = LoadedPreview{entry.matched_url, entry.title, entry.description, std::nullopt, std::nullopt, true};
    if (entry.image_source) {
      auto found = image_paths.find(sender_preview_image_key(event_id, sender->position));
      if (found == image_paths.end()) return std::nullopt;  // shown once its picture is cached
      candidate->image = found->second;
    }
  }
  if (is_matrix_permalink(candidate->url)) return std::nullopt;
  // With no title, description or picture, only the bare link would be left, which the message
  // already shows.
  if (!candidate->title && !candidate->description && !candidate->image) return std::nullopt;
  return candidate;
}

std::optional<LoadedPreview> shown_link_preview(const ChatMessage& message, const LoadedPreviews* loaded,
                                                const std::map<std::string, std::string>& image_paths) {
  if (message.redacted) return std::nullopt;
  // Points into `loaded`; the choice below copies the record, so the result does not depend on the
  // map.
  const LoadedPreview* made_here = nullptr;
  if (loaded && !loaded->empty())
    if (auto url = link_preview::find_first_web_url(link_preview::message_link_text(message.body, message.formatted_body)))
      if (auto found = loaded->find(*url); found != loaded->end()) made_here = &found->second;
  return choose_link_preview(message.event_id, sender_preview_for(message), made_here, image_paths);
}

std::string cut_card_text(const std::string& text, std::size_t limit) {
  // Counts code points, so an emoji outside the basic plane is one character and is not split.
  // With a limit of 5, `abcde` stays whole and `abcdefg` becomes five letters and an ellipsis.
  const QList<uint> chars = QString::fromStdString(text).toUcs4();
  if (static_cast<std::size_t>(chars.size()) <= limit) return text;
  const std::string kept = QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), static_cast<qsizetype>(limit)).toStdString();
  // Made at its length: appending to `kept` would double its capacity, and the records hold these.
  std::string out;
  // The 3 is the length of the ellipsis in UTF-8 bytes.
  out.reserve(kept.size() + 3);
  out += kept;
  out += "\u2026";
  return out;
}

std::pair<double, double> fitted_picture_size(std::uint32_t width, std::uint32_t height, double box_width, double box_height) {
  if (width == 0 || height == 0) return {0, 0};
  // An 800 by 600 picture in a 400 by 400 box gets min(0.5, 0.67, 1) = 0.5 and becomes 400 by 300;
  // the 1.0 keeps a small picture at its own size.
  const double s = std::min({box_width / width, box_height / height, 1.0});
  return {width * s, height * s};
}

PreviewCard preview_card(const LoadedPreview& shown) {
  PreviewCard card;
  card.url = shown.url;
  const QUrl parsed(QString::fromStdString(shown.url), QUrl::StrictMode);
  // A link that does not parse leaves the host empty, and a sender's card then shows the mark
  // alone.
  if (parsed.isValid()) card.host = parsed.host().toStdString();
  card.host_line = !shown.from_sender ? card.host
                   : card.host.empty() ? std::string(sender_preview_mark)
                                       : card.host + " · " + sender_preview_mark;
  card.title_line = cut_card_text(shown.title.value_or(shown.url), card_title_limit);
  if (shown.description) card.description = cut_card_text(*shown.description, card_description_limit);
  if (shown.image) card.image_path = *shown.image;
  // Looks at the record's own title, not at `title_line`, which falls back to the link and would
  // hide that the picture stands alone.
  card.picture_only = !shown.title && !shown.description && shown.image;
  if (shown.image && shown.dimensions) {
    card.dimensions_known = true;
    auto [w, h] = card.picture_only
                      ? fitted_picture_size(shown.dimensions->first, shown.dimensions->second, lone_picture_max_width, lone_picture_max_height)
                      : fitted_picture_size(shown.dimensions->first, shown.dimensions->second, card_picture_max_width, card_picture_max_height);
    card.picture_width = w;
    card.picture_height = h;
  }
  return card;
}

// Cutting again in `preview_card` changes nothing: a cut text is one character over the limit, so
// it loses its ellipsis and gets it back.
LoadedPreview cut_to_card(LoadedPreview preview) {
  if (preview.title) preview.title = cut_card_text(*preview.title, card_title_limit);
  if (preview.description) preview.description = cut_card_text(*preview.description, card_description_limit);
  return preview;
}

}  // namespace tovren::ui::link_previews
