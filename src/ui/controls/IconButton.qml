import QtQuick
import QtQuick.Controls
import Tovren

// A square icon button with its accessible name as tooltip; a click does not move keyboard focus.
AbstractButton {
    id: button
    property string iconName: ""
    property string label: ""
    property color iconColor: Theme.mutedText
    property int iconSize: 20
    property bool active: false
    implicitWidth: 32
    implicitHeight: 32
    focusPolicy: Qt.TabFocus
    Accessible.role: Accessible.Button
    Accessible.name: label
    hoverEnabled: true
    background: Rectangle {
        radius: 6
        color: button.active ? Theme.selectedBackground : (button.hovered ? Theme.hoverBackground : "transparent")
        border.width: button.visualFocus ? 2 : 0
        border.color: Theme.accent
    }
    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            name: button.iconName
            size: button.iconSize
            color: button.hovered ? Theme.text : button.iconColor
        }
    }
    TooltipBubble { text: button.label; visible: button.hovered && button.label.length > 0 }
}
