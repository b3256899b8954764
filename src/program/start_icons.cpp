#include "program/start_icons.h"

#include <QColor>
#include <QThreadPool>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>

#include "base/files.h"
#include "program/app_assets.h"

namespace tovren {

namespace {

// The first line of a list; a file without it is not one of ours.
constexpr std::string_view list_header = "tovren start icons 1";
// A list this long is not one the program wrote.
constexpr std::size_t largest_list_bytes = 64 * 1024;

bool within_limits(const StartIcon& icon) {
  auto side = [](int v) { return v >= -1 && v <= start_icon_largest_side; };
  return side(icon.size.width()) && side(icon.size.height());
}

std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t end = std::min(line.find(' ', at), line.size());
    if (end > at) out.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

std::optional<int> side_from(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "#aarrggbb" is a colour, "-" none; anything else is a damaged line (false).
bool colour_from(std::string_view text, std::optional<QRgb>& colour) {
  colour.reset();
  if (text == "-") return true;
  if (text.size() != 9 || text[0] != '#') return false;
  QRgb value = 0;
  const auto [end, error] = std::from_chars(text.data() + 1, text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  colour = value;
  return true;
}

std::optional<std::string> read_list(const std::filesystem::path& list) {
  std::ifstream in(list, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(largest_list_bytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > largest_list_bytes) return std::nullopt;
  return text;
}

}  // namespace

std::string format_start_icons(const std::vector<StartIcon>& icons) {
  std::string text(list_header);
  text += '\n';
  for (const StartIcon& icon : icons) {
    char colour[16] = "-";
    if (icon.colour) std::snprintf(colour, sizeof colour, "#%08x", static_cast<unsigned>(*icon.colour));
    text += icon.path + ' ' + std::to_string(icon.size.width()) + ' ' + std::to_string(icon.size.height()) + ' ' +
            colour + '\n';
  }
  return text;
}

std::vector<StartIcon> parse_start_icons(std::string_view text) {
  if (!text.starts_with(list_header) || !text.ends_with('\n')) return {};
  text.remove_prefix(list_header.size());
  if (!text.starts_with('\n')) return {};
  text.remove_prefix(1);
  std::vector<StartIcon> icons;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::vector<std::string_view> fields = words(text.substr(0, end));
    text.remove_prefix(end + 1);
    if (fields.size() != 4 || icons.size() == start_icons_most) return {};
    const std::optional<int> width = side_from(fields[1]);
    const std::optional<int> height = side_from(fields[2]);
    std::optional<QRgb> colour;
    if (!width || !height || !colour_from(fields[3], colour)) return {};
    StartIcon icon{std::string(fields[0]), QSize(*width, *height), colour};
    if (!within_limits(icon)) return {};
    icons.push_back(std::move(icon));
  }
  return icons;
}

std::optional<std::filesystem::path> start_icon_list_path() {
  std::optional<std::filesystem::path> cache = app_cache_dir();
  if (!cache) return std::nullopt;
  return *cache / "start-icons";
}

void StartIcons::draw_ahead(const std::filesystem::path& list) {
  std::optional<std::string> text = read_list(list);
  const std::vector<StartIcon> icons = text ? parse_start_icons(*text) : std::vector<StartIcon>();
  {
    std::lock_guard lock(mutex_);
    listed_ = icons;
  }
  for (const StartIcon& icon : icons) {
    // Only the program's own icons, found by their path; the list's text names nothing else.
    std::optional<QByteArray> svg = program_icon(icon.path);
    if (!svg) continue;
    const std::optional<QColor> colour =
        icon.colour ? std::optional<QColor>(QColor::fromRgba(*icon.colour)) : std::nullopt;
    DrawnIcon drawn;
    drawn.image = draw_svg_asset(*svg, colour, icon.size, &drawn.natural);
    if (drawn.image.isNull()) continue;
    std::lock_guard lock(mutex_);
    drawn_.emplace_back(icon, std::move(drawn));
  }
}

void start_drawing_icons_ahead(std::shared_ptr<StartIcons> icons, std::filesystem::path list) {
  QThreadPool::globalInstance()->start([icons = std::move(icons), list = std::move(list)] { icons->draw_ahead(list); });
}

std::optional<DrawnIcon> StartIcons::take(const StartIcon& icon) {
  std::lock_guard lock(mutex_);
  auto found = std::find_if(drawn_.begin(), drawn_.end(), [&](const auto& entry) { return entry.first == icon; });
  if (found == drawn_.end()) return std::nullopt;
  DrawnIcon drawn = std::move(found->second);
  drawn_.erase(found);
  return drawn;
}

void StartIcons::note_asked(const StartIcon& icon) {
  if (!within_limits(icon)) return;
  std::lock_guard lock(mutex_);
  if (asked_.size() == start_icons_most || std::find(asked_.begin(), asked_.end(), icon) != asked_.end()) return;
  asked_.push_back(icon);
}

Status StartIcons::save(const std::filesystem::path& list) const {
  std::vector<StartIcon> icons;
  {
    std::lock_guard lock(mutex_);
    if (asked_ == listed_) return {};
    icons = asked_;
  }
  const std::string text = format_start_icons(icons);
  return write_cache_file_atomically(list, std::string_view(text));
}

}  // namespace tovren
