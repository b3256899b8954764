// The look of the dialogs' single-line text fields that depends on the appearance settings: the
// height follows the user's text size (38 pixels at 100 %).
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tovren::ui::forms {

double form_field_height(int text_percent);

class FormRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(qreal fieldHeight READ field_height NOTIFY changed)

 public:
  explicit FormRules(QObject* parent = nullptr);
  qreal field_height() const;

 signals:
  void changed();
};

}  // namespace tovren::ui::forms
