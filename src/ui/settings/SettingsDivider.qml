import QtQuick
import QtQuick.Layouts
import Tovren

// The 1 px divider of the settings pages.
Rectangle {
    Layout.fillWidth: true
    Layout.topMargin: Theme.rem * 0.5
    Layout.bottomMargin: Theme.rem * 0.5
    implicitHeight: Theme.hairline
    height: Theme.hairline
    color: Theme.border
}
