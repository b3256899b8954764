import QtQuick
import QtQuick.Controls.Basic
import Tovren

// A plain button of the security section whose element id is given (`objectName`); its label is
// its accessible name.
AbstractButton {
    id: button
    property string tooltip: ""
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    padding: Theme.rem * 0.5
    leftPadding: Theme.rem * 1
    rightPadding: Theme.rem * 1
    opacity: enabled ? 1 : 0.5
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.description: tooltip
    HoverHandler { cursorShape: button.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }
    background: Rectangle {
        radius: Theme.rem * 0.375
        color: button.down ? Theme.secondaryButtonPressed : (button.hovered && button.enabled ? Theme.secondaryButtonHover : Theme.secondaryButton)
        border.width: button.visualFocus ? Theme.focusRingWidth : 0
        border.color: Theme.text
    }
    contentItem: Text {
        text: button.text
        color: Theme.strongText
        font.pixelSize: Theme.rem * 0.875
        font.weight: Font.DemiBold
        font.family: Theme.fontFamily
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    LazyTooltip {
        text: button.tooltip
        shown: button.hovered && button.tooltip.length > 0
    }
}
