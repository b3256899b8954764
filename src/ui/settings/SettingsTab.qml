import QtQuick
import QtQuick.Controls.Basic
import Tovren

// One page tab of the settings sidebar: a full-width row named "settings-tab-" and its label.
AbstractButton {
    id: tab
    required property settingsTabItem entry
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
        color: tab.entry.selected ? Theme.inputBackground
                                  : (tab.hovered ? Theme.tabHover : Theme.panelBackground)
        border.width: tab.visualFocus ? Theme.focusRingWidth : 0
        border.color: Theme.accent
    }
    contentItem: Text {
        text: tab.entry.label
        color: tab.entry.selected ? Theme.text : Theme.mutedText
        font.pixelSize: Theme.rem * 0.875
        font.weight: tab.entry.selected ? Font.DemiBold : Font.Normal
        font.family: Theme.fontFamily
        elide: Text.ElideRight
    }
}
