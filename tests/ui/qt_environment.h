// One QGuiApplication for the whole test program (offscreen), and a capture of Qt's warnings.
#pragma once

#include <QString>
#include <QStringList>

namespace tovren::ui::qtenv {

// Starts capturing warnings and errors from Qt and QML; returns what was captured so far on stop.
void start_capturing_warnings();
QStringList stop_capturing_warnings();

}  // namespace tovren::ui::qtenv
