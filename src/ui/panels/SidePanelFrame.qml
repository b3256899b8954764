import QtQuick
import QtQuick.Layouts
import Tovren

// A floating side panel: rounded, bordered and shadowed; a column of the owner's header and body.
// Presses on it never reach what lies beneath.
Item {
    id: frame
    default property alias content: column.data
    // The framework's large shadow, two soft black layers under the panel.
    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 10 - 3
        anchors.leftMargin: 3
        anchors.rightMargin: 3
        anchors.bottomMargin: -10 - 3
        radius: Theme.rem * 0.5 + 4
        color: Theme.panelShadow
    }
    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 4 - 4
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        anchors.bottomMargin: -4 - 2
        radius: Theme.rem * 0.5 + 2
        color: Theme.panelShadow
    }
    Rectangle {
        id: panel
        anchors.fill: parent
        radius: Theme.rem * 0.5
        color: Theme.controlBackground
        border.width: 1
        border.color: Theme.separator
        clip: true
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            onWheel: (wheel) => wheel.accepted = false
        }
        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: 1
            spacing: 0
        }
    }
}
