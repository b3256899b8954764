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
        anchors.topMargin: Theme.spacingMPlus - Theme.spacingTiny
        anchors.leftMargin: Theme.spacingTiny
        anchors.rightMargin: Theme.spacingTiny
        anchors.bottomMargin: -Theme.spacingMPlus - Theme.spacingTiny
        radius: Theme.rem * 0.5 + Theme.radiusS
        color: Theme.panelShadow
    }
    Rectangle {
        anchors.fill: parent
        anchors.topMargin: Theme.spacingXs - Theme.spacingXs
        anchors.leftMargin: Theme.spacingXs
        anchors.rightMargin: Theme.spacingXs
        anchors.bottomMargin: -Theme.spacingXs - Theme.spacingXxs
        radius: Theme.rem * 0.5 + Theme.radiusXs
        color: Theme.panelShadow
    }
    Rectangle {
        id: panel
        anchors.fill: parent
        radius: Theme.rem * 0.5
        color: Theme.controlBackground
        border.width: Theme.borderWidth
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
            anchors.margins: Theme.spacingHairline
            spacing: 0
        }
    }
}
