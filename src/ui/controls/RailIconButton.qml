import QtQuick
import QtQuick.Controls
import Tovren

// A square button of the space rail.
AbstractButton {
    id: button
    property string iconName: ""
    property string label: ""
    property bool selected: false
    width: 40
    height: 40
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.selected: selected
    background: Rectangle {
        radius: Theme.rem * 0.5
        color: button.selected ? Theme.accent : (button.hovered ? "#35373c" : "#202126")
        border.width: button.visualFocus ? 2 : 0
        border.color: Theme.accent
        Behavior on color { ColorAnimation { duration: Theme.reduceMotion ? 0 : 140 } }
    }
    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            size: 24
            name: button.iconName
            color: button.selected ? "#111214" : (Theme.highContrast ? "#ffffff" : "#dbdee1")
        }
    }
    TooltipBubble { text: button.label; visible: button.hovered }
}
