// Every surface of the window: its QML file, the view type it draws and how a test makes it with
// the demo workspace's snapshot. The QML load test and the screenshot test read this list, so a
// new family adds one entry here.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

namespace tovren::ui {

class Tovren;

struct Surface {
  QString name;           // the screenshot's file name
  QString qml_file;       // relative to the module, e.g. "rail/ServerRail.qml"
  QString view_type;      // the C++ class its view property holds
  QString view_property;  // the QML property the view goes into
  // The view, taken from a demo root view (which holds the demo snapshots).
  std::function<QObject*(Tovren& demo)> make_view;
};

}  // namespace tovren::ui
