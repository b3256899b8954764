import QtQuick
import QtQuick.Layouts
import Tovren

// A card of the settings pages: its content in a row with 1 rem of inner spacing.
Rectangle {
    id: card
    default property alias content: row.data
    Layout.fillWidth: true
    implicitHeight: row.implicitHeight + Theme.rem * 2
    radius: Theme.rem * 0.5
    border.width: Theme.borderWidth
    border.color: Theme.border
    color: Theme.panelBackground
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: Theme.rem
        spacing: Theme.rem
    }
}
