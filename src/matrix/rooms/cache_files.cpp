/*
 * Reads, checks, splits and writes the JSON files of an on-disk cache. A reader takes the whole
 * file as one string, can reject text of the wrong shape before parsing, and can cut a long array
 * into smaller arrays that parse independently. A writer first compares the new bytes with the
 * file, and only on a difference checks the folders and hands the pieces to the atomic write.
 * Nothing is kept between calls, so the files themselves are the only shared state.
 */
#include "matrix/rooms/cache_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "base/file_pieces.h"
#include "base/files.h"

namespace tovren::matrix {

std::optional<std::string> read_cache_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad() || out.fail()) return std::nullopt;
  return out.str();
}

// A cheap test ahead of the real parser: it looks at the first character and the nesting depth,
// not at the syntax. The 127th nested opening still passes and the 128th returns false, which
// bounds how deep a recursive parser can go.
bool acceptable_cache_document(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  std::size_t first = text.find_first_not_of(" \t\n\r");
  if (first == std::string_view::npos || text[first] != '[') return false;
  for (char c : text) {
    if (in_string) {
      // The character after a backslash is skipped, so an escaped quote does not end the string
      // and brackets inside strings are not counted.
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

std::optional<std::vector<std::string>> split_cache_array(std::string_view text, std::size_t runs) {
  constexpr std::string_view space = " \t\n\r";
  const std::size_t open = text.find_first_not_of(space);
  if (open == std::string_view::npos || text[open] != '[') return std::nullopt;
  // Where each element starts and where the array closes, found by one walk over the text.
  std::vector<std::size_t> starts{open + 1};
  std::size_t close = std::string_view::npos;
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (std::size_t i = open; i < text.size() && close == std::string_view::npos; ++i) {
    const char c = text[i];
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      // Depth returns to 0 only at the bracket matching the first one, and setting `close` also
      // ends the loop.
      if (--depth == 0) close = i;
    } else if (c == ',' && depth == 1) {
      // Commas at depth 1 separate elements; deeper ones belong to a nested value. "[1,[2,3]]"
      // gives the starts 1 and 3.
      starts.push_back(i + 1);
    }
  }
  if (close == std::string_view::npos || text[close] != ']' || text.find_first_not_of(space, close + 1) != std::string_view::npos)
    return std::nullopt;
  auto element = [&](std::size_t k) {
    // The next start minus one is the position of the comma, so the element leaves the comma out.
    const std::size_t end = k + 1 < starts.size() ? starts[k + 1] - 1 : close;
    return text.substr(starts[k], end - starts[k]);
  };
  // "[]" also yields one start, with nothing after it. It is accepted here, before the loop below
  // refuses blank elements such as the second in "[1,]".
  const bool empty_array = starts.size() == 1 && element(0).find_first_not_of(space) == std::string_view::npos;
  if (empty_array) return std::vector<std::string>{"[]"};
  for (std::size_t k = 0; k < starts.size(); ++k)
    if (element(k).find_first_not_of(space) == std::string_view::npos) return std::nullopt;
  // Runs of about equal length in bytes.
  runs = std::clamp<std::size_t>(runs, 1, starts.size());
  std::vector<std::string> out;
  std::size_t first = 0;
  for (std::size_t r = 0; r < runs && first < starts.size(); ++r) {
    // The byte position up to which run r may take elements. For "[1,2,3]" in two runs the starts
    // are 1, 3, 5 and `close` is 6, so the first limit is 1 + 5 * 1 / 2 = 3: elements 1 and 2 go
    // in, and the last run takes the rest. A run holds at least one element, so one long element
    // can leave fewer runs than asked for.
    const std::size_t until = open + 1 + (close - open - 1) * (r + 1) / runs;
    std::size_t last = first;
    while (last + 1 < starts.size() && (r + 1 == runs || starts[last + 1] <= until)) ++last;
    const std::size_t end = last + 1 < starts.size() ? starts[last + 1] - 1 : close;
    std::string run;
    run.reserve(end - starts[first] + 2);
    run += '[';
    run.append(text.substr(starts[first], end - starts[first]));
    run += ']';
    out.push_back(std::move(run));
    first = last + 1;
  }
  return out;
}

Status prepare_private_cache_folder(const std::filesystem::path& dir, std::string_view what) {
  if (auto s = create_private_directories(dir); !s) return s;
  const std::string name(what);
  struct stat st {};
  // lstat does not follow a symbolic link, so a link in place of the folder fails the directory
  // test below.
  if (::lstat(dir.c_str(), &st) != 0) return fail(name + " cannot be read");
  if (!S_ISDIR(st.st_mode)) return fail(name + " is not a directory");
  if (st.st_uid != ::geteuid()) return fail(name + " belongs to another user");
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return fail(name + " cannot be made private");
  return {};
}

namespace {

// Whether `text` is the pieces one after another.
bool holds_pieces(std::string_view text, std::span<const std::string_view> pieces) {
  std::size_t at = 0;
  for (std::string_view piece : pieces) {
    // `at` never passes the text's size, because a piece is measured against the remainder first;
    // the unsigned subtraction cannot wrap.
    if (text.size() - at < piece.size() || text.compare(at, piece.size(), piece) != 0) return false;
    at += piece.size();
  }
  return at == text.size();
}

}  // namespace

Status write_cache_bytes_if_changed(const std::filesystem::path& path, std::string_view bytes,
                                    const std::filesystem::path& private_root, std::string_view what) {
  return write_cache_bytes_if_changed(path, std::span<const std::string_view>(&bytes, 1), private_root, what);
}

Status write_cache_bytes_if_changed(const std::filesystem::path& path, std::span<const std::string_view> pieces,
                                    const std::filesystem::path& private_root, std::string_view what) {
  // Unchanged content returns before any folder is created or checked.
  if (auto current = read_cache_file(path); current && holds_pieces(*current, pieces)) return {};
  // The folders from the private root down to the file's own, outermost first.
  std::vector<std::filesystem::path> folders;
  for (auto dir = path.parent_path(); !dir.empty(); dir = dir.parent_path()) {
    folders.push_back(dir);
    // The second test ends the walk at the filesystem root, whose parent is itself, when the path
    // does not lie below `private_root`.
    if (dir == private_root || dir == dir.parent_path()) break;
  }
  std::reverse(folders.begin(), folders.end());
  // Outermost first, so a folder's parent has already passed the checks when the folder itself is
  // created.
  for (const auto& dir : folders)
    if (auto s = prepare_private_cache_folder(dir, what); !s) return s;
  return write_cache_file_atomically(path, pieces);
}

}  // namespace tovren::matrix
