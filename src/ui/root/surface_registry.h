// Every surface of the window: its QML file, the views it is handed and how a test makes them with
// the demo workspace's snapshots. The QML load test and the screenshot test read this list. A
// view's own files come from its entry in root_views.h; surface_registry.cpp lists the others.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

namespace tovren::ui {

class Tovren;

// A view a surface is handed.
struct SurfaceView {
  QString property;   // the QML property it goes into
  QString view_type;  // the C++ class it is
  // The view, taken from a demo root view (which holds the demo snapshots).
  std::function<QObject*(Tovren& demo)> make_view;
};

struct Surface {
  QString name;      // the screenshot's file name
  QString qml_file;  // relative to the module, e.g. "rail/ServerRail.qml"
  std::vector<SurfaceView> views;
};

}  // namespace tovren::ui
