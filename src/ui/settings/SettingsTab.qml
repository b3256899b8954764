import QtQuick
import QtQuick.Controls
import Tovren

// One page tab of the settings sidebar: a full-width row named "settings-tab-" and its label.
AbstractButton {
    id: tab
    required property var entry
    objectName: entry.elementId
    text: entry.label
    width: parent ? parent.width : implicitWidth
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    leftPadding: Theme.rem * 0.75
    rightPadding: Theme.rem * 0.75
    topPadding: Theme.rem * 0.5
    bottomPadding: Theme.rem * 0.5
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    Accessible.role: Accessible.PageTab
    Accessible.name: entry.label
    Accessible.selected: entry.selected
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    background: Rectangle {
        radius: Theme.rem * 0.375
        color: tab.entry.selected ? (Theme.highContrast ? "#202020" : "#2b2d31")
                                  : (tab.hovered ? (Theme.highContrast ? "#101010" : "#1e1f22") : (Theme.highContrast ? "#000000" : "#151619"))
        border.width: tab.visualFocus ? 2 : 0
        border.color: "#57c7a1"
    }
    contentItem: Text {
        text: tab.entry.label
        color: tab.entry.selected ? (Theme.highContrast ? "#ffffff" : "#dbdee1") : (Theme.highContrast ? "#d5d5d5" : "#949ba4")
        font.pixelSize: Theme.rem * 0.875
        font.weight: tab.entry.selected ? Font.DemiBold : Font.Normal
        font.family: Theme.fontFamily
        elide: Text.ElideRight
    }
}
