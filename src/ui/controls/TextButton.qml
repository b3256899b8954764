import QtQuick
import QtQuick.Controls.Basic
import Tovren

// A workspace button that says what it does in words, in the theme's button colours. Its
// objectName is its element id and its text its accessible name; a disabled one explains itself
// in its tooltip when `tooltip` is given. A highlighted one (the chosen filter, the leading action
// of a card) wears the accent colour; `look` also gives the danger fill of a refusing choice and
// the accent text of a link. `fill` and `labelColor` are the colours drawn now.
AbstractButton {
    id: button
    property string tooltip: ""
    property bool highlighted: false
    property int look: highlighted ? Theme.Primary : Theme.Neutral
    readonly property color fill: look === Theme.Primary
                                  ? (down ? Theme.accentPressed : (hovered ? Theme.accentHover : Theme.accent))
                                  : look === Theme.Danger
                                  ? (down ? Theme.dangerButtonPressed : (hovered ? Theme.dangerButtonHover : Theme.dangerButton))
                                  : look === Theme.Link
                                  ? "transparent"
                                  : (down ? Theme.buttonPressed : (hovered ? Theme.buttonHover : Theme.buttonBackground))
    readonly property color labelColor: look === Theme.Primary ? Theme.accentText
                                        : look === Theme.Danger ? Theme.dangerButtonText
                                        : look === Theme.Link ? Theme.accent : Theme.text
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
        color: button.fill
        border.width: button.visualFocus ? Theme.focusRingWidth : (Theme.highContrast && button.look !== Theme.Link ? Theme.borderWidth : 0)
        border.color: button.visualFocus ? (button.look === Theme.Primary ? Theme.text : Theme.accent) : Theme.border
    }
    contentItem: Text {
        text: button.text
        color: button.labelColor
        font.underline: button.look === Theme.Link && button.hovered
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
