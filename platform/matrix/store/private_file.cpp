/*
 * Sets the mode through the open descriptor, then by path on the companions that exist; the first
 * failure ends the run.
 */
#include "mx/store/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace mx::store {

namespace {
Status failed(const std::string& what, const std::filesystem::path& file) {
  return fail(ErrorKind::store, what + " (" + file.string() + "): " + std::strerror(errno));
}
}  // namespace

Status make_private_file(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return failed("could not create the store file", file);
  // open applies its mode only to a file it creates, so an existing one needs this.
  int changed = ::fchmod(fd, 0600);
  int why = errno;
  ::close(fd);
  // close may overwrite errno, which failed turns into text.
  errno = why;
  if (changed != 0) return failed("could not make the store file private", file);
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    std::filesystem::path companion = file;
    companion += suffix;
    if (::chmod(companion.c_str(), 0600) != 0 && errno != ENOENT) return failed("could not make the store file private", companion);
  }
  return {};
}

}  // namespace mx::store
