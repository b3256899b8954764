// The root view: owns the root state and every handler of the main window. Its QML (Main.qml)
// draws; this class decides.
#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>

class QQmlEngine;

namespace tovren::ui {

class Tovren : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool demo READ demo CONSTANT)

 public:
  // Created by the start-up with the newly opened main window, its engine and the demo flag.
  Tovren(QQuickWindow* window, QQmlEngine* engine, bool demo, QObject* parent = nullptr);
  ~Tovren() override;

  [[nodiscard]] bool demo() const { return demo_; }
  [[nodiscard]] QQuickWindow* window() const { return window_; }

  // Runs one of the program's actions ("tovren::QuickSwitch", ...). Returns whether it was handled.
  Q_INVOKABLE bool dispatch_action(const QString& action);
  // Enter in a text input with the kit's two flags (shift-enter arrives with both set).
  Q_INVOKABLE void handle_input_enter(bool secondary, bool shift);

  // The quit hook: queued work that must run before the event loop ends.
  void handle_app_quit();

 signals:
  void actionDispatched(const QString& action);
  void inputEnter(bool secondary, bool shift);

 private:
  void move_control_focus(bool forward);

  QPointer<QQuickWindow> window_;
  QQmlEngine* engine_ = nullptr;
  bool demo_ = false;
};

}  // namespace tovren::ui
