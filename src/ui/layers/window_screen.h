// Which screen the window shows: the sign-in screen, the restoring screen or the workspace. QML
// reads it as the enumeration Screen.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tovren::ui::Screens {
Q_NAMESPACE
QML_NAMED_ELEMENT(WindowScreen)

enum class Kind { SignIn = 0, Restoring = 1, Workspace = 2 };
Q_ENUM_NS(Kind)

}  // namespace tovren::ui::Screens
