import QtQuick
import QtQuick.Controls
import Tovren

// A workspace button that says what it does in words, in the theme's button colours. Its
// objectName is its element id and its text its accessible name; a disabled one explains itself
// in its tooltip when `tooltip` is given. A highlighted one (the chosen filter, the leading action
// of a card) wears the accent colour.
AbstractButton {
    id: button
    property string tooltip: ""
    property bool highlighted: false
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    padding: Theme.rem * 0.5
    leftPadding: Theme.rem * 0.75
    rightPadding: Theme.rem * 0.75
    opacity: enabled ? 1 : 0.5
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.description: tooltip
    HoverHandler { cursorShape: button.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }
    background: Rectangle {
        radius: Theme.rem * 0.375
        color: button.highlighted
               ? (button.down ? Qt.darker(Theme.accent, 1.15) : (button.hovered ? Qt.lighter(Theme.accent, 1.1) : Theme.accent))
               : (button.down ? Theme.buttonPressed : (button.hovered ? Theme.buttonHover : Theme.buttonBackground))
        border.width: button.visualFocus ? 2 : (Theme.highContrast ? 1 : 0)
        border.color: button.visualFocus ? (button.highlighted ? Theme.text : Theme.accent) : Theme.border
    }
    contentItem: Text {
        text: button.text
        color: button.highlighted ? (Theme.highContrast ? "#000000" : "#111214") : Theme.text
        font.pixelSize: Theme.rem * 0.875
        font.weight: Font.DemiBold
        font.family: Theme.fontFamily
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    LazyTooltip {
        text: button.tooltip
        shown: button.hovered
    }
}
