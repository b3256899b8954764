// The program's main window: the application-wide look, then the QML engine with its assets,
// Main.qml sized to the display, the root view and the key dispatcher. The program and the window
// tests both open it here, so a test drives exactly the window a user sees.
#pragma once

#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <filesystem>
#include <memory>

#include "base/error.h"
#include "program/startup.h"

class QGuiApplication;

namespace tovren::ui {

class Tovren;

// Names, style, renderer, accessibility nodes and palette of the application; once per process,
// before the first window. The fonts are the first window's to load (open_main_window).
Status prepare_application(QGuiApplication& app);

// The primary display's bounds, when there is one with a size.
std::optional<tovren::Rect> primary_display_bounds();

// Whether `dri_dir` (normally /dev/dri) holds a GPU render node ("renderD<n>").
bool has_render_node(const std::filesystem::path& dri_dir);

struct MainWindow {
  std::unique_ptr<QQmlApplicationEngine> engine;  // owns the window, which owns the root view
  QQuickWindow* window = nullptr;
  Tovren* root = nullptr;
};

// Opens and shows the main window with a new root view (`demo`: the demo workspace); the first
// one loads the emoji font and sets the application font while its QML types load.
// Errors: the emoji font's loading error, "the main window's QML did not load".
Result<MainWindow> open_main_window(bool demo);

}  // namespace tovren::ui
