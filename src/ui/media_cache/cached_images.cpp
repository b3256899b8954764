/*
 * Keeps picture bytes as files named by key and looks them up again, and separately turns media
 * references into download links. Storing picks the extension from the bytes; finding does not
 * know it and so tries a list of extensions until a file has a readable header. Both refuse a key
 * that is not a single file name. The link side parses the reference strictly first, so the text
 * it joins into the link has a known set of characters.
 */
#include "ui/media_cache/cached_images.h"

#include <QImageReader>
#include <QString>

#include <algorithm>
#include <array>
#include <span>

#include "base/files.h"
#include "ui/media_cache/image_decode.h"

namespace tovren::ui::media_cache {

namespace {

bool starts_with(const QByteArray& bytes, std::string_view prefix) {
  // The length is tested first because std::equal reads as many bytes as the prefix has, which
  // would run past the end of shorter data.
  return static_cast<std::size_t>(bytes.size()) >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), bytes.begin(), [](char a, char b) { return a == b; });
}

bool plain_file_name(const std::string& key) {
  // The key is joined to the folder as one name: a "/" would lead into another folder, and a zero
  // byte would end the name early in system calls.
  return !key.empty() && key != "." && key != ".." && key.find('/') == std::string::npos && key.find('\0') == std::string::npos;
}

std::optional<std::filesystem::path> first_readable(const std::filesystem::path& directory, const std::string& key,
                                                    std::span<const std::string_view> extensions) {
  if (!plain_file_name(key)) return std::nullopt;
  for (std::string_view extension : extensions) {
    // The extension is appended as text rather than replaced, so a key "a.b" gives "a.b.png" and
    // keeps its own dot.
    std::filesystem::path candidate = directory / (key + "." + std::string(extension));
    QImageReader reader(QString::fromStdString(candidate.string()));
    // The name can differ from the content, as "img" says nothing about the format, so the bytes
    // decide.
    reader.setDecideFormatFromContent(true);
    // A candidate that fails here does not end the search; the next extension is tried.
    if (reader.canRead() && !vector_image_format(reader.format()) && reader.size().isValid()) return candidate;
  }
  return std::nullopt;
}

bool host_character(char c) {
  // The colon allows a port and the brackets an IPv6 address. Characters such as "/", "?", "#",
  // "@" and "%" are absent, so a server name cannot add a path step or a query to the link.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':' ||
         c == '[' || c == ']';
}

bool media_id_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

std::string image_extension_for_bytes(const QByteArray& bytes) {
  if (starts_with(bytes, "\x89PNG")) return "png";
  if (starts_with(bytes, "\xFF\xD8\xFF")) return "jpg";
  if (starts_with(bytes, "GIF8")) return "gif";
  if (starts_with(bytes, "RIFF")) return "webp";
  return "img";
}

Result<std::filesystem::path> store_cached_image(const QByteArray& bytes, const std::filesystem::path& directory,
                                                 const std::string& key) {
  if (!plain_file_name(key)) return fail("cache key is not a file name");
  // The folder has to exist before the write, and its failure is handed on before any picture byte
  // is written.
  if (auto made = create_private_directories(directory); !made) return std::unexpected(made.error());
  std::filesystem::path path = directory / (key + "." + image_extension_for_bytes(bytes));
  if (auto written = write_cache_file_atomically(path, std::span<const char>(bytes.constData(), static_cast<std::size_t>(bytes.size())));
      !written)
    return std::unexpected(written.error());
  return path;
}

std::optional<std::filesystem::path> find_cached_image(const std::filesystem::path& directory, const std::string& key) {
  // The order matters when one key has files with several extensions: png wins over gif here,
  // while the preview lookup below tries gif first.
  static constexpr std::array<std::string_view, 5> extensions{"png", "jpg", "gif", "webp", "img"};
  return first_readable(directory, key, extensions);
}

std::optional<std::filesystem::path> find_cached_preview_image(const std::filesystem::path& directory, const std::string& key) {
  static constexpr std::array<std::string_view, 3> extensions{"gif", "png", "jpg"};
  return first_readable(directory, key, extensions);
}

std::optional<MediaReference> parse_media_reference(std::string_view source) {
  constexpr std::string_view scheme = "mxc://";
  if (!source.starts_with(scheme)) return std::nullopt;
  std::string_view rest = source.substr(scheme.size());
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos || slash == 0) return std::nullopt;
  std::string_view server = rest.substr(0, slash);
  std::string_view media = rest.substr(slash + 1);
  if (media.empty() || !std::all_of(server.begin(), server.end(), host_character) ||
      !std::all_of(media.begin(), media.end(), media_id_character))
    return std::nullopt;
  return MediaReference{std::string(server), std::string(media)};
}

std::optional<std::string> media_download_url(std::string_view homeserver_base, std::string_view source) {
  auto reference = parse_media_reference(source);
  if (!reference) return std::nullopt;
  while (!homeserver_base.empty() && homeserver_base.back() == '/') homeserver_base.remove_suffix(1);
  // Both parts go in without escaping, which relies on the character checks of the parser.
  return std::string(homeserver_base) + "/_matrix/client/v1/media/download/" + reference->server_name + "/" + reference->media_id;
}

}  // namespace tovren::ui::media_cache
