import QtQuick
import QtQuick.Controls.Basic
import Tovren

// The clickable title area of a header. The caller names it (objectName), labels it and adds the
// visible content: the title text and any marker, laid out in a row.
AbstractButton {
    id: button
    property string label: ""
    property string unavailable: ""
    // A working header names itself (its title may be cut short); one not built yet says so.
    readonly property string tooltip: !enabled && unavailable.length > 0 ? unavailable : label
    default property alias content: row.data
    readonly property color textColour: Theme.text
    implicitHeight: Theme.controlHeightM
    implicitWidth: row.implicitWidth + leftPadding + rightPadding
    leftPadding: Theme.rem * 0.5
    rightPadding: Theme.rem * 0.5
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    font.family: Theme.fontFamily
    font.pixelSize: Theme.rem
    font.weight: Font.Bold
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.description: tooltip
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    background: Rectangle {
        radius: Theme.radiusS
        color: button.hovered ? Theme.highlightBackground : "transparent"
        border.width: button.visualFocus ? Theme.focusRingWidth : 0
        border.color: Theme.accent
    }
    contentItem: contentRow
    Item {
        id: contentRow
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            spacing: Theme.rem * 0.5
        }
    }
    LazyTooltip { text: button.tooltip; shown: button.hovered }
}
