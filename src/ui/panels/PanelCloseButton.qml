import QtQuick
import QtQuick.Controls.Basic
import Tovren

// The square close button of a side panel or closable dialog: its objectName is its element id, its
// label names it and is its tooltip; a press neither moves focus nor reaches the panel around it.
AbstractButton {
    id: button
    property string label: ""
    implicitWidth: Theme.controlHeight
    implicitHeight: Theme.controlHeight
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    background: Rectangle {
        radius: Theme.rem * 0.375
        color: button.hovered ? Theme.highlightBackground : "transparent"
        border.width: button.visualFocus ? Theme.focusRingWidth : 0
        border.color: Theme.accent
    }
    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            name: "close"
            size: Theme.iconSize
            color: button.hovered ? Theme.text : Theme.mutedText
        }
    }
    LazyTooltip { text: button.label; shown: button.hovered }
}
