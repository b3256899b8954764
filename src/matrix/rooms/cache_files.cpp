#include "matrix/rooms/cache_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "files.h"

namespace tovren::matrix {

std::optional<std::string> read_cache_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad() || out.fail()) return std::nullopt;
  return out.str();
}

bool acceptable_cache_document(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  std::size_t first = text.find_first_not_of(" \t\n\r");
  if (first == std::string_view::npos || text[first] != '[') return false;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > 127) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

Status prepare_private_cache_folder(const std::filesystem::path& dir, std::string_view what) {
  if (auto s = create_private_directories(dir); !s) return s;
  const std::string name(what);
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return fail(name + " cannot be read");
  if (!S_ISDIR(st.st_mode)) return fail(name + " is not a directory");
  if (st.st_uid != ::geteuid()) return fail(name + " belongs to another user");
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return fail(name + " cannot be made private");
  return {};
}

Status write_cache_bytes_if_changed(const std::filesystem::path& path, std::string_view bytes,
                                    const std::filesystem::path& private_root, std::string_view what) {
  if (auto current = read_cache_file(path); current && *current == bytes) return {};
  // The folders from the private root down to the file's own, outermost first.
  std::vector<std::filesystem::path> folders;
  for (auto dir = path.parent_path(); !dir.empty(); dir = dir.parent_path()) {
    folders.push_back(dir);
    if (dir == private_root || dir == dir.parent_path()) break;
  }
  std::reverse(folders.begin(), folders.end());
  for (const auto& dir : folders)
    if (auto s = prepare_private_cache_folder(dir, what); !s) return s;
  return write_cache_file_atomically(path, bytes);
}

}  // namespace tovren::matrix
