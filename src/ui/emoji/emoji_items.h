// The emoji picker's and the ":name" completion's records as QML reads them.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tovren::ui {

// A cell of the picker's grid: its emoji, its tooltip, and whether it is one of the user's own
// reactions to the message the picker is open for.
struct EmojiCellItem {
  Q_GADGET
  QML_VALUE_TYPE(emojiCellItem)
  Q_PROPERTY(QString glyph MEMBER glyph CONSTANT)
  Q_PROPERTY(QString tooltip MEMBER tooltip CONSTANT)
  Q_PROPERTY(bool highlighted MEMBER highlighted CONSTANT)

 public:
  QString glyph, tooltip;
  bool highlighted = false;

  bool operator==(const EmojiCellItem&) const = default;
};

// A category tab: its group (-1 for the recent emojis), its icon and title, and whether it is the
// one shown.
struct EmojiCategoryItem {
  Q_GADGET
  QML_VALUE_TYPE(emojiCategoryItem)
  Q_PROPERTY(int group MEMBER group CONSTANT)
  Q_PROPERTY(QString icon MEMBER icon CONSTANT)
  Q_PROPERTY(QString title MEMBER title CONSTANT)
  Q_PROPERTY(bool selected MEMBER selected CONSTANT)

 public:
  int group = -1;
  QString icon, title;
  bool selected = false;

  bool operator==(const EmojiCategoryItem&) const = default;
};

// A skin-tone button: its sample glyph and whether it is the tone chosen.
struct SkinToneItem {
  Q_GADGET
  QML_VALUE_TYPE(skinToneItem)
  Q_PROPERTY(QString glyph MEMBER glyph CONSTANT)
  Q_PROPERTY(bool selected MEMBER selected CONSTANT)

 public:
  QString glyph;
  bool selected = false;

  bool operator==(const SkinToneItem&) const = default;
};

// A row of the ":name" completion: the glyph, its first shortcode and its name.
struct EmojiSuggestionItem {
  Q_GADGET
  QML_VALUE_TYPE(emojiSuggestionItem)
  Q_PROPERTY(QString glyph MEMBER glyph CONSTANT)
  Q_PROPERTY(QString shortcode MEMBER shortcode CONSTANT)
  Q_PROPERTY(QString name MEMBER name CONSTANT)

 public:
  QString glyph, shortcode, name;

  bool operator==(const EmojiSuggestionItem&) const = default;
};

}  // namespace tovren::ui
