import QtQuick
import QtQuick.Controls.Basic
import Tovren

// The settings pages' action button: its element id is "button-" and its label. A disabled one
// still says why under the pointer.
AbstractButton {
    id: accent
    property string label: ""
    property controlState control
    readonly property string tooltip: control.tooltip
    objectName: "button-" + label
    text: label
    enabled: control.enabled
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    opacity: enabled ? 1 : 0.5
    padding: Theme.rem * 0.5
    leftPadding: Theme.rem * 0.75
    rightPadding: Theme.rem * 0.75
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.description: control.tooltip
    background: Rectangle {
        radius: Theme.rem * 0.375
        color: accent.hovered && accent.enabled ? Theme.accentHoverLight : Theme.accent
        border.width: accent.visualFocus ? Theme.focusRingWidth : 0
        border.color: Theme.text
    }
    contentItem: Text {
        text: accent.label
        color: Theme.railBackground
        font.pixelSize: Theme.rem * 0.875
        font.weight: Font.DemiBold
        font.family: Theme.fontFamily
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    HoverHandler { id: accentHover }
    LazyTooltip { text: accent.control.tooltip; shown: accentHover.hovered }
}
