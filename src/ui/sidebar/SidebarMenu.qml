pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tovren

// A menu of the channel sidebar (a row's room menu, the scope header's menu): the entries as the
// view lists them, in order. An entry that cannot be chosen yet is drawn disabled and says why
// while the pointer rests on it. The entries are controls in the tab order right after the control
// that opened the menu.
Rectangle {
    id: menu
    property var entries: []
    signal chosen(string entryId)
    // An entry had the keyboard focus since the menu last showed.
    property bool holdsFocus: false
    width: Theme.sidebarMenuWidth
    implicitHeight: column.implicitHeight + 2 * padding
    height: implicitHeight
    readonly property real padding: Theme.rem * 0.25
    radius: Theme.rem * 0.375
    color: Theme.menuBackground
    border.width: Theme.borderWidth
    border.color: Theme.separator
    onVisibleChanged: if (visible) holdsFocus = false

    Column {
        id: column
        x: menu.padding
        y: menu.padding
        width: menu.width - 2 * menu.padding
        Repeater {
            model: menu.entries
            delegate: Item {
                id: box
                required property sidebarMenuEntryItem modelData
                width: column.width
                height: entry.implicitHeight
                HoverHandler { id: boxHover }
                AbstractButton {
                    id: entry
                    objectName: box.modelData.entryId
                    anchors.fill: parent
                    enabled: box.modelData.enabled
                    text: box.modelData.label
                    readonly property string tooltip: box.modelData.tooltip
                    focusPolicy: Qt.TabFocus
                    hoverEnabled: true
                    topPadding: Theme.rem * 0.25
                    bottomPadding: Theme.rem * 0.25
                    leftPadding: Theme.rem * 0.5
                    rightPadding: Theme.rem * 0.5
                    Accessible.role: Accessible.MenuItem
                    Accessible.name: box.modelData.label
                    Accessible.description: tooltip
                    onActiveFocusChanged: if (activeFocus) menu.holdsFocus = true
                    onClicked: menu.chosen(box.modelData.entryId)
                    Keys.onReturnPressed: menu.chosen(box.modelData.entryId)
                    Keys.onEnterPressed: menu.chosen(box.modelData.entryId)
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                    background: Rectangle {
                        radius: Theme.rem * 0.25
                        color: !entry.hovered ? "transparent" : (box.modelData.destructive ? Theme.dangerBackground : Theme.secondaryButton)
                        border.width: entry.visualFocus ? Theme.focusRingWidth : 0
                        border.color: Theme.accent
                    }
                    contentItem: Text {
                        text: entry.text
                        opacity: entry.enabled ? 1 : 0.5
                        color: box.modelData.destructive ? Theme.dangerText : Theme.text
                        font.pixelSize: Theme.rem * 0.875
                        font.family: Theme.fontFamily
                        elide: Text.ElideRight
                    }
                }
                // Made only for an entry that says why it cannot be chosen.
                BoundLoader {
                    anchors.fill: parent
                    active: entry.tooltip.length > 0
                    sourceComponent: Item {
                        TooltipBubble {
                            idName: box.modelData.entryId
                            text: entry.tooltip
                            visible: boxHover.hovered && text.length > 0
                        }
                    }
                }
            }
        }
    }
}
