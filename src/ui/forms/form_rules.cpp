/*
 * Scales the field height from the global text percentage and passes theme changes on, so QML
 * reads the height again.
 */
#include "ui/forms/form_rules.h"

#include "ui/theme/theme.h"

namespace tovren::ui::forms {

// At 125 percent this gives 47.5; the 38.0 keeps the arithmetic in double.
double form_field_height(int text_percent) { return 38.0 * text_percent / 100.0; }

FormRules::FormRules(QObject* parent) : QObject(parent) {
  connect(Theme::instance(), &Theme::changed, this, &FormRules::changed);
}

qreal FormRules::field_height() const { return form_field_height(global_text_percent()); }

}  // namespace tovren::ui::forms
