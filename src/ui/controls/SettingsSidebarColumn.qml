import QtQuick
import QtQuick.Controls
import Tovren

// The scrolling page list of the settings overlays: 270 wide, entries a quarter rem apart.
Rectangle {
    id: column
    default property alias content: entries.data
    width: Theme.settingsSidebarWidth
    implicitWidth: Theme.settingsSidebarWidth
    color: Theme.panelBackground
    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: entries.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        Column {
            id: entries
            width: parent.width
            spacing: Theme.rem * 0.25
        }
    }
}
