import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovren

// The scrolling page list of the settings overlays, entries a quarter rem apart. While everything
// fits, the entries fill the height, so an entry that fills it pushes those after it to the bottom.
Rectangle {
    id: column
    default property alias content: entries.data
    property real padding: Theme.rem * 0.75
    implicitWidth: Theme.settingsSidebarWidth
    color: Theme.panelBackground
    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: entries.height + column.padding * 2
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: flick.contentHeight > flick.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
        ColumnLayout {
            id: entries
            x: column.padding
            y: column.padding
            width: flick.width - column.padding * 2
            height: Math.max(implicitHeight, flick.height - column.padding * 2)
            spacing: Theme.rem * 0.25
        }
    }
}
