#include "ui/root/tovren.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>

namespace tovren::ui {

Tovren::Tovren(QQuickWindow* window, QQmlEngine* engine, bool demo, QObject* parent)
    : QObject(parent), window_(window), engine_(engine), demo_(demo) {
  connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &Tovren::handle_app_quit);
}

Tovren::~Tovren() = default;

bool Tovren::dispatch_action(const QString& action) {
  if (action == QLatin1String("tovren::NextControl")) {
    move_control_focus(true);
  } else if (action == QLatin1String("tovren::PreviousControl")) {
    move_control_focus(false);
  }
  emit actionDispatched(action);
  return true;
}

void Tovren::handle_input_enter(bool secondary, bool shift) { emit inputEnter(secondary, shift); }

void Tovren::handle_app_quit() {}

void Tovren::move_control_focus(bool forward) {
  if (!window_) return;
  QQuickItem* current = window_->activeFocusItem();
  if (!current) current = window_->contentItem();
  if (QQuickItem* next = current->nextItemInFocusChain(forward)) next->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

}  // namespace tovren::ui
