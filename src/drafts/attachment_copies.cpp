/*
 * Stores picked files and pasted bytes under fresh names in the draft store's attachments folder,
 * and deletes a copy once nothing refers to it. Both ways in take their name from
 * attachment_copy_path, create the file with create_new_file, fill it through write_all and then
 * read the picture size from the stored copy. Failed system calls come back as errors carrying the
 * strerror text.
 */
#include "drafts/attachment_copies.h"

#include <fcntl.h>
#include <unistd.h>

#include <QImageReader>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

#include "base/utf8_text.h"
#include "base/short_texts.h"

namespace tovren {

namespace fs = std::filesystem;

namespace {

const std::set<std::string> kImageExtensions{"jpg", "jpeg", "png", "gif", "webp", "bmp"};

// Changes only ASCII bytes, so the result does not depend on the locale and multi-byte UTF-8
// characters stay whole.
std::string ascii_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The text after the last "." of the last component; none without a "." or with only a leading one.
std::optional<std::string> extension_of(const fs::path& path) {
  // "photo.JPG" gives "JPG" and ".profile" gives none, but "notes." gives an empty extension,
  // which callers have to handle apart from none.
  const std::string name = path.filename().native();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

std::optional<std::string> utf8_extension_of(const fs::path& path) {
  auto extension = extension_of(path);
  // An extension that is not UTF-8 counts as none, so the file is not taken for an image and its
  // copy ends in "bin".
  if (extension && !is_valid_utf8(*extension)) return std::nullopt;
  return extension;
}

// The path's components without empty and "." ones, so "a//b/./c" and "a/b/c" compare equal. Nothing
// else is resolved: ".." stays a component and symbolic links are not followed.
std::vector<std::string> components(const fs::path& path) {
  std::vector<std::string> out;
  for (const fs::path& component : path) {
    const std::string& text = component.native();
    if (text.empty() || text == ".") continue;
    out.push_back(text);
  }
  return out;
}

Error system_error(int code) { return Error(std::strerror(code)); }

Status write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // A write may take fewer bytes than asked, so the loop moves on by what was taken; one
    // interrupted by a signal is tried again.
    const ssize_t put = ::write(fd, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_error(errno));
    }
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return {};
}

// A new owner-only file; an existing name (or a link in its place) is never written through.
Result<int> create_new_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(system_error(errno));
  return fd;
}

Status copy_file_contents(const fs::path& source, const fs::path& destination) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return std::unexpected(system_error(errno));
  // The source is opened first, so a missing or unreadable source leaves no empty file in the
  // folder.
  Result<int> out = create_new_file(destination);
  if (!out) {
    ::close(in);
    return std::unexpected(out.error());
  }
  Status copied;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      copied = std::unexpected(system_error(errno));
      break;
    }
    if (got == 0) break;
    if (copied = write_all(*out, buffer, static_cast<std::size_t>(got)); !copied) break;
  }
  ::close(in);
  // Some file systems report a failed write only at close, so its result counts too, unless an
  // earlier error is already held.
  if (::close(*out) != 0 && copied) copied = std::unexpected(system_error(errno));
  return copied;
}

}  // namespace

fs::path attachment_copy_path(const DraftStore& store, const std::optional<std::string>& extension) {
  std::string kept = "bin";
  // The extension becomes part of a file name, hence the narrow character set: "jpeg" is kept with
  // its case, while "c++" or an empty one becomes "bin".
  if (extension && !extension->empty() && extension->size() <= 12 &&
      std::all_of(extension->begin(), extension->end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      }))
    kept = *extension;
  return store.attachments_dir() / (new_transaction_id() + "." + kept);
}

PendingAttachment pending_attachment_from_path(const fs::path& path) {
  PendingAttachment a;
  a.path = path;
  const auto extension = utf8_extension_of(path);
  a.image = extension && kImageExtensions.count(ascii_lower(*extension)) != 0;
  const std::string name = path.filename().native();
  a.name = !name.empty() && is_valid_utf8(name) ? name : "attachment";
  a.transaction_id = new_transaction_id();
  return a;
}

std::optional<MediaDimensions> image_dimensions_of(const fs::path& path) {
  const auto extension = utf8_extension_of(path);
  if (!extension || extension->empty()) return std::nullopt;
  QImageReader reader(QString::fromStdString(path.native()), QByteArray::fromStdString(ascii_lower(*extension)));
  reader.setAutoDetectImageFormat(false);  // the extension decides, as it decides `image`
  // Asks the reader for the size without decoding the picture; an invalid size means the format
  // does not give one or the data does not fit the extension.
  const QSize size = reader.size();
  if (!size.isValid()) return std::nullopt;
  return MediaDimensions{static_cast<std::uint32_t>(size.width()), static_cast<std::uint32_t>(size.height())};
}

Result<PendingAttachment> copy_attachment(const DraftStore& store, const fs::path& source) {
  PendingAttachment a = pending_attachment_from_path(source);
  const fs::path destination = attachment_copy_path(store, utf8_extension_of(source));
  if (Status copied = copy_file_contents(source, destination); !copied)
    return std::unexpected(copied.error().context("could not attach " + a.name));
  // Only the path moves to the copy. The name and the image flag still come from the picked file,
  // so the user's file name survives although the copy has a generated one.
  a.path = destination;
  a.dimensions = image_dimensions_of(destination);
  return a;
}

Result<PendingAttachment> save_pasted_image(const DraftStore& store, std::span<const char> bytes, const std::string& extension) {
  const fs::path destination = attachment_copy_path(store, extension);
  Result<int> fd = create_new_file(destination);
  if (!fd) return std::unexpected(fd.error());
  Status written = write_all(*fd, bytes.data(), bytes.size());
  if (::close(*fd) != 0 && written) written = std::unexpected(system_error(errno));
  if (!written) return std::unexpected(written.error());
  PendingAttachment a = pending_attachment_from_path(destination);
  // Replaces the generated file name that pending_attachment_from_path took from the destination.
  // The transaction id it made stays, and differs from the one in the file name.
  a.name = "pasted-image." + extension;
  a.dimensions = image_dimensions_of(destination);
  return a;
}

Status remove_unreferenced_attachment(const DraftStore& store, const fs::path& path) {
  return store.with_write_lock([&]() -> Status {
    return store.with_state([&](const DraftArchive& state) -> Status {
      const std::vector<std::string> target = components(path);
      // Only direct children of the folder pass. The comparison is by text, so a path that reaches
      // the folder through ".." or a link counts as outside and is left alone.
      if (!path.has_parent_path() || components(path.parent_path()) != components(store.attachments_dir())) return {};
      auto names_it = [&](const ComposerDraft& draft) {
        return std::any_of(draft.attachments.begin(), draft.attachments.end(),
                           [&](const PendingAttachment& a) { return components(a.path) == target; });
      };
      for (const auto& [key, draft] : state.drafts)
        if (names_it(draft)) return {};
      // Outbox entries carry drafts of their own, so a copy can still be needed here after it has
      // gone from state.drafts.
      for (const auto& [room, entries] : state.outbox)
        for (const OutboxEntry& entry : entries)
          if (names_it(entry.draft)) return {};
      // unlink, not remove: a folder in the attachments folder is never taken away.
      if (::unlink(path.c_str()) != 0 && errno != ENOENT) return std::unexpected(system_error(errno));
      return {};
    });
  });
}

}  // namespace tovren
