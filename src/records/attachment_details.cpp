/*
 * Reads the optional media details out of an event's JSON, checking the type of each value before
 * using it. The entry point walks down to the info object and returns empty details if a level is
 * missing or not an object. Past that, each detail is read independently, so a bad one does not
 * affect the others.
 */
#include "records/attachment_details.h"

#include "records/record_json.h"

namespace tovren {
namespace {

using json = nlohmann::json;

// A non-negative integer written without fraction or exponent.
std::optional<std::uint64_t> non_negative_integer(const json& info, const char* key) {
  auto it = info.find(key);
  if (it == info.end() || !it->is_number_integer()) return std::nullopt;
  // The parser stores plain non-negative literals as unsigned; 5.0 is a float and was already
  // turned away above.
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->get<std::int64_t>() < 0) return std::nullopt;
  return std::uint64_t(it->get<std::int64_t>());  // written as -0
}

std::optional<MediaSource> thumbnail(const json& info) {
  auto url = info.find("thumbnail_url");
  auto file = info.find("thumbnail_file");
  // An explicit null counts as absent, so it does not spoil the other key.
  const bool has_url = url != info.end() && !url->is_null();
  const bool has_file = file != info.end() && !file->is_null();
  if (has_url && !url->is_string()) return std::nullopt;
  if (has_file) {
    auto read = record_from_json<EncryptedFile>(*file);
    // No fallback to the plain URL, even when that one is valid.
    if (!read) return std::nullopt;
    return MediaSource::encrypted(std::move(*read));
  }
  if (has_url) return MediaSource::plain(url->get<std::string>());
  return std::nullopt;
}

}  // namespace

AttachmentInfo media_details_from_content(const json& event) {
  AttachmentInfo details;
  if (!event.is_object()) return details;
  auto content = event.find("content");
  if (content == event.end() || !content->is_object()) return details;
  auto info = content->find("info");
  if (info == content->end() || !info->is_object()) return details;

  if (auto mime = info->find("mimetype"); mime != info->end() && mime->is_string())
    details.mime_type = mime->get<std::string>();
  details.duration_ms = non_negative_integer(*info, "duration");
  details.size = non_negative_integer(*info, "size");
  details.thumbnail = thumbnail(*info);
  return details;
}

}  // namespace tovren
