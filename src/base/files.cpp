/*
 * Replaces files in one step and finds the user's cache directories. Both writers create the
 * parent directory, fill a temporary file and hand it to finish_temporary, which syncs, closes and
 * moves it to its final name. The temporary file sits beside the target because a rename or hard
 * link cannot cross file systems. Once it exists, finish_temporary has to be called even after a
 * failed write, since it closes the descriptor and removes the file.
 */
#include "base/files.h"
#include "base/file_pieces.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace tovren {
namespace fs = std::filesystem;

namespace {

std::string errno_text(int err) { return std::strerror(err); }

// Opens a fresh ".tmp" + 6 random alphanumerics file in `dir`, exclusively, mode 0600.
Result<std::pair<int, fs::path>> create_temporary_in(const fs::path& dir) {
  static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // One generator per thread, so no lock is needed.
  thread_local std::mt19937_64 rng{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = ".tmp";
    for (int i = 0; i < 6; ++i) name += alphabet[pick(rng)];
    fs::path candidate = dir / name;
    // O_EXCL makes a taken name fail with EEXIST, which leads to another try; any other error ends
    // the search at once.
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return std::pair{fd, candidate};
    if (errno != EEXIST) return fail(errno_text(errno));
  }
  return fail("could not create a temporary file");
}

Status write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // A write may take fewer bytes than asked, so the loop goes on from where it stopped.
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text(errno));
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

// Flushes and closes `fd`, then renames `tmp` over `target`; removes `tmp` on any failure.
// Moves `tmp` to `target` in one step; with Keep, only when nothing is at `target`.
bool move_into_place(const fs::path& tmp, const fs::path& target, ExistingFile existing) {
  // On failure errno must still hold the reason when this returns, because finish_temporary reads
  // it.
  if (existing == ExistingFile::Replace) return ::rename(tmp.c_str(), target.c_str()) == 0;
  if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace rename: a hard link fails the same way when the name is taken.
  if (::link(tmp.c_str(), target.c_str()) != 0) return false;
  ::unlink(tmp.c_str());
  return true;
}

Status finish_temporary(int fd, const fs::path& tmp, const fs::path& target, Status written,
                        ExistingFile existing = ExistingFile::Replace) {
  // The data is synced before the rename; otherwise a crash could leave the final name on
  // incomplete contents.
  if (written && ::fsync(fd) != 0) written = fail(errno_text(errno));
  // Closes in every case, but an earlier error is kept over one from close.
  if (::close(fd) != 0 && written) written = fail(errno_text(errno));
  if (written && !move_into_place(tmp, target, existing)) written = fail(errno_text(errno));
  if (!written) {
    ::unlink(tmp.c_str());
    return written;
  }
  // Make the rename itself durable.
  int dfd = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The file is already in place here, so a failed directory sync is not reported.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

}  // namespace

// Creates missing parents first: with only "/a" present, "/a/b/c" makes "/a/b" and then "/a/b/c".
// New directories get mode 0700, and existing ones keep theirs.
Status create_private_directories(const fs::path& dir) {
  if (dir.empty()) return {};
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return {};
  // The parent of "/" is "/" itself, so the comparison ends the recursion.
  if (auto parent = dir.parent_path(); !parent.empty() && parent != dir) {
    if (auto st = create_private_directories(parent); !st) return st;
  }
  // EEXIST is accepted because another process may have created the entry since the check; the
  // next line tells a directory from a file.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail(errno_text(errno));
  if (!fs::is_directory(dir, ec)) return fail("not a directory: " + dir.string());
  return {};
}

Status write_cache_file_atomically(const fs::path& path, std::span<const char> bytes, ExistingFile existing) {
  // The bytes become a single piece; `whole` has to live until the call returns.
  const std::string_view whole(bytes.data(), bytes.size());
  return write_cache_file_atomically(path, std::span<const std::string_view>(&whole, 1), existing);
}

Status write_cache_file_atomically(const fs::path& path, std::span<const std::string_view> pieces, ExistingFile existing) {
  fs::path parent = path.parent_path();
  // A bare file name has an empty parent and is refused.
  if (parent.empty()) return fail("cache path has no parent");
  if (auto st = create_private_directories(parent); !st) return st;
  auto tmp = create_temporary_in(parent);
  if (!tmp) return std::unexpected(tmp.error());
  auto [fd, tmp_path] = *tmp;
  // Starts as success, so an empty list of pieces writes an empty file.
  Status written;
  for (std::string_view piece : pieces) {
    written = write_all(fd, piece.data(), piece.size());
    if (!written) break;
  }
  return finish_temporary(fd, tmp_path, path, written, existing);
}

Status save_bytes_to_path(const fs::path& source_path, const fs::path& destination_path, ExistingFile existing) {
  fs::path parent = destination_path.parent_path();
  if (parent.empty()) return fail("destination has no parent");
  if (auto st = create_private_directories(parent); !st) return st;
  // Opened before the temporary file is made, so an unreadable source leaves none behind.
  int in = ::open(source_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return fail(errno_text(errno));
  auto tmp = create_temporary_in(parent);
  if (!tmp) {
    ::close(in);
    return std::unexpected(tmp.error());
  }
  auto [fd, tmp_path] = *tmp;
  Status copied;
  // Copying through a fixed buffer keeps memory use independent of file size. The source's mode is
  // not carried over: the copy has the temporary file's 0600.
  std::array<char, 8192> buffer{};
  for (;;) {
    ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      copied = fail(errno_text(errno));
      break;
    }
    if (n == 0) break;
    copied = write_all(fd, buffer.data(), static_cast<std::size_t>(n));
    if (!copied) break;
  }
  ::close(in);
  return finish_temporary(fd, tmp_path, destination_path, copied, existing);
}

std::optional<fs::path> home_directory() {
  // An empty HOME counts as unset and leads to the password database.
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home);
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return fs::path(pw->pw_dir);
  return std::nullopt;
}

std::optional<fs::path> xdg_directory(const char* variable, std::string_view home_fallback) {
  if (const char* value = std::getenv(variable); value && *value) {
    fs::path p(value);
    // A relative value is passed over as if the variable were unset.
    if (p.is_absolute()) return p;
  }
  auto home = home_directory();
  if (!home) return std::nullopt;
  return *home / fs::path(home_fallback);
}

std::optional<fs::path> app_cache_dir() {
  auto cache = xdg_directory("XDG_CACHE_HOME", ".cache");
  if (!cache) return std::nullopt;
  return *cache / "tovren";
}

// Only builds the path and creates nothing. With HOME=/home/u and no XDG_CACHE_HOME it gives
// /home/u/.cache/tovren/media.
std::optional<fs::path> media_cache_dir() {
  auto app = app_cache_dir();
  if (!app) return std::nullopt;
  return *app / "media";
}

}  // namespace tovren
