pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tovren

// The floating bar of a message's actions: reply, and "•••" that opens the message's menu. A press
// on the bar never reaches the row, and an open menu keeps the bar shown until it closes.
Rectangle {
    id: bar
    property TimelineView view: null
    property string rowKey: ""
    property int rowIndex: -1
    property bool deleted: false
    // The view names the row whose menu is open: the bar draws it. Opened from the keyboard, the
    // menu's first entry shows its focus.
    readonly property bool menuWanted: view !== null && view.messageMenuRow.length > 0 && view.messageMenuRow === rowKey
    property bool menuByKeys: false
    // The row the bar floats over, its pointer and its list: once the row moves or changes its
    // height (the list scrolls, rows above it change, a run of messages takes it in), the bar
    // stays only while the pointer's last place is still on the row or on the bar.
    property Item row: null
    property HoverHandler rowHover: null
    property Item list: null
    signal hoverWentStale()
    signal hoverMoved(bool on)
    onHoveredChanged: hoverMoved(hovered)
    function dropStaleHover() {
        if (!row || !rowHover) return
        var at = row.mapFromItem(null, rowHover.point.scenePosition.x, rowHover.point.scenePosition.y)
        if (!row.contains(at) && !pointerOnBar()) hoverWentStale()
    }
    Connections {
        target: bar.list
        function onContentYChanged() { bar.dropStaleHover() }
        function onOriginYChanged() { bar.dropStaleHover() }
    }
    Connections {
        target: bar.row
        function onYChanged() { bar.dropStaleHover() }
        function onHeightChanged() { bar.dropStaleHover() }
    }
    // The pointer on the bar: it keeps the bar where it reaches past its row.
    readonly property bool hovered: barHover.hovered
    // Whether the bar is hovered and the pointer's last place it saw is on the bar where it is now.
    function pointerOnBar() {
        var at = mapFromItem(null, barHover.point.scenePosition.x, barHover.point.scenePosition.y)
        return barHover.hovered && contains(at)
    }

    function showMenu() {
        if (menuWanted && !menu.opened) {
            menu.entries = view.messageMenu(rowKey)
            menu.open()
        } else if (!menuWanted && menu.opened) {
            menu.close()
        }
    }
    onMenuWantedChanged: showMenu()
    // A bar made for a menu opened from the keyboard opens it once the bar is laid out.
    Component.onCompleted: showMenuLater.start()
    Timer { id: showMenuLater; interval: 0; onTriggered: bar.showMenu() }

    objectName: "message-actions-" + rowIndex
    implicitWidth: buttons.implicitWidth + 2 * Theme.rem * 0.25
    height: Theme.controlHeightMs
    radius: Theme.rem * 0.375
    color: Theme.inputBackground
    border.width: Theme.borderWidth
    border.color: Theme.separator

    HoverHandler { id: barHover }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        preventStealing: true
    }
    Row {
        id: buttons
        x: Theme.rem * 0.25
        anchors.verticalCenter: parent.verticalCenter
        // Reactions: the quick reactions and "Add Reaction" (none for a deleted message).
        Repeater {
            model: bar.deleted || !bar.view ? [] : Array.from(bar.view.quickReactions).concat([""])
            delegate: AbstractButton {
                id: react
                required property string modelData
                required property int index
                readonly property bool picker: modelData.length === 0
                objectName: picker ? "react-message-" + bar.rowIndex : "quick-react-" + bar.rowIndex + "-" + index
                width: Theme.controlHeightSm
                height: Theme.controlHeightSm
                focusPolicy: Qt.NoFocus
                hoverEnabled: true
                Accessible.role: Accessible.Button
                Accessible.name: picker ? "Add Reaction" : "React with " + modelData
                HoverHandler { cursorShape: Qt.PointingHandCursor }
                background: Rectangle { radius: Theme.rem * 0.25; color: react.hovered ? Hover.bg3a3d42 : "transparent" }
                contentItem: Item {
                    Text {
                        visible: !react.picker
                        anchors.centerIn: parent
                        text: react.modelData
                        font.family: "Noto Color Emoji"
                        font.pixelSize: Theme.rem
                    }
                    Icon {
                        visible: react.picker
                        anchors.centerIn: parent
                        size: Theme.iconSizeM
                        name: "add-reaction"
                        color: Theme.text
                    }
                }
                onClicked: picker ? bar.view.toggleReactionPicker(bar.rowKey) : bar.view.quickReact(bar.rowKey, modelData)
                LazyTooltip { text: react.Accessible.name; shown: react.hovered }
            }
        }
        // Reply (not for a deleted message); the thread's way: "Reply in thread" on every row of the
        // conversation, "Open in channel" on the thread pane's root; then "•••".
        Repeater {
            readonly property string threadRoot: bar.view ? bar.view.threadRootId : ""
            model: (bar.deleted ? [] : [{ id: "reply-message", text: "↩", icon: "", name: "Reply", tip: false }])
                   .concat(threadRoot.length === 0
                           ? [{ id: "reply-in-thread", text: "", icon: "thread-reply", name: "Reply in thread", tip: true }]
                           : threadRoot === bar.rowKey
                           ? [{ id: "open-thread-in-channel", text: "", icon: "pop-out", name: "Open in channel", tip: true }]
                           : [])
                   .concat([{ id: "message-more", text: "•••", icon: "", name: "More", tip: false }])
            delegate: AbstractButton {
                id: button
                required property var modelData
                objectName: modelData.id + "-" + bar.rowIndex
                width: Theme.controlHeightSm
                height: Theme.controlHeightSm
                // The thread's two buttons are reachable with the keyboard.
                focusPolicy: modelData.tip ? Qt.TabFocus : Qt.NoFocus
                hoverEnabled: true
                Accessible.role: Accessible.Button
                Accessible.name: modelData.name
                HoverHandler { cursorShape: Qt.PointingHandCursor }
                background: Rectangle {
                    radius: Theme.rem * 0.25
                    color: button.hovered ? Hover.bg3a3d42 : "transparent"
                    border.width: button.visualFocus ? Theme.focusRingWidth : 0
                    border.color: Theme.accent
                }
                contentItem: Item {
                    Text {
                        visible: button.modelData.icon.length === 0
                        anchors.fill: parent
                        text: button.modelData.text
                        color: Theme.text
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.pixelSize: Theme.fontSizeMPlus
                        font.family: Theme.fontFamily
                    }
                    Icon {
                        visible: button.modelData.icon.length > 0
                        anchors.centerIn: parent
                        size: Theme.iconSizeControl
                        name: button.modelData.icon
                        color: Theme.text
                    }
                }
                LazyTooltip { text: button.modelData.name; shown: button.modelData.tip && button.hovered }
                onClicked: {
                    if (!bar.view) return
                    if (modelData.id === "reply-message") {
                        bar.view.replyToMessage(bar.rowKey)
                    } else if (modelData.id === "reply-in-thread") {
                        bar.view.openThread(bar.rowKey)
                    } else if (modelData.id === "open-thread-in-channel") {
                        bar.view.openInChannel(bar.rowKey)
                    } else {
                        bar.view.toggleMessageMenu(bar.rowKey)
                    }
                }
            }
        }
    }
    Popup {
        id: menu
        property var entries: []
        // The content's own width: the popup's width follows where it is put, which would loop.
        x: bar.width - implicitWidth
        y: Theme.actionsMenuTop
        // Kept 8 px inside the window: the newest row's menu moves up rather than off its foot.
        margins: Theme.spacingM
        padding: 0
        focus: true
        // Escape is the window's (its order closes the menu); a press outside closes it here, and
        // the view is told.
        closePolicy: Popup.CloseOnPressOutsideParent
        onOpened: menuContent.focusFirst(bar.menuByKeys)
        onClosed: if (bar.menuWanted) bar.view.closeMessageMenu()
        background: Item {}
        contentItem: menuContent
    }
    // The menu's content, declared beside it so that it may be named; it stands in the popup's own
    // item, where the background stands.
    MessageMenu {
        id: menuContent
        parent: menu.background.parent
        entries: menu.entries
        // The choice closes the menu in the view; it runs first, as closing can take the bar away.
        onChosen: entryId => { if (bar.view) bar.view.chooseMessageMenuEntry(bar.rowKey, entryId) }
    }
}
