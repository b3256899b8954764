/*
 * Holds the appearance twice: in the Theme singleton for QML, and in process-wide atomics for code
 * that draws without it. Theme::apply writes both and then signals; colours pass through one
 * high-contrast table on their way out.
 */
#include "ui/test_seams.h"
#include "ui/theme/theme.h"

#include <QQmlEngine>

#include <atomic>

#include "ui/theme/builtin_font.h"

namespace tovren::ui {

namespace {
// Relaxed access makes each value whole but does not tie the three together: another thread may
// briefly see a new density with the old text size.
std::atomic<bool> high_contrast_flag{false};
std::atomic<int> density_value{static_cast<int>(Density::Comfortable)};
std::atomic<int> text_percent_value{100};
}  // namespace

Density global_density() { return static_cast<Density>(density_value.load(std::memory_order_relaxed)); }
int global_text_percent() { return text_percent_value.load(std::memory_order_relaxed); }

bool global_high_contrast() { return high_contrast_flag.load(std::memory_order_relaxed); }
void set_global_high_contrast(bool on) { high_contrast_flag.store(on, std::memory_order_relaxed); }

std::uint32_t high_contrast_background(std::uint32_t rgb) {
  switch (rgb & 0xFFFFFF) {
    case 0x0F1012:
    case 0x111214:
    case 0x151619:
    case 0x1C1D20: return 0x000000;
    case 0x1E1F22:
    case 0x202225:
    case 0x2B2D31: return 0x202020;
    case 0x949BA4:
    case 0xB5BAC1: return 0xD5D5D5;
    case 0xDBDEE1: return 0xFFFFFF;
    // Unlisted colours pass through, stripped of anything above the low 24 bits.
    default: return rgb & 0xFFFFFF;
  }
}

std::uint32_t drawn_colour(std::uint32_t rgb) { return global_high_contrast() ? high_contrast_background(rgb) : rgb; }

Theme* Theme::instance() {
  static Theme* theme = [] {
    auto* t = new Theme();
    QQmlEngine::setObjectOwnership(t, QQmlEngine::CppOwnership);
    return t;
  }();
  return theme;
}

Theme* Theme::create(QQmlEngine*, QJSEngine*) { return instance(); }

void Theme::apply(int text_percent, Density density, bool high_contrast, bool reduce_motion) {
  text_percent_ = text_percent;
  density_ = density;
  density_value.store(static_cast<int>(density), std::memory_order_relaxed);
  text_percent_value.store(text_percent, std::memory_order_relaxed);
  high_contrast_ = high_contrast;
  reduce_motion_ = reduce_motion;
  // Must precede the signal: some getters test high_contrast_, while pick() reads this global, and
  // bindings re-read both during the emit.
  set_global_high_contrast(high_contrast);
  emit changed();
}

QString Theme::font_family() const { return ui_font_family(); }

QColor Theme::drawn(const QColor& colour) const {
  // Alpha is dropped, so the result is opaque: #949BA4 becomes #D5D5D5 in high contrast and
  // otherwise stays as it is.
  return QColor(static_cast<QRgb>(drawn_colour(colour.rgb() & 0xFFFFFF)));
}

}  // namespace tovren::ui
