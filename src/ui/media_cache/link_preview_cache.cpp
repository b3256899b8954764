/*
 * Writes link previews as JSON records with their pictures beside them and reads them back.
 * Loading walks the account's folder and puts each record through checks of file type, age,
 * content and picture; one that fails is skipped without stopping the rest. The resulting map is
 * keyed by the URL inside the record, not by the file name. A record names its picture by path, so
 * the picture must be on disk before the record is read, or the record is dropped.
 */
#include "ui/media_cache/link_preview_cache.h"

#include <QCryptographicHash>
#include <QString>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/files.h"

namespace tovren::ui::link_previews {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Decoding replaces malformed bytes with U+FFFD, so such text comes back different from what went
// in.
bool valid_utf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUtf8().toStdString() == text; }

// A missing key and a null both give none and leave `ok` alone. Another type clears `ok`, which is
// never set back to true here, so the caller can read several keys and test it once.
std::optional<std::string> optional_text(const json& object, const char* key, bool& ok) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) {
    ok = false;
    return std::nullopt;
  }
  return found->get<std::string>();
}

}  // namespace

fs::path link_preview_dir(const fs::path& account_dir) { return account_dir / link_preview_folder; }

std::string link_preview_digest(const std::string& url) {
  // Hashing gives a file name of fixed length without separators, whatever the URL contains.
  return QCryptographicHash::hash(QByteArray::fromStdString(url), QCryptographicHash::Sha256).toHex().toStdString();
}

std::string link_preview_image_extension(const std::string& mime_type) {
  if (mime_type == "image/gif") return "gif";
  if (mime_type == "image/png") return "png";
  return "jpg";
}

std::optional<std::string> link_preview_json(const LoadedPreview& preview) {
  // nlohmann keeps keys sorted; the record's order is written by hand.
  std::string out = "{\"url\":" + json(preview.url).dump();
  out += ",\"title\":" + (preview.title ? json(*preview.title).dump() : "null");
  out += ",\"description\":" + (preview.description ? json(*preview.description).dump() : "null");
  if (preview.image) {
    const std::string& path = *preview.image;
    // A file path may hold arbitrary bytes, and dump() throws on text that is not UTF-8, so the
    // path is tested first.
    if (!valid_utf8(path)) return std::nullopt;
    out += ",\"image\":" + json(path).dump();
  } else {
    out += ",\"image\":null";
  }
  out += ",\"dimensions\":" +
         (preview.dimensions ? json::array({preview.dimensions->first, preview.dimensions->second}).dump() : std::string("null"));
  out += "}";
  return out;
}

std::optional<LoadedPreview> parse_link_preview_json(const std::string& text) {
  // With exceptions turned off, malformed text gives a discarded value, tested on the next line.
  json object = json::parse(text, nullptr, false);
  if (object.is_discarded() || !object.is_object()) return std::nullopt;
  auto url = object.find("url");
  if (url == object.end() || !url->is_string()) return std::nullopt;
  bool ok = true;
  LoadedPreview preview;
  preview.url = url->get<std::string>();
  preview.title = optional_text(object, "title", ok);
  preview.description = optional_text(object, "description", ok);
  if (auto image = optional_text(object, "image", ok)) preview.image = std::move(*image);
  if (auto d = object.find("dimensions"); d != object.end() && !d->is_null()) {
    // Array and length are tested before the elements are touched. Negative numbers and fractions
    // are not unsigned and fail. The range is tested at 64 bits because 4294967296 would otherwise
    // narrow to 0.
    if (!d->is_array() || d->size() != 2 || !(*d)[0].is_number_unsigned() || !(*d)[1].is_number_unsigned() ||
        (*d)[0].get<std::uint64_t>() > UINT32_MAX || (*d)[1].get<std::uint64_t>() > UINT32_MAX)
      return std::nullopt;
    preview.dimensions = std::pair((*d)[0].get<std::uint32_t>(), (*d)[1].get<std::uint32_t>());
  }
  // Tested after all the text keys: one of a wrong type rejects the whole record.
  if (!ok) return std::nullopt;
  return preview;
}

std::optional<LoadedPreview> read_cached_link_preview(const fs::path& path, std::chrono::system_clock::time_point now) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec || !fs::is_regular_file(status)) return std::nullopt;
  const auto modified = fs::last_write_time(path, ec);
  if (ec) return std::nullopt;
  // The file clock may count from another epoch, so its time is converted before it is compared
  // with `now`.
  const auto written = std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(modified));
  if (written > now) return std::nullopt;
  // The age is cut to whole seconds: 604,800.9 seconds still counts as fresh, 604,801 does not.
  if (std::chrono::duration_cast<std::chrono::seconds>(now - written) > link_preview_freshness) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  auto preview = parse_link_preview_json(text.str());
  if (!preview) return std::nullopt;
  // An error while looking for the picture also answers false, so the record is dropped then too.
  if (preview->image && !fs::exists(fs::path(*preview->image), ec)) return std::nullopt;
  return preview;
}

LoadedPreviews load_link_preview_cache(const fs::path& account_dir) {
  LoadedPreviews out;
  std::error_code ec;
  fs::directory_iterator it(link_preview_dir(account_dir), ec);
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // A listing that fails midway still returns the previews read so far.
    if (ec) break;
    const fs::path& entry = it->path();
    // Pictures lie in the same folder and are passed over by their extension.
    if (entry.extension() != ".json" || entry.stem().empty()) continue;
    if (auto preview = read_cached_link_preview(entry)) {
      // Copied, not moved, because the stored preview keeps its own `url`.
      std::string url = preview->url;
      out.insert_or_assign(std::move(url), std::move(*preview));
    }
  }
  return out;
}

Result<fs::path> store_link_preview_image(const fs::path& account_dir, const QByteArray& bytes, const std::string& mime_type,
                                          const std::string& url) {
  const fs::path dir = link_preview_dir(account_dir);
  if (auto made = create_private_directories(dir); !made) return std::unexpected(made.error());
  // The name depends on the URL and the type alone, so storing the same pair again replaces the
  // earlier picture.
  const fs::path path = dir / (link_preview_digest(url) + "." + link_preview_image_extension(mime_type));
  if (auto written = write_cache_file_atomically(path, std::span<const char>(bytes.constData(), static_cast<std::size_t>(bytes.size())));
      !written)
    return std::unexpected(written.error());
  return path;
}

// When no JSON can be made, nothing is written and a record already at `path` stays as it was.
void save_link_preview_metadata(const fs::path& path, const LoadedPreview& preview) {
  // Only the cache: a preview not kept is fetched again the next time its link shows.
  if (auto text = link_preview_json(preview)) (void)write_cache_file_atomically(path, std::string_view(*text));
}

}  // namespace tovren::ui::link_previews
