// The demo workspace's main window as the window benchmarks open it: the program's QML on the
// offscreen platform at its start size, with the root view in demo mode, shown and laid out.
#pragma once

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <chrono>

namespace tovren::ui {
class Tovren;
}

namespace tovren::bench {

struct DemoWindow {
  QQuickWindow* window = nullptr;
  ui::Tovren* root = nullptr;  // owned by the window
};

// Loads the main window into `engine`, gives it its root view in demo mode and shows it; returns
// once the content has taken the window's size (the offscreen platform hands it over through the
// event queue).
DemoWindow open_demo_window(QQmlApplicationEngine& engine);

// The first item named `name` at or under `item`, depth first; null when there is none.
QQuickItem* find_item(QQuickItem* item, const QString& name);

// Draws the window's next frame now, as its own update does (polish, synchronise, render into its
// backing store). A grab draws it too but also copies the whole window into an image, which the
// program never does: a frame timed with a grab is slower than the user's.
void draw_frame(QQuickWindow* window);

// Milliseconds since `start` on the steady clock.
inline double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace tovren::bench
