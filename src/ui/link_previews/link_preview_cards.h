// Which preview a timeline message shows under its text (the sender's or the one made here) and
// what its card draws: host line, title (or the URL), description and picture, or the picture alone.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "records/records.h"
#include "ui/media_cache/link_preview_cache.h"

namespace tovren::ui::link_previews {

inline constexpr std::size_t card_title_limit = 180;
inline constexpr std::size_t card_description_limit = 280;
inline constexpr double card_picture_max_width = 400, card_picture_max_height = 300;
// A sender's preview may claim any title for any link: its card says whose it is.
inline constexpr const char* sender_preview_mark = "Preview from the sender";
inline constexpr double lone_picture_max_width = 420, lone_picture_max_height = 320;

// "<event id>:link-preview:<position>": the cache key of a sender preview's picture.
std::string sender_preview_image_key(const std::string& event_id, std::size_t position);

struct SenderPreview {
  const LinkPreview* preview = nullptr;
  std::size_t position = 0;
};

// The sender's entry whose `matched_url` is a link of the message text (none for a deleted message).
std::optional<SenderPreview> sender_preview_for(const ChatMessage& message);

// The preview to show, or none: the local one for a GIF link or when the sender sent none; the
// sender's only once its picture (when it has one) is in `image_paths`; never a Matrix permalink,
// never one with nothing to show.
std::optional<LoadedPreview> choose_link_preview(const std::string& event_id, std::optional<SenderPreview> sender,
                                                 const LoadedPreview* loaded, const std::map<std::string, std::string>& image_paths);

// What a timeline message shows: the choice above for the first web link of its text, with the
// previews made here (`loaded`, may be null) and the image cache's files. None for a deleted message.
std::optional<LoadedPreview> shown_link_preview(const ChatMessage& message, const LoadedPreviews* loaded,
                                                const std::map<std::string, std::string>& image_paths);

struct PreviewCard {
  std::string url;
  std::string host;        // empty when the URL does not parse or has no host
  // The card's first line: the host, and for a preview the sender made, `sender_preview_mark` beside it.
  std::string host_line;
  std::string title_line;  // the title, or the URL, cut to 180 characters
  std::string description; // cut to 280 characters; empty: none
  std::string image_path;  // empty: no picture
  double picture_width = 0, picture_height = 0;  // 0 by 0 with unknown dimensions: the picture's own size, in the box
  bool dimensions_known = false;
  bool picture_only = false;
  bool operator==(const PreviewCard&) const = default;
};

// Cut to `limit` characters followed by "…" when longer.
std::string cut_card_text(const std::string& text, std::size_t limit);
// The picture's box: width × s by height × s, s = min(box_w / width, box_h / height, 1).
std::pair<double, double> fitted_picture_size(std::uint32_t width, std::uint32_t height, double box_width, double box_height);
PreviewCard preview_card(const LoadedPreview& shown);
// The record as the window keeps it in memory: its texts cut where its card cuts them, so that
// its card is the same and the bound holds more cards (the account's files keep them whole).
LoadedPreview cut_to_card(LoadedPreview preview);

}  // namespace tovren::ui::link_previews
