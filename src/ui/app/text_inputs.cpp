#include "ui/app/text_inputs.h"

#include <cmath>

namespace tovren::ui {

TextInputState::TextInputState(QString name, Options options, QObject* parent)
    : QObject(parent), name_(std::move(name)), options_(std::move(options)), text_(options_.default_value) {}

void TextInputState::set_text(const QString& text) {
  bool differs = text_ != text;
  text_ = text;
  if (differs) emit textChanged();
  emit changeEvent();
}

void TextInputState::replace_text(const QString& text) {
  if (text_ == text) return;
  text_ = text;
  emit textChanged();
}

QString TextInputState::take_text() {
  QString secret = text_;
  text_.clear();
  emit textChanged();
  return secret;
}

SliderState::SliderState(QString name, double minimum, double maximum, double step, double value, QObject* parent)
    : QObject(parent), name_(std::move(name)), minimum_(minimum), maximum_(maximum), step_(step), value_(value) {}

void SliderState::set_value(double value) {
  if (value == value_) return;
  value_ = value;
  emit valueChanged();
}

long long rounded_within(double value, long long low, long long high) {
  if (std::isnan(value)) return low;
  double r = std::round(value);  // halves away from zero
  if (r < static_cast<double>(low)) return low;
  if (r > static_cast<double>(high)) return high;
  return static_cast<long long>(r);
}

}  // namespace tovren::ui
