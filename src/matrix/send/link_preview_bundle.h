// The link-preview bundle a text send carries under "com.beeper.linkpreviews": the preview of the
// body's first web link, made by the link-preview generator within 8 seconds, its image uploaded
// (encrypted in encrypted rooms). Nothing here fails a send: a problem only lowers what is attached.
#pragma once

#include <QByteArray>
#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

#include "base/error.h"
#include "mx/client/client.h"

namespace tovren::matrix {

// What the generator makes of a link.
struct GeneratedPreviewImage {
  QByteArray bytes;
  std::string mime_type;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
struct GeneratedLinkPreview {
  std::string matched_url;
  std::optional<std::string> canonical_url;
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<GeneratedPreviewImage> image;
};

// The link-preview services the bundle relies on; the link-preview subsystem installs them. Without
// a link finder no body counts as holding a link; without a generator a link gets the empty list.
struct LinkPreviewServices {
  std::function<std::optional<std::string>(const std::string& text)> find_first_web_url;
  // Nothing when the page has no usable metadata; an error with a text when generation failed.
  std::function<QCoro::Task<Result<std::optional<GeneratedLinkPreview>>>(std::string text)> generate_link_preview;
};
LinkPreviewServices& link_preview_services();

inline constexpr std::chrono::seconds link_preview_generation_limit{8};

// Absent: no web link. Empty list: a link but no preview. One object: the preview.
QCoro::Task<std::optional<std::vector<nlohmann::json>>> build_link_preview_bundle(std::string body, mx::Client& client,
                                                                                  std::string room_id);
// Stores the list under "com.beeper.linkpreviews" of an "m.text" content; other contents are left alone.
void attach_link_preview_bundle(nlohmann::json& content, std::vector<nlohmann::json> previews);

}  // namespace tovren::matrix
