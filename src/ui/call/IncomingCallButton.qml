import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovren

// One of the incoming-call card's two buttons: 38 px high, its optional icon and its text centred;
// `label` is its accessible name.
AbstractButton {
    id: button
    property string label: ""
    property string iconName: ""
    property color fill
    property color labelColor
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    implicitHeight: Theme.controlHeightMl
    Accessible.role: Accessible.Button
    Accessible.name: label
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    background: Rectangle {
        radius: Theme.rem * 0.375
        color: button.fill
        border.width: button.visualFocus ? Theme.focusRingWidth : 0
        border.color: Theme.text
    }
    contentItem: Item {
        RowLayout {
            anchors.centerIn: parent
            spacing: Theme.rem * 0.5
            Icon {
                visible: button.iconName.length > 0
                name: button.iconName
                size: Theme.iconSizeSPlus
                color: button.labelColor
            }
            Text {
                text: button.text
                color: button.labelColor
                font.pixelSize: Theme.rem * 0.875
                font.weight: Font.Bold
                font.family: Theme.fontFamily
            }
        }
    }
}
