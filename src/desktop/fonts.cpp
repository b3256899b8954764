/*
 * Prepares fonts for the application: fontconfig is initialised on a pool thread, and the embedded
 * emoji font is registered with Qt and then looked up by family to prove it resolves.
 */
#include "desktop/fonts.h"

#include <QByteArray>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QString>
#include <QThreadPool>

#include <fontconfig/fontconfig.h>

#include <string>

#include <tovren/embedded_assets.h>

namespace tovren {

void start_reading_font_configuration() {
  QThreadPool::globalInstance()->start([] { FcInit(); });
}

Status load_emoji_font() {
  // The cast also yields null for a plain QCoreApplication, so that case fails here just like
  // having no application at all.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
    return std::unexpected(Error("failed to load bundled emoji font", {"no QGuiApplication exists"}));
  }
  const auto data = embedded::emoji_font();
  // The bytes stay in the executable for the whole run: reference them instead of copying.
  const QByteArray font = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()),
                                                  static_cast<qsizetype>(data.size()));
  if (QFontDatabase::addApplicationFontFromData(font) < 0) {
    return std::unexpected(Error("failed to load bundled emoji font",
                                 {"the font database refused the " + std::to_string(data.size()) +
                                  " bytes of font data"}));
  }
  const QString family = QString::fromUtf8(emoji_font_family);
  QFont request(family);
  request.setWeight(QFont::Normal);
  request.setStyle(QFont::StyleNormal);
  // QFontInfo reports the font actually matched, not the one requested, so a substituted family
  // shows up as a different name.
  if (QFontInfo(request).family() != family) return fail("bundled emoji font was not resolved");
  return {};
}

}  // namespace tovren
