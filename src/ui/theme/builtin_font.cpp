/*
 * Registers two bundled font files with Qt on first use and gives their family name, or that of
 * the application font when neither file yields one.
 */
#include "ui/theme/builtin_font.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace tovren::ui {

namespace {
struct LoadedFont {
  QString family;
  bool loaded = false;
};

const LoadedFont& builtin_font() {
  // Runs once, so a failed load is not retried; the first call needs a living QGuiApplication.
  static const LoadedFont font = [] {
    LoadedFont result;
    for (const char* path : {":/tovren/fonts/Inter-Regular.otf", ":/tovren/fonts/Inter-Bold.otf"}) {
      int id = QFontDatabase::addApplicationFont(QString::fromLatin1(path));
      if (id < 0) continue;
      auto families = QFontDatabase::applicationFontFamilies(id);
      if (!families.isEmpty()) {
        // The last file that loads sets the name.
        result.family = families.first();
        result.loaded = true;
      }
    }
    return result;
  }();
  return font;
}
}  // namespace

QString ui_font_family() {
  const auto& font = builtin_font();
  return font.loaded ? font.family : QGuiApplication::font().family();
}

}  // namespace tovren::ui
