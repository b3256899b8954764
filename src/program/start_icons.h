// The icons a start asks the image provider for, kept in the cache folder for the next start, which
// draws them ahead on a pool thread while the window's types load; the provider then hands them out
// instead of drawing them on the window's thread. An icon not drawn ahead yet is drawn as before:
// nothing waits for the pool. A list that cannot be read as one is as if there were none.
#pragma once

#include <QImage>
#include <QRgb>
#include <QSize>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tovren {

// One request of a program icon: its path ("icons/<name>.svg"), the requested size (a side of -1
// or 0 is left to the icon) and the colour drawn for "currentColor".
struct StartIcon {
  std::string path;
  QSize size;
  std::optional<QRgb> colour;
  friend bool operator==(const StartIcon&, const StartIcon&) = default;
};

// The limits of a list, which bound what is drawn ahead (a window asks for some 40 icons of 12 to
// 24 px): longer lists and larger icons are not kept.
inline constexpr std::size_t start_icons_most = 128;
inline constexpr int start_icon_largest_side = 128;

// The list's text: a header line, then one "<path> <width> <height> <#aarrggbb or ->" line an icon.
std::string format_start_icons(const std::vector<StartIcon>& icons);
// The icons of a list in that text; nothing for a foreign or damaged text or one beyond the limits.
std::vector<StartIcon> parse_start_icons(std::string_view text);

// The list in the program's cache folder; nothing without one.
std::optional<std::filesystem::path> start_icon_list_path();

// An icon drawn ahead, with the natural size the provider reports.
struct DrawnIcon {
  QImage image;
  QSize natural;
};

// Shared by the pool thread that draws and the provider's callers; every member is thread-safe.
class StartIcons {
 public:
  // Draws, here and now, the program's icons named by the list at `list` (others are passed over;
  // no path of the list is opened) and keeps them for take().
  void draw_ahead(const std::filesystem::path& list);

  // The icon drawn ahead for `icon`, handed out once.
  std::optional<DrawnIcon> take(const StartIcon& icon);

  // Notes a request for the list of this start (within the limits, each icon once).
  void note_asked(const StartIcon& icon);
  // Writes the icons asked so far to `list`, atomically; a list that holds them already is left.
  Status save(const std::filesystem::path& list) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<StartIcon, DrawnIcon>> drawn_;
  std::vector<StartIcon> asked_;
  std::vector<StartIcon> listed_;  // the list this start read
};

// `icons`' draw_ahead() on a pool thread.
void start_drawing_icons_ahead(std::shared_ptr<StartIcons> icons, std::filesystem::path list);

}  // namespace tovren
