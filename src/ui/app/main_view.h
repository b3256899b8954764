// What the main column shows; QML reads it as the enumeration MainView.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tovren::ui::MainViews {
Q_NAMESPACE
QML_NAMED_ELEMENT(MainView)

enum class View { Home = 0, Conversation = 1, Directory = 2, Settings = 3, Invitations = 4, Mentions = 5 };
Q_ENUM_NS(View)

}  // namespace tovren::ui::MainViews

namespace tovren::ui {
using MainView = MainViews::View;
}  // namespace tovren::ui
