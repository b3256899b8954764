pragma ComponentBehavior: Bound
import QtQuick
import Tovren

// One room of the sidebar. The row's values and its signals (activated, menuToggled, menuChosen,
// focusEntered, placeChanged) are the row item's own; a voice channel's row is a
// VoiceChannelRowItem, which adds its participants below.
SidebarRowItem {
    id: row
    function takeFocus() { button.forceActiveFocus(Qt.OtherFocusReason) }
    implicitHeight: button.height + participantsHeight + Theme.spacingXxs
    // Space above and below the row's line; the compact density tightens it. The line is as high
    // as the row's picture where that is the larger.
    readonly property int inset: Theme.compact ? 2 : 6
    readonly property real lineHeight: Math.max(Theme.channelRowHeight, avatarSize)
    // Where the row's actions button stands on the line (ChannelRowActions).
    readonly property real actionsLeft: button.width - 4 - 28
    // The open menu paints over the rows that follow.
    z: menuOpen ? 2 : 0
    // An entry chosen or closed from the keyboard hands the focus back to its row.
    onMenuOpenChanged: {
        if (menuOpen) makeRoomMenu()
        else if (roomMenu && (roomMenu as ChannelRowMenu).holdsFocus) button.forceActiveFocus(Qt.OtherFocusReason)
    }
    onClosedReasonShownChanged: followClosedReason()
    onBadgeShownChanged: followBadge()
    Component.onCompleted: {
        if (menuOpen) makeRoomMenu()
        followClosedReason()
        followActions()
        followBackdrop()
        followBadge()
        placeChanged(row)
    }
    // The room menu, made when it first opens and kept for the row's life.
    function makeRoomMenu() {
        if (!roomMenu) roomMenu = Qt.createComponent("ChannelRowMenu.qml").createObject(row, { row: row, button: button })
    }
    function followActions() {
        if (button.actionsShown && !actions) {
            actions = Qt.createComponent("ChannelRowActions.qml").createObject(button, { row: row, button: button })
        } else if (!button.actionsShown && actions) {
            dropMade(actions)
            actions = null
        }
    }
    // Gone at once, as an item a loader lets go is.
    function dropMade(item) {
        item.visible = false
        item.parent = null
        item.destroy()
    }
    function followBackdrop() {
        if (button.backdropShown && !backdrop)
            backdrop = Qt.createComponent("ChannelRowBackdrop.qml").createObject(button, { row: row, button: button })
        else if (!button.backdropShown && backdrop) {
            dropMade(backdrop)
            backdrop = null
        }
    }
    function followBadge() {
        if (badgeShown && !badgePill) {
            // The holder reads as the badge from the first time it shows (most rows never do).
            if (badge.Accessible.role !== Accessible.StaticText) {
                badge.Accessible.role = Accessible.StaticText
                badge.Accessible.name = Qt.binding(() => badge.text)
            }
            badgePill = Qt.createComponent("ChannelRowBadge.qml").createObject(badge, { row: row })
        } else if (!badgeShown && badgePill) {
            dropMade(badgePill)
            badgePill = null
        }
    }
    // A row whose open is not available says why; made only while the row can show it.
    function followClosedReason() {
        if (closedReasonShown && !closedReason)
            closedReason = Qt.createComponent("ChannelRowClosedReason.qml").createObject(row, { row: row })
        else if (!closedReasonShown && closedReason) {
            closedReason.destroy()
            closedReason = null
        }
    }

    // The row's ground, opaque in the sidebar's own colour, under its parts. The software renderer
    // works out a frame's repaint from the front item back: an opaque item ends the region the
    // parts above it added, where without it a screenful of new rows adds up, row by row, to a
    // region that costs more to work out than the rows cost to draw.
    Rectangle { width: row.width; height: row.height; color: Theme.sidebarBackground }
    // The row's press surface: one plain item rather than a full button control (a frame makes
    // the items of every row it shows), laid out by hand for the same reason.
    RowButton {
        id: button
        objectName: row.elementId
        // A room of a sub-space is set in; one not joined yet is dimmed.
        x: row.nested ? Theme.nestedRowIndent : Theme.spacingM
        width: parent.width - x - Theme.spacingM
        opacity: row.joined ? 1.0 : 0.52
        enabled: row.openEnabled
        // Why the room does not open, else the mention badge's count (a screen reader reads the
        // row's button, not what is drawn in it), then how to reach the row's actions.
        readonly property string lead: !row.openEnabled ? row.openTooltip : row.badgeShown ? badge.text : ""
        readonly property string rest: lead.length > 0 && row.actionsHint.length > 0 ? lead + ". " + row.actionsHint : lead + row.actionsHint
        // A direct chat's partner's presence, which its dot shows, is said first.
        readonly property string presenceWords: row.presence >= 0 ? Labels.presenceName(row.presence) : ""
        Accessible.description: presenceWords.length > 0 && rest.length > 0 ? presenceWords + ". " + rest : presenceWords + rest
        height: row.lineHeight + 2 * row.inset
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: row.name
        Accessible.selected: row.selected
        // A screen reader's Press: called by name, so it is offered once (a handler on the attached
        // Accessible would list it a second time beside the button role's own).
        function accessiblePressAction() { if (enabled) row.activated(row.roomId) }
        // The context-menu key opens this room's menu (a row without actions has none).
        property string contextMenuRoomId: row.showActions ? row.roomId : ""
        readonly property bool menuOpen: row.menuOpen
        onClicked: row.activated(row.roomId)
        onActiveFocusChanged: if (activeFocus) row.focusEntered(row)
        // The box behind the line (ChannelRowBackdrop), made only while it shows.
        readonly property bool backdropShown: row.selected || hovered || visualFocus
        onBackdropShownChanged: row.followBackdrop()
        // The line between the insets: the icon, the name, the badge and the actions, 8 apart,
        // each centred on the whole pixel; the shown actions, 24 high, make the line as high.
        readonly property bool actionsShown: row.showActions && (row.menuOpen || hovered)
        readonly property real centre: row.inset + Math.max(row.lineHeight, actionsShown ? 24 : 0) / 2
        // The right end of what stands left of the actions.
        readonly property real beforeActions: actionsShown ? row.actionsLeft - 8 : width
        // The box of the line icon (its image named by the row item in the colour of the row's
        // emphasis) or of the row's picture: it names the room's encryption, shows it as a tooltip
        // while hovered, and carries the warning mark while the room is not known to be encrypted
        // and, for a direct chat, the other person's presence.
        Item {
            id: iconBox
            objectName: "channel-encryption-icon"
            readonly property int side: row.pictureShown ? row.avatarSize : Theme.iconSizeM
            x: Theme.spacingM
            y: Math.round(button.centre - side / 2)
            width: side
            height: side
            Accessible.role: Accessible.Graphic
            Accessible.name: row.encryptionLabel
            HoverHandler { id: iconHover }
            Rectangle {
                visible: iconHover.hovered
                anchors.fill: parent
                radius: Theme.rem * 0.25
                color: Theme.highlightBackground
                opacity: 0.8
            }
            Image {
                visible: !row.pictureShown
                anchors.fill: parent
                sourceSize.width: Theme.iconSizeM
                sourceSize.height: Theme.iconSizeM
                source: row.pictureShown ? "" : row.iconSource
                fillMode: Image.PreserveAspectFit
            }
            // The room's picture, or for a direct chat its person's or their generated initial,
            // made only for the rows that show one.
            BoundLoader {
                anchors.fill: parent
                active: row.pictureShown
                sourceComponent: Item {
                    AvatarView {
                        id: roomPicture
                        objectName: "room-avatar-" + row.roomId
                        anchors.fill: parent
                        visible: hasImage
                        image: row.avatar
                        background: row.selected ? Theme.selectedBackground : Theme.sidebarBackground
                    }
                    GeneratedAvatar {
                        objectName: "room-initial-" + row.roomId
                        anchors.fill: parent
                        visible: !roomPicture.hasImage
                        name: row.avatarSeed
                        text: row.avatarText
                    }
                }
            }
            // The marks and the tooltip, made only for the rows that show one (a space can hold
            // thousands of rows, most of them encrypted and without a person's presence).
            BoundLoader {
                anchors.fill: parent
                active: row.encryptionWarned || row.presence >= 0 || iconHover.hovered
                sourceComponent: Item {
                    objectName: "channel-encryption-marks"
                    EncryptionWarningMark { visible: row.encryptionWarned; encryption: row.encryption }
                    // The presence dot, made only for the rows of a person (most rows show a
                    // room's warning mark alone); the holder stands at the box's lower right
                    // corner, as large as the dot, which sits on its corner as on the box's.
                    BoundLoader {
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        active: row.presence >= 0
                        sourceComponent: PresenceDot {
                            id: roomPresence
                            objectName: "room-presence-" + row.roomId
                            visible: row.presence >= 0 && roomPresence.colour.a > 0
                            presence: Math.max(row.presence, 0)
                            behind: row.selected ? Theme.selectedBackground : Theme.sidebarBackground
                        }
                    }
                    LazyTooltip { text: row.encryptionLabel; shown: iconHover.hovered }
                }
            }
        }
        Text {
            x: row.pictureShown ? iconBox.x + iconBox.width + Theme.spacingM : Theme.channelNameLeft
            width: Math.max(0, (row.badgeShown ? badge.x - Theme.spacingM : button.beforeActions) - x)
            y: Math.round(button.centre - height / 2)
            text: row.name
            // Room names come from other servers: never read as markup.
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: row.emphasised ? Theme.strongText : Theme.mutedText
            font.pixelSize: Theme.fontSize * 0.95
            font.weight: row.unread ? Font.DemiBold : Font.Medium
            font.family: Theme.fontFamily
        }
        // The mention badge (ChannelRowBadge), made only while it shows: most rows have none, and
        // a space can hold thousands of rows. The holder reads as the badge (its text and, once
        // it has shown, its accessible name).
        Item {
            id: badge
            objectName: "room-badge-" + row.roomId
            readonly property string text: row.badgePill ? (row.badgePill as ChannelRowBadge).text : ""
            visible: row.badgeShown
            width: row.badgePill ? row.badgePill.width : 0
            height: row.badgePill ? row.badgePill.height : 0
            x: button.beforeActions - (row.menuOpen || button.hovered ? 0 : Theme.spacingM) - width
            y: Math.round(button.centre - height / 2)
        }
        // The row's actions (ChannelRowActions): shown while the pointer is over the row or its
        // menu is open, and made only then: a space can hold thousands of rows.
        onActionsShownChanged: row.followActions()
    }
    // The unread marker, a plain white dot 4 pixels left of the row's box.
    Rectangle {
        objectName: "room-unread-" + row.roomId
        visible: row.unread
        x: button.x - Theme.spacingXs
        y: button.y + (button.height - height) / 2
        width: Theme.spacingS
        height: Theme.spacingS
        radius: Theme.radiusXsPlus
        color: Theme.strongText
    }
}
