import QtQuick
import QtQuick.Controls
import Tovren

// One room of the sidebar, with its voice participants under a voice channel.
Item {
    id: row
    required property int index
    required property string roomId
    required property string elementId
    required property bool joined
    required property bool nested
    required property bool showActions
    required property bool openEnabled
    required property string openTooltip
    required property string name
    required property string kind
    required property bool unread
    required property real badge
    required property bool menuOpen
    required property bool selected
    required property var participants
    required property var menu
    signal activated(string roomId)
    signal menuToggled(string roomId)
    signal menuChosen(string roomId, string entryId)
    // The row's button took the keyboard focus (its list shows the row whole).
    signal focusEntered(Item item)
    // The row was made or moved in its list (the list keeps its items in row order).
    signal placeChanged(Item item)
    onIndexChanged: placeChanged(row)
    function takeFocus() { button.forceActiveFocus(Qt.OtherFocusReason) }
    implicitHeight: button.height + (kind === "voice" ? voiceList.implicitHeight : 0) + 2
    // The open menu paints over the rows that follow.
    z: menuOpen ? 2 : 0
    // An entry chosen or closed from the keyboard hands the focus back to its row.
    onMenuOpenChanged: {
        if (menuOpen) roomMenu.active = true
        else if (roomMenu.holdsFocus) button.forceActiveFocus(Qt.OtherFocusReason)
    }
    Component.onCompleted: {
        if (menuOpen) roomMenu.active = true
        placeChanged(row)
    }

    // The row's press surface: one plain item rather than a full button control (a frame makes
    // the items of every row it shows), laid out by hand for the same reason.
    RowButton {
        id: button
        objectName: row.elementId
        // A room of a sub-space is set in; one not joined yet is dimmed.
        x: row.nested ? 20 : 8
        width: parent.width - x - 8
        opacity: row.joined ? 1.0 : 0.52
        enabled: row.openEnabled
        Accessible.description: row.openEnabled ? "" : row.openTooltip
        // Space above and below the row's line; the compact density tightens it.
        readonly property int inset: Theme.compact ? 2 : 6
        height: 22 + 2 * inset
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: row.name
        Accessible.selected: row.selected
        Accessible.onPressAction: if (enabled) row.activated(row.roomId)
        // The context-menu key opens this room's menu.
        property string contextMenuRoomId: row.roomId
        readonly property bool menuOpen: row.menuOpen
        onClicked: row.activated(row.roomId)
        onActiveFocusChanged: if (activeFocus) row.focusEntered(row)
        Rectangle {
            anchors.fill: parent
            radius: 6
            color: row.selected ? Theme.selectedBackground : (button.hovered ? Theme.hoverBackground : "transparent")
            border.width: button.visualFocus ? 2 : 0
            border.color: Theme.accent
        }
        // The line between the insets: the icon, the name, the badge and the actions, 8 apart,
        // each centred on the whole pixel; the shown actions, 24 high, make the line as high.
        Item {
            id: line
            y: button.inset
            width: parent.width
            height: 22
            readonly property bool actionsShown: row.showActions && (row.menuOpen || button.hovered)
            readonly property real centre: actionsShown ? 12 : 11
            readonly property real actionsLeft: width - 4 - 28
            // The right end of what stands left of the actions.
            readonly property real beforeActions: actionsShown ? actionsLeft - 8 : width
            Icon {
                x: 8
                y: Math.round(line.centre - height / 2)
                name: row.kind === "voice" ? "speaker" : (row.kind === "direct" ? "user" : "hash")
                size: 18
                color: row.selected || row.unread ? Theme.text : Theme.mutedText
            }
            Text {
                x: 34
                width: Math.max(0, (badge.shown ? badge.x - 8 : line.beforeActions) - x)
                y: Math.round(line.centre - height / 2)
                text: row.name
                // Room names come from other servers: never read as markup.
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: row.selected || row.unread ? Theme.strongText : Theme.mutedText
                font.pixelSize: Theme.fontSize * 0.95
                font.weight: row.unread ? Font.DemiBold : Font.Medium
                font.family: Theme.fontFamily
            }
            // The mention badge, made only while it shows: most rows have none, and a space can
            // hold thousands of rows. The holder reads as the badge (its text and accessible name).
            Loader {
                id: badge
                objectName: "room-badge-" + row.roomId
                readonly property bool shown: row.badge > 0 && !row.menuOpen
                readonly property string text: item ? item.text : ""
                visible: shown
                active: shown
                x: line.beforeActions - (row.menuOpen || button.hovered ? 0 : 8) - width
                y: Math.round(line.centre - height / 2)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                sourceComponent: UnreadBadge {
                    count: row.badge
                    Accessible.ignored: true
                }
            }
            // The row's actions: shown while the pointer is over the row or its menu is open. Not
            // a keyboard stop; the context-menu key opens the menu from the focused row.
            // Made only while shown: a space can hold thousands of rows.
            Loader {
                x: line.actionsLeft
                width: 28
                height: 24
                visible: line.actionsShown
                active: line.actionsShown
                sourceComponent: AbstractButton {
                    id: more
                    objectName: "room-" + row.roomId + "-more"
                    focusPolicy: Qt.NoFocus
                    hoverEnabled: true
                    Accessible.role: Accessible.Button
                    Accessible.name: "Conversation actions"
                    onClicked: row.menuToggled(row.roomId)
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                    background: Rectangle { radius: Theme.rem * 0.25; color: more.hovered ? "#3a3d42" : "transparent" }
                    contentItem: Text {
                        text: "⋮"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: Theme.highContrast ? "#ffffff" : "#dbdee1"
                        font.pixelSize: Theme.rem
                        font.family: Theme.fontFamily
                    }
                }
            }
        }
    }
    // A row whose open is not available says why; the disabled button takes no hover of its own.
    // Made only for a row that can show it: a space can hold thousands of rows.
    Loader {
        anchors.fill: parent
        active: !row.openEnabled && row.openTooltip.length > 0
        sourceComponent: Item {
            HoverHandler { id: rowHover }
            TooltipBubble {
                idName: row.elementId
                text: row.openTooltip
                visible: !row.openEnabled && row.openTooltip.length > 0 && rowHover.hovered
            }
        }
    }
    // The room menu, made when it first opens and kept for the row's life.
    Loader {
        id: roomMenu
        objectName: "room-" + row.roomId + "-menu"
        readonly property bool holdsFocus: item !== null && item.holdsFocus
        active: false
        visible: row.menuOpen
        // 27 pixels below the top of the actions button, flush with its right edge.
        x: button.x + button.width - 4 - width
        y: button.y + (button.height - 24) / 2 + 27
        sourceComponent: SidebarMenu {
            // Only the open menu makes its entries: a list of rows builds no hidden menus.
            entries: row.menuOpen ? row.menu : []
            onChosen: (entryId) => {
                if (roomMenu.holdsFocus) button.forceActiveFocus(Qt.OtherFocusReason)
                row.menuChosen(row.roomId, entryId)
            }
        }
    }
    UnreadDot {
        // The unread marker, 4 pixels left of the row's box.
        objectName: "room-unread-" + row.roomId
        visible: row.unread
        x: button.x - 4
        anchors.verticalCenter: button.verticalCenter
        diameter: 6
    }
    // A voice channel's participants.
    Loader {
        id: voiceList
        active: row.kind === "voice"
        anchors.top: button.bottom
        x: 40
        sourceComponent: Column {
            spacing: 2
            Repeater {
                model: row.participants
                delegate: Row {
                    required property string modelData
                    spacing: 8
                    height: 26
                    Avatar { anchors.verticalCenter: parent.verticalCenter; size: 20; name: modelData }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData
                        color: Theme.mutedText
                        font.pixelSize: Theme.smallFontSize
                        font.family: Theme.fontFamily
                    }
                }
            }
        }
    }
}
