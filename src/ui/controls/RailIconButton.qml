import QtQuick
import QtQuick.Controls.Basic
import Tovren

// A square button of the space rail. A disabled one explains why in its own bubble (it gets no hover,
// so the rail's floating label does not show for it).
AbstractButton {
    id: button
    property string iconName: ""
    property string label: ""
    property string unavailable: ""
    property bool selected: false
    // What its bubble or the rail's label says of it.
    readonly property string tooltip: unavailable.length > 0 ? unavailable : label
    width: Theme.controlHeightL
    height: Theme.controlHeightL
    enabled: unavailable.length === 0
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.description: unavailable
    Accessible.selected: selected
    background: Rectangle {
        radius: Theme.rem * 0.5
        color: button.selected ? Theme.accent : (button.hovered ? Theme.highlightBackground : Theme.controlBackground)
        border.width: button.visualFocus ? Theme.focusRingWidth : 0
        border.color: Theme.accent
    }
    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            size: Theme.iconSizeXl
            name: button.iconName
            color: button.selected ? Theme.railBackground : Theme.text
        }
    }
    LazyTooltip { text: button.unavailable; shown: hoverArea.containsMouse }
    MouseArea { id: hoverArea; anchors.fill: parent; enabled: !button.enabled; hoverEnabled: true; acceptedButtons: Qt.NoButton }
}
