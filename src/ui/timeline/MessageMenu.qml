pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tovren

// The entries of a message's menu, in the order the view gives them; an entry that cannot be
// chosen is drawn disabled.
Rectangle {
    id: menu
    // messageMenuEntryItem each.
    property var entries: []
    signal chosen(string entryId)
    readonly property real padding: Theme.rem * 0.25
    objectName: "message-menu"
    implicitWidth: Theme.menuWidth
    implicitHeight: column.implicitHeight + 2 * padding
    radius: Theme.rem * 0.375
    color: Theme.menuBackground
    border.width: Theme.borderWidth
    border.color: Theme.separator
    Accessible.role: Accessible.PopupMenu

    // The keyboard moves through the enabled entries, Up and Down wrapping round; opened from the
    // keyboard, the first entry shows its focus.
    function enabledEntries() {
        var list = new Array()
        for (var i = 0; i < entryRepeater.count; ++i) {
            var item = entryRepeater.itemAt(i)
            if (item && item.enabled) list.push(item)
        }
        return list
    }
    function focusFirst(byKeys) {
        var list = enabledEntries()
        if (list.length > 0) list[0].forceActiveFocus(byKeys ? Qt.TabFocusReason : Qt.PopupFocusReason)
    }
    function step(from, delta) {
        var list = enabledEntries()
        if (list.length === 0) return
        var at = list.indexOf(from)
        list[(at + delta + list.length) % list.length].forceActiveFocus(Qt.TabFocusReason)
    }

    Column {
        id: column
        x: menu.padding
        y: menu.padding
        width: menu.width - 2 * menu.padding
        Repeater {
            id: entryRepeater
            model: menu.entries
            delegate: AbstractButton {
                id: entry
                required property messageMenuEntryItem modelData
                objectName: modelData.entryId
                width: column.width
                enabled: modelData.enabled
                text: modelData.label
                focusPolicy: Qt.TabFocus
                hoverEnabled: true
                topPadding: Theme.rem * 0.375
                bottomPadding: Theme.rem * 0.375
                leftPadding: Theme.rem * 0.5
                rightPadding: Theme.rem * 0.5
                Accessible.role: Accessible.MenuItem
                Accessible.name: modelData.label
                onClicked: menu.chosen(modelData.entryId)
                Keys.onReturnPressed: menu.chosen(modelData.entryId)
                Keys.onEnterPressed: menu.chosen(modelData.entryId)
                Keys.onUpPressed: menu.step(entry, -1)
                Keys.onDownPressed: menu.step(entry, 1)
                HoverHandler { cursorShape: Qt.PointingHandCursor }
                background: Rectangle {
                    radius: Theme.rem * 0.25
                    color: entry.hovered && entry.enabled ? Hover.bg3a3d42 : "transparent"
                    border.width: entry.visualFocus ? Theme.focusRingWidth : 0
                    border.color: Theme.accent
                }
                contentItem: Text {
                    text: entry.text
                    opacity: entry.enabled ? 1 : 0.5
                    color: Theme.text
                    font.pixelSize: Theme.rem * 0.875
                    font.family: Theme.fontFamily
                    elide: Text.ElideRight
                }
            }
        }
    }
}
