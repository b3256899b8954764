import QtQuick
import QtQuick.Controls.Basic
import Tovren

// A member row's moderation button (Kick, Ban, Unban). One the power levels forbid is drawn
// dimmed and still says why under the pointer.
AbstractButton {
    id: action
    property string label: ""
    property controlState control
    readonly property string tooltip: control.tooltip
    text: label
    enabled: control.enabled
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    opacity: enabled ? 1 : 0.45
    padding: Theme.spacingXs
    leftPadding: Theme.spacingS
    rightPadding: Theme.spacingS
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.description: control.tooltip
    background: Rectangle {
        radius: Theme.radiusS
        color: action.down ? Theme.buttonPressed : (action.hovered ? Theme.buttonHover : Theme.buttonBackground)
        border.width: action.visualFocus ? Theme.focusRingWidth : 0
        border.color: Theme.accent
    }
    contentItem: Text {
        text: action.label
        color: Theme.text
        font.pixelSize: Theme.rem * 0.75
        font.weight: Font.DemiBold
        font.family: Theme.fontFamily
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    HoverHandler { id: actionHover }
    LazyTooltip { text: action.control.tooltip; shown: actionHover.hovered }
}
