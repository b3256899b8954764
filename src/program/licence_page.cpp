/*
 * Produces the licence page with the running platform's source archive address filled in, for
 * printing or for a browser. Printing uses the embedded page and writes directly to the file
 * descriptor. The browser route prefers a readable copy installed near the executable, fills it,
 * stores it in the cache under its hash and returns a file URL.
 */
#include "program/licence_page.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <QByteArrayView>
#include <QCryptographicHash>
#include <QString>
#include <QStringDecoder>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <tovren/build_config.h>
#include <tovren/embedded_assets.h>

#include "base/files.h"

namespace tovren {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view placeholder = "@@SOURCE_ARCHIVE_URL@@";

// Writes all of `bytes` to `fd`; gives 0 or the errno of the failed write.
int write_fully(int fd, std::string_view bytes) {
  // write() may accept only part of the data: if it takes 4 of 10 bytes, the loop goes on with the
  // remaining 6. An interrupted call is simply repeated.
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// write_fully with SIGPIPE held back, so a closed pipe shows as EPIPE instead of ending the process.
int write_fully_without_sigpipe(int fd, std::string_view bytes) {
  sigset_t pipe_signal, previous_mask, pending;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  // The mask belongs to the calling thread, which is also the one that gets the SIGPIPE of its own
  // failed write, so other threads are not affected.
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous_mask);
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  const int err = write_fully(fd, bytes);
  // A SIGPIPE that was pending beforehand is not ours and stays. Otherwise the one raised by this
  // write is consumed without waiting; left pending, it would be delivered as soon as the old mask
  // returns.
  if (!was_pending) {
    const timespec no_wait{};
    while (sigtimedwait(&pipe_signal, nullptr, &no_wait) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
  return err;
}

std::optional<fs::path> executable_directory() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::nullopt;
  return exe.parent_path();
}

bool is_utf8(std::string_view bytes) {
  // Stateless makes a sequence cut off at the end of the input count as an error instead of being
  // kept for a next call.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The decoder's result is lazy; converting it to a QString is what runs the decoding and sets
  // the error flag.
  [[maybe_unused]] QString decoded = decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  return !decoder.hasError();
}

// The whole file as UTF-8 text; nothing when it cannot be read for any reason.
std::optional<std::string> read_utf8_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // Checked on the whole text, since a character may be split between two reads.
  if (!is_utf8(text)) return std::nullopt;
  return text;
}

std::string licence_page_text(const std::optional<fs::path>& executable_dir) {
  if (executable_dir) {
    // The first usable copy wins. One that is absent, unreadable or not UTF-8 moves on to the
    // next, and finally to the built-in page.
    for (const char* relative : {"../share/tovren/third-party.html", "../Resources/third-party.html"}) {
      if (auto text = read_utf8_file(*executable_dir / relative)) return std::move(*text);
    }
  }
  return std::string(built_in_licence_page());
}

std::string sha256_hex(std::string_view text) {
  QByteArray digest = QCryptographicHash::hash(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())),
                                               QCryptographicHash::Sha256);
  return digest.toHex().toStdString();
}

}  // namespace

std::string_view built_in_licence_page() { return embedded::licence_page(); }

std::string release_platform() { return std::getenv("FLATPAK_ID") != nullptr ? "linux-flatpak" : "linux-appimage"; }

std::string source_archive_url(std::string_view platform) {
  std::string url = build::release_base_url;
  url += "/tovren-";
  url += build::build_id;
  url += '-';
  url += platform;
  url += "-third-party.tar.gz";
  return url;
}

std::string fill_source_archive_url(std::string_view page, std::string_view url) {
  std::string filled;
  filled.reserve(page.size());
  for (;;) {
    // The view moves past each placeholder, so inserted text is not searched again. With url "u",
    // "a@@SOURCE_ARCHIVE_URL@@b" becomes "aub"; a page without the placeholder comes back
    // unchanged.
    std::size_t at = page.find(placeholder);
    if (at == std::string_view::npos) break;
    filled.append(page.substr(0, at));
    filled.append(url);
    page.remove_prefix(at + placeholder.size());
  }
  filled.append(page);
  return filled;
}

int print_licence_page() {
  const std::string page = fill_source_archive_url(built_in_licence_page(), source_archive_url(release_platform()));
  std::fflush(stdout);  // anything already buffered stays in front of the page
  if (int err = write_fully_without_sigpipe(STDOUT_FILENO, page); err != 0) {
    std::string line = "tovren: could not write the licence page: ";
    line += std::strerror(err);
    line += '\n';
    // The result is ignored because there is nowhere left to report a failure of standard error.
    write_fully_without_sigpipe(STDERR_FILENO, line);
    return 1;
  }
  return 0;
}

Result<std::string> third_party_licenses_path() { return third_party_licenses_path(executable_directory()); }

Result<std::string> third_party_licenses_path(const std::optional<fs::path>& executable_dir) {
  const std::string text =
      fill_source_archive_url(licence_page_text(executable_dir), source_archive_url(release_platform()));
  std::optional<fs::path> cache = app_cache_dir();
  if (!cache) return fail("No app cache directory");
  // Made absolute because the file URL built from it must not depend on the working directory.
  const fs::path folder = fs::absolute(*cache / "licenses");
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail("Could not create " + folder.string() + ": " + ec.message());
  // The hash is taken after filling, so the same text reuses one file name and a page with another
  // address or content gets its own.
  const fs::path file = folder / (sha256_hex(text) + ".html");
  if (auto written = write_cache_file_atomically(file, std::string_view(text)); !written) {
    return fail("Could not write " + file.string() + ": " + written.error().full_text());
  }
  QUrl url = QUrl::fromLocalFile(QString::fromStdString(file.string()));
  if (!url.isValid() || !url.isLocalFile()) return fail("Could not create license document URL");
  // Full encoding keeps the URL valid for paths with special characters; a space becomes "%20".
  return url.toString(QUrl::FullyEncoded).toStdString();
}

}  // namespace tovren
