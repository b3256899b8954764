// Generated initials tiles: one letter on a coloured square, drawn through an SVG description,
// re-centred by its ink and kept in a most-recently-used list of 128 tiles.
#pragma once

#include <QString>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "ui/avatar/avatar_font.h"
#include "ui/media_cache/avatar_image.h"

namespace tovren::ui::avatar {

struct GeneratedAvatar {
  std::string text;
  float size = 32;
  std::uint32_t background = 0x57C7A1;
  std::uint32_t foreground = 0x111214;
  bool circular = true;
};

// The SVG document of a tile: every character of `text` as a numeric character reference.
// `family` is the face the text is drawn with (the built-in one unless a fallback was chosen).
std::string generated_avatar_svg(const std::string& text, std::uint32_t foreground, int weight,
                                 const QString& family);

class AvatarRenderer {
 public:
  static constexpr std::size_t capacity = 128;
  static AvatarRenderer& instance();

  // The tile image for the avatar, drawn in the colours high contrast gives them.
  AvatarHandle tile(const GeneratedAvatar& avatar);
  std::size_t size() const { return tiles_.size(); }
  std::size_t renders() const { return renders_; }
  std::size_t warnings() const { return warnings_; }
  void clear() { tiles_.clear(); }

 private:
  using Key = std::tuple<std::string, std::uint32_t, std::uint32_t, int>;
  AvatarHandle render(const Key& key);
  QString family_for(const std::string& text, int weight);

  std::list<std::pair<Key, AvatarHandle>> tiles_;  // most recent first
  // The built-in face draws most initials; the system's faces are listed (a full fontconfig scan)
  // only for the first character it lacks.
  std::vector<FontFace> builtin_faces_;
  std::unique_ptr<FallbackFaceSelector> selector_;
  std::size_t renders_ = 0;
  std::size_t warnings_ = 0;
};

// Background and letter colour of a name's generated avatar (the same name, the same colour).
struct AvatarColours {
  std::uint32_t background = 0;
  std::uint32_t foreground = 0;
};
std::size_t generated_avatar_palette_index(const std::string& name);
AvatarColours build_generated_avatar_colours(const std::string& name);
// A person's tile colours, wherever the person is drawn (a message row, a search result, a member
// list, a direct chat's welcome, …): they follow the user id, which stays when the display name
// changes and tells apart two people of one name.
AvatarColours person_avatar_colours(const std::string& user_id);

// The first character of `text`, upper-cased (one to three characters), or "?" for an empty text.
std::string name_initial(const std::string& text);

}  // namespace tovren::ui::avatar
