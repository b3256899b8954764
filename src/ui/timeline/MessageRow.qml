pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovren

// One message: the sender's header for the first message of a run, the body, its reply quote, the
// mark of a message sent without encryption, picture, link preview, thread summary and reactions.
// The parts most messages lack are made only for a message that shows them: opening a room makes
// a screenful of rows at once. The row's texts, flags, body and attachment are MessageRowItem's (a
// row handed a new message makes no script values for them), and so are its pictures and reactions.
MessageRowItem {
    id: row
    // Message actions: the rows whose menu is open (actionsMenuOpen), that is corrected in place
    // (editingInline: the editor replaces its text), and that the emoji picker is open for
    // (reactionPickerOpen). The row's name is "message-" and its key (MessageRowItem).
    openMenuRow: timelineView !== null ? timelineView.messageMenuRow : ""
    openEditorRow: timelineView !== null ? timelineView.inlineEditRow : ""
    openPickerRow: emojiPickerLoader.picker !== null ? emojiPickerLoader.picker.reactionRow : ""
    // Timeline view: a row scrolled out of the list waits in its pool for the next message that
    // comes into view (making a row anew costs far more than giving it another message); while it
    // waits it answers to no message's name, opens none of its message's menu, picker or editor,
    // and what the pointer and keys left in it is dropped.
    ListView.onPooled: pooled = true
    ListView.onReused: {
        pooled = false
        menuByKeys = false
        actionsBarHovered = false
        hoverStale = true
        linkMenu.active = false
    }
    // The conversation's view, which acts on what the user does with the row.
    readonly property TimelineView timelineView: ListView.view ? (ListView.view as TimelineList).view : null
    // Reactions: the list's emoji picker.
    readonly property EmojiPickerView emojiPicker: ListView.view ? (ListView.view as TimelineList).emojiPicker : null
    function openSenderProfile(item, position) {
        if (!timelineView) return
        var at = item.mapToItem(null, position.x, position.y)
        timelineView.openSenderProfile(sender, senderName, at.x, at.y)
    }
    // The space above a run's first message; the compact density tightens it.
    readonly property int topInset: showHeader ? (Theme.compact ? 8 : 14) : 1
    implicitHeight: content.implicitHeight + topInset + (showHeader ? Theme.spacingS : Theme.spacingHairline)
    // The hover bar and the emoji picker reach past the row's bottom: the row is drawn above the
    // rows after it while it shows them (the list draws its rows at 1, in their order).
    z: actionsBarLoader.active || emojiPickerLoader.active ? 2 : 1
    Accessible.role: Accessible.ListItem
    Accessible.name: accessibleLabel
    Accessible.description: "Shift+F10 opens message actions"
    // A row waiting in the pool (its message replaced or removed, or scrolled away) is only culled
    // by the list, which a screen reader does not see: hidden, it leaves the tree.
    visible: !pooled
    HoverHandler {
        id: hover
        onPointChanged: row.hoverStale = false
    }
    // What the hover handlers last saw is stale once the row is handed on to another message, or
    // once the rows scroll from under a still pointer (a wheel turned over a row or its bar hovers
    // it, and no leave follows): the pointer's next place on the row makes it count again.
    property bool hoverStale: false
    readonly property bool pointerOver: hover.hovered && !hoverStale
    // Message actions: a secondary click on the row opens its menu, except on a link of its text,
    // whose own menu opens there.
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (point) => {
            if (!row.timelineView) return
            var at = row.mapToItem(messageText, point.position.x, point.position.y)
            if (messageText.visible && messageText.linkAt(at.x, at.y).length > 0) return
            if (!row.actionsMenuOpen) row.timelineView.toggleMessageMenu(row.rowKey)
        }
    }
    // Message actions: the list's current row is the conversation's one place on the Tab chain and
    // holds the keyboard while the list has it (which row that is when the keyboard arrives:
    // Timeline.qml). Up and Down move to the next row (the list leaves its newest row when that
    // scrolls it away from its end); the context-menu key opens the row's menu.
    focus: ListView.isCurrentItem
    activeFocusOnTab: ListView.isCurrentItem
    property bool menuByKeys: false
    onActionsMenuOpenChanged: if (!actionsMenuOpen) menuByKeys = false
    Keys.onPressed: event => {
        var list = ListView.view
        // Keys a control inside the row (the inline editor) left unused stay with it.
        if (!list || !timelineView || Window.activeFocusItem !== row) return
        if (UiRules.isContextMenuKey(event.key, event.modifiers)) {
            menuByKeys = true
            timelineView.toggleMessageMenu(rowKey)
            event.accepted = true
        } else if ((event.key === Qt.Key_Up || event.key === Qt.Key_Down) && event.modifiers === Qt.NoModifier) {
            var next = index + (event.key === Qt.Key_Up ? -1 : 1)
            if (next >= 0 && next < list.count) {
                // Not pulled back to the newest row while moving there; following again when
                // the list still shows its end.
                list.followNewest = false
                list.currentIndex = next
                list.positionViewAtIndex(next, ListView.Contain)
                list.followNewest = list.atYEnd
            }
            event.accepted = true
        }
    }

    // The colour the list is drawn on (its ground), under the row.
    property color ground: "transparent"
    // Message text: highlighted (jumped to), marked by an open menu or picker, or under the pointer;
    // otherwise the list's own ground, opaque: the software renderer works out a frame's repaint from
    // the front item back, and an opaque item ends the region the parts above it added, where a
    // screenful of rows on nothing adds up, row by row, to a region dearer to work out than to draw.
    Rectangle {
        anchors.fill: parent
        color: row.highlighted ? Theme.highlightedRow
             : (row.actionsMenuOpen || emojiPickerLoader.active || row.pointerOver) ? Hover.bg232428 : row.ground
        // Message actions: the keyboard's row.
        border.width: row.activeFocus ? Theme.focusRingWidth : 0
        border.color: Theme.accent
    }
    Avatar {
        id: senderAvatar
        objectName: "message-sender-avatar"
        visible: row.showHeader
        x: Theme.spacingXl
        y: row.topInset + Theme.spacingXxs
        size: Theme.avatarSizeL
        // The row hands the picture over itself (MessageRowItem).
        Component.onCompleted: row.drawAvatarIn(senderAvatar.view)
        name: row.senderName
        colourKey: row.sender
        // The sender's profile opens beside the click.
        TapHandler {
            onTapped: (point) => row.openSenderProfile(parent, point.position)
        }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }
    BoundLoader {
        active: !row.showHeader && row.pointerOver
        visible: active
        x: Theme.spacingXl
        y: Theme.spacingS
        sourceComponent: Text {
            width: Theme.controlHeightL
            horizontalAlignment: Text.AlignHCenter
            text: row.timeText
            color: Theme.mutedText
            font.pixelSize: Theme.fontSizeXxs
            font.family: Theme.fontFamily
        }
    }
    ColumnLayout {
        id: content
        x: Theme.messageTextLeft
        y: row.topInset
        width: row.width - Theme.messageTextLeft - Theme.spacingXxl
        spacing: Theme.spacingXs

        RowPart {
            wanted: row.hasReply
            ahead: row.partsAhead
            sourceComponent: RowLayout {
                id: quote
                objectName: "reply-preview"
                // The row, typed: the quote's texts then bind as compiled code and a hand-over makes
                // no script strings for them (which the script heap collects in frame-long pauses).
                readonly property MessageRowItem messageRow: row
                spacing: Theme.spacingS
                // The quote kept hidden for messages without one takes none of their texts.
                // Timeline view: a click on the quote brings the replied-to message into view.
                TapHandler { onTapped: if (row.timelineView) row.timelineView.openReplyPreview(row.rowKey) }
                Icon { name: "thread-reply"; size: Theme.iconSizeXs; color: Theme.mutedText }
                Text {
                    objectName: "reply-preview-sender"
                    text: quote.messageRow.hasReply ? quote.messageRow.replySender : ""
                    color: Theme.text
                    font.pixelSize: Theme.fontSizeSPlus
                    font.weight: Font.DemiBold
                    font.family: Theme.fontFamily
                }
                Text {
                    objectName: "reply-preview-text"
                    Layout.maximumWidth: content.width - Theme.replyPreviewRoom
                    text: quote.messageRow.hasReply ? quote.messageRow.replyBody : ""
                    elide: Text.ElideRight
                    color: Theme.mutedText
                    font.pixelSize: Theme.fontSizeSPlus
                    font.family: Theme.fontFamily
                }
            }
        }
        RowLayout {
            visible: row.showHeader
            spacing: Theme.spacingM
            Text {
                objectName: "message-sender"
                text: row.senderName
                textFormat: Text.PlainText
                // A long name gives way to the time beside it.
                Layout.maximumWidth: content.width - Theme.senderNameRoom
                elide: Text.ElideRight
                TapHandler {
                    onTapped: (point) => row.openSenderProfile(parent, point.position)
                }
                HoverHandler { cursorShape: Qt.PointingHandCursor }
                // Message text: the sender's colour, grey on a deleted message.
                color: row.deleted ? Theme.mutedText : Theme.accent
                font.pixelSize: Theme.fontSizeM
                font.weight: Font.Bold
                font.family: Theme.fontFamily
            }
            Text {
                text: row.timeText
                color: Theme.mutedText
                font.pixelSize: Theme.fontSizeS
                font.family: Theme.fontFamily
            }
        }
        RowPart {
            wanted: row.deleted
            sourceComponent: DeletedMessage { body: row.deletedReason.length > 0 ? "Message deleted: " + row.deletedReason : "Message deleted" }
        }
        // The body as rich text: sanitised HTML or its link spans, with mention pills; or, without
        // any of those, as the plain text it is.
        // The column sizes this frame, never the text itself: a layout asking a wrapped text for its
        // natural size makes it lay the whole body out a second time, unwrapped, on every change,
        // and rows handed new messages while scrolling change their text all the time.
        Item {
            visible: !row.deleted && row.bodyShown && !row.editingInline
            Layout.preferredWidth: content.width
            Layout.maximumWidth: content.width
            Layout.preferredHeight: messageText.height
            Text {
                id: messageText
                objectName: "message-text"
                // The width is bound, not only laid out: a height taken at no width (one letter a line)
                // made the list make and drop the same rows without end.
                width: content.width
                text: row.bodyHtml
                // A body with no markup is laid out as plain text, without a rich text document.
                textFormat: row.bodyPlain ? Text.PlainText : Text.RichText
                wrapMode: Text.Wrap
                color: Theme.highContrast ? row.bodyContrastColour : row.bodyColour
                linkColor: Theme.link
                font.pixelSize: Theme.fontSize
                font.family: Theme.fontFamily
                // A primary click opens the link in the window (a Matrix link) or on the desktop; a middle
                // click hands it to the desktop; a secondary click opens the link's menu. The text's own
                // link activation is not used: it fires for every button.
                HoverHandler {
                    cursorShape: messageText.hoveredLink.length > 0 ? Qt.PointingHandCursor : undefined
                }
                TapHandler {
                    acceptedButtons: Qt.LeftButton | Qt.MiddleButton | Qt.RightButton
                    onTapped: (point, button) => {
                        var link = messageText.linkAt(point.position.x, point.position.y)
                        if (link.length === 0 || !row.timelineView) return
                        var at = messageText.mapToItem(null, point.position.x, point.position.y)
                        if (button === Qt.LeftButton) {
                            row.timelineView.openMessageLink(link, at.x, at.y)
                        } else if (button === Qt.MiddleButton) {
                            row.timelineView.openMessageLinkOnDesktop(link)
                        } else {
                            linkMenu.link = link
                            linkMenu.at = at
                            linkMenu.active = true
                            if (linkMenu.item) linkMenu.item.popup(messageText, point.position.x, point.position.y)
                        }
                    }
                }
                BoundPopupLoader {
                    id: linkMenu
                    property string link
                    property point at
                    sourceComponent: Menu {
                        parent: messageText
                        objectName: "link-menu"
                        MenuItem {
                            objectName: "link-menu-open"
                            text: row.timelineView ? row.timelineView.linkMenuOpenLabel(linkMenu.link) : ""
                            onTriggered: if (row.timelineView) row.timelineView.openMessageLink(linkMenu.link, linkMenu.at.x, linkMenu.at.y)
                        }
                        MenuItem {
                            objectName: "link-menu-copy"
                            text: "Copy link"
                            onTriggered: if (row.timelineView) row.timelineView.copyMessageLinkText(linkMenu.link)
                        }
                    }
                }
            }
        }
        // Message actions: the inline editor.
        BoundLoader {
            active: row.editingInline
            visible: active
            Layout.fillWidth: true
            file: "InlineMessageEditor.qml"
            properties: () => ({ view: Qt.binding(() => row.timelineView), rowIndex: Qt.binding(() => row.index) })
        }
        BoundLoader {
            active: !row.deleted && row.bodyCollapsed
            visible: active
            sourceComponent: Text {
                objectName: "message-expand"
                text: "Show more"
                color: expandHover.hovered ? Qt.lighter(Theme.link, 1.2) : Theme.link
                font.pixelSize: Theme.fontSizeM
                font.weight: Font.Bold
                font.family: Theme.fontFamily
                Accessible.role: Accessible.Button
                Accessible.name: text
                HoverHandler { id: expandHover; cursorShape: Qt.PointingHandCursor }
                function accessiblePressAction() { if (row.timelineView) row.timelineView.toggleMessageExpanded(row.rowKey) }  // Press, offered once
                TapHandler { onTapped: if (row.timelineView) row.timelineView.toggleMessageExpanded(row.rowKey) }
            }
        }
        // A long body shown a part at a time: where this part stands, and the parts beside it.
        BoundLoader {
            active: !row.deleted && row.bodyInParts && !row.editingInline
            visible: active
            sourceComponent: RowLayout {
                id: parts
                readonly property MessageRowItem messageRow: row
                spacing: Theme.spacingL
                function show(part: int): void { if (row.timelineView) row.timelineView.showMessagePart(row.rowKey, part) }
                Text {
                    objectName: "message-part-previous"
                    visible: parts.messageRow.bodyText.part > 0
                    text: "Previous part"
                    color: previousHover.hovered ? Qt.lighter(Theme.link, 1.2) : Theme.link
                    font.pixelSize: Theme.fontSizeM
                    font.weight: Font.Bold
                    font.family: Theme.fontFamily
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    HoverHandler { id: previousHover; cursorShape: Qt.PointingHandCursor }
                    function accessiblePressAction() { parts.show(parts.messageRow.bodyText.part - 1) }
                    TapHandler { onTapped: parts.show(parts.messageRow.bodyText.part - 1) }
                }
                Text {
                    objectName: "message-part"
                    text: parts.messageRow.bodyText.partLabel
                    color: Theme.mutedText
                    font.pixelSize: Theme.fontSizeM
                    font.family: Theme.fontFamily
                }
                Text {
                    objectName: "message-part-next"
                    visible: parts.messageRow.bodyText.part + 1 < parts.messageRow.bodyText.parts
                    text: "Next part"
                    color: nextHover.hovered ? Qt.lighter(Theme.link, 1.2) : Theme.link
                    font.pixelSize: Theme.fontSizeM
                    font.weight: Font.Bold
                    font.family: Theme.fontFamily
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    HoverHandler { id: nextHover; cursorShape: Qt.PointingHandCursor }
                    function accessiblePressAction() { parts.show(parts.messageRow.bodyText.part + 1) }
                    TapHandler { onTapped: parts.show(parts.messageRow.bodyText.part + 1) }
                }
            }
        }
        RowPart {
            wanted: row.edited && !row.deleted && !row.editingInline
            sourceComponent: Text {
                objectName: "message-edited"
                text: "(edited)"
                color: Theme.mutedText
                font.pixelSize: Theme.fontSizeS
                font.family: Theme.fontFamily
            }
        }
        Text {
            objectName: "message-unencrypted"
            visible: row.unencryptedLabel.length > 0
            text: row.unencryptedLabel
            color: Theme.mutedText
            font.pixelSize: Theme.fontSizeXs
            font.family: Theme.fontFamily
            Accessible.role: Accessible.StaticText
            Accessible.name: row.unencryptedLabel
            Accessible.description: row.unencryptedTooltip
            HoverHandler { id: unencryptedHover }
            LazyTooltip { text: row.unencryptedTooltip; shown: unencryptedHover.hovered }
        }
        Text {
            objectName: "message-sender-device"
            visible: row.senderDeviceLabel.length > 0
            text: row.senderDeviceLabel
            color: Theme.dangerBright
            font.pixelSize: Theme.fontSizeXs
            font.family: Theme.fontFamily
            Accessible.role: Accessible.StaticText
            Accessible.name: row.senderDeviceLabel
            Accessible.description: row.senderDeviceTooltip
            HoverHandler { id: senderDeviceHover }
            LazyTooltip { text: row.senderDeviceTooltip; shown: senderDeviceHover.hovered }
        }
        Text {
            objectName: "message-identity-changed"
            visible: row.identityChangedLabel.length > 0
            text: row.identityChangedLabel
            color: Theme.dangerBright
            font.pixelSize: Theme.fontSizeXs
            font.family: Theme.fontFamily
            Accessible.role: Accessible.StaticText
            Accessible.name: row.identityChangedLabel
            Accessible.description: row.identityChangedTooltip
            HoverHandler { id: identityChangedHover }
            LazyTooltip { text: row.identityChangedTooltip; shown: identityChangedHover.hovered }
        }
        // Message images: an image's tile, sized by the message (its picture once the cache has it,
        // else what stands in for it), or a file's card. The tile is kept, hidden and empty, while the
        // row shows messages without a picture: pictures come by often while scrolling.
        RowPart {
            id: imagePart
            wanted: row.attachmentKind === "image"
            ahead: row.partsAhead
            // A column narrower than the tile shrinks it, its shape kept.
            readonly property real fit: Math.min(1, content.width / Math.max(1, row.attachmentTileWidth))
            Layout.preferredWidth: Math.floor(row.attachmentTileWidth * fit)
            Layout.preferredHeight: Math.floor(row.attachmentTileHeight * fit)
            sourceComponent: Rectangle {
                id: tile
                objectName: "message-image-tile"
                // The row and whether it shows a picture, typed: the tile's bindings then run as
                // compiled code and a hand-over makes no script strings for them.
                readonly property MessageRowItem messageRow: row
                readonly property bool wanted: imagePart.wanted
                color: Theme.controlBackground
                // A shown picture opens in the image viewer.
                HoverHandler { cursorShape: Qt.PointingHandCursor }
                TapHandler { onTapped: if (row.timelineView) row.timelineView.openImage(row.rowKey) }
                Image {
                    objectName: tile.wanted ? "chat-image-message-" + tile.messageRow.eventId : ""
                    anchors.fill: parent
                    visible: tile.messageRow.mediaUrl.length > 0
                    source: tile.wanted ? tile.messageRow.mediaUrl : ""
                    // Decoded at the tile's size: a large picture costs no more than its tile.
                    sourceSize.width: tile.messageRow.attachmentTileWidth * Screen.devicePixelRatio
                    sourceSize.height: tile.messageRow.attachmentTileHeight * Screen.devicePixelRatio
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                }
                // A decrypted picture, which only memory holds.
                MessagePictureView {
                    id: tilePicture
                    objectName: tile.wanted ? "chat-picture-message-" + tile.messageRow.eventId : ""
                    anchors.fill: parent
                    visible: hasPicture
                    // The row hands the picture over itself (MessageRowItem); a tile kept for
                    // messages without a picture is hidden with its part.
                    Component.onCompleted: tile.messageRow.drawPictureIn(tilePicture)
                }
                Text {
                    objectName: "message-image-placeholder"
                    anchors.centerIn: parent
                    width: parent.width - Theme.spacingM
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    maximumLineCount: Math.max(1, Math.floor(parent.height / 18))
                    visible: tile.messageRow.attachmentPlaceholder.length > 0
                    text: tile.messageRow.attachmentPlaceholder
                    color: Theme.mutedText
                    font.pixelSize: Theme.fontSizeM
                    font.family: Theme.fontFamily
                }
            }
        }
        // A video: its still tile until it plays, then the player in the tile's place.
        BoundLoader {
            active: row.attachmentKind === "video"
            visible: active
            readonly property bool playing: !row.pooled && row.timelineView !== null && row.timelineView.videoPlayer !== null
                                            && row.timelineView.inlineVideoRow === row.eventId
            readonly property real fit: Math.min(1, content.width / Math.max(1, row.attachmentTileWidth))
            Layout.preferredWidth: Math.floor(row.attachmentTileWidth * fit)
            Layout.preferredHeight: Math.floor(row.attachmentTileHeight * fit)
            // The player is made from its file: rows that never play load none of its types.
            sourceComponent: playing ? null : videoTile
            file: "../video_player/VideoPlayerView.qml"
            properties: () => ({ player: Qt.binding(() => row.timelineView ? row.timelineView.videoPlayer : null) })
        }
        Component {
            id: videoTile
            VideoTile {
                eventId: row.eventId
                attachment: row.attachment
                stillUrl: row.mediaUrl
                stillPicture: row.mediaPicture === undefined ? null : row.mediaPicture
                onPlay: if (row.timelineView) row.timelineView.playVideo(row.rowKey)
                onSave: if (row.timelineView) row.timelineView.saveVideo(row.rowKey)
            }
        }
        // A file's card, kept hidden and nameless like the picture's tile while the row shows
        // messages without a file.
        RowPart {
            id: filePart
            wanted: row.attachmentKind === "file"
            ahead: row.partsAhead
            Layout.preferredWidth: Math.min(Theme.messageCardWidth, content.width)
            Layout.preferredHeight: item ? item.implicitHeight : 0
            sourceComponent: Rectangle {
                id: fileCard
                // The row, typed, as the picture's tile has it: a hand-over makes no script strings
                // for the card's texts.
                readonly property MessageRowItem messageRow: row
                readonly property bool wanted: filePart.wanted
                objectName: fileCard.wanted ? "download-attachment-" + fileCard.messageRow.eventId : ""
                implicitHeight: fileLines.implicitHeight + Theme.spacingXl
                radius: Theme.radiusM
                color: fileHover.hovered ? Theme.tileHover : Theme.controlBackground
                border.color: Theme.strongBorder
                Accessible.role: Accessible.StaticText
                Accessible.name: fileCard.wanted ? fileCard.messageRow.attachmentName : ""
                Accessible.description: fileCard.wanted ? fileCard.messageRow.attachmentStatus : ""
                HoverHandler { id: fileHover; cursorShape: Qt.PointingHandCursor }
                TapHandler { onTapped: if (row.timelineView) row.timelineView.saveAttachment(row.rowKey) }
                ColumnLayout {
                    id: fileLines
                    x: Theme.spacingL
                    y: Theme.spacingM
                    width: parent.width - Theme.spacingXxl
                    spacing: Theme.spacingXxs
                    Text {
                        objectName: "attachment-name"
                        Layout.fillWidth: true
                        text: fileCard.wanted ? fileCard.messageRow.attachmentName : ""
                        elide: Text.ElideMiddle
                        color: Theme.link
                        font.pixelSize: Theme.fontSizeM
                        font.family: Theme.fontFamily
                    }
                    Text {
                        objectName: "attachment-status"
                        text: fileCard.wanted ? fileCard.messageRow.attachmentStatus : ""
                        color: Theme.mutedText
                        font.pixelSize: Theme.fontSizeS
                        font.family: Theme.fontFamily
                    }
                }
            }
        }
        // Link previews: a card with host, title, description and picture, or the picture alone.
        BoundLoader {
            active: row.hasLinkPreview && !row.previewPictureOnly
            visible: active
            Layout.topMargin: 0.5 * Theme.rem
            Layout.preferredWidth: Math.min(Theme.linkPreviewWidth, content.width)
            Layout.preferredHeight: item ? item.implicitHeight : 0
            sourceComponent: Rectangle {
                objectName: "link-preview"
                implicitHeight: previewColumn.implicitHeight + 1.5 * Theme.rem
                radius: 0.375 * Theme.rem
                color: Theme.controlBackground
                clip: true
                Rectangle { width: Theme.spacingXs; height: parent.height; color: Theme.quoteBar }
                ColumnLayout {
                    id: previewColumn
                    x: Theme.spacingXs + 0.75 * Theme.rem
                    y: 0.75 * Theme.rem
                    width: parent.width - x - 0.75 * Theme.rem
                    spacing: 0.5 * Theme.rem
                    Text {
                        objectName: "link-preview-host"
                        text: row.previewHost
                        color: Theme.mutedText
                        font.pixelSize: 0.75 * Theme.rem
                        font.family: Theme.fontFamily
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                    Text {
                        objectName: "link-preview-title"
                        text: row.previewTitle
                        color: Theme.link
                        font.pixelSize: 0.875 * Theme.rem
                        font.weight: Font.Bold
                        font.family: Theme.fontFamily
                        font.underline: titleHover.hovered
                        wrapMode: Text.Wrap
                        Layout.maximumWidth: previewColumn.width
                        HoverHandler { id: titleHover; cursorShape: Qt.PointingHandCursor }
                        // A press on the title stays with the title: the row neither selects nor drags.
                        TapHandler {
                            acceptedButtons: Qt.LeftButton | Qt.MiddleButton | Qt.RightButton
                            gesturePolicy: TapHandler.ReleaseWithinBounds
                            grabPermissions: PointerHandler.CanTakeOverFromAnything
                            onTapped: (point, button) => {
                                if (!row.timelineView) return
                                var at = parent.mapToItem(null, point.position.x, point.position.y)
                                if (button === Qt.LeftButton) {
                                    row.timelineView.openMessageLink(row.previewUrl, at.x, at.y)
                                } else if (button === Qt.MiddleButton) {
                                    row.timelineView.openMessageLinkOnDesktop(row.previewUrl)
                                } else {
                                    linkMenu.link = row.previewUrl
                                    linkMenu.at = at
                                    linkMenu.active = true
                                    if (linkMenu.item) linkMenu.item.popup()
                                }
                            }
                        }
                        // Message text: the previewed address in the plain text tooltip.
                        TextTooltip { text: row.previewUrl }
                    }
                    Text {
                        objectName: "link-preview-description"
                        visible: row.previewDescription.length > 0
                        text: row.previewDescription
                        color: Theme.text
                        font.pixelSize: 0.875 * Theme.rem
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                        font.family: Theme.fontFamily
                    }
                    LinkPreviewPicture {
                        visible: row.previewImage.length > 0
                        source: row.previewImage
                        sizeKnown: row.previewSizeKnown
                        pictureWidth: row.previewImageWidth
                        pictureHeight: row.previewImageHeight
                        maxWidth: Math.min(400, previewColumn.width)
                        maxHeight: 300
                        onClicked: if (row.timelineView) row.timelineView.openLinkPreviewImage(row.rowKey)
                    }
                }
            }
        }
        BoundLoader {
            active: row.hasLinkPreview && row.previewPictureOnly
            visible: active
            Layout.topMargin: 0.5 * Theme.rem
            Layout.preferredWidth: item ? item.implicitWidth : 0
            Layout.preferredHeight: item ? item.implicitHeight : 0
            sourceComponent: Item {
                objectName: "link-image"
                implicitWidth: lonePicture.implicitWidth
                implicitHeight: lonePicture.implicitHeight
                LinkPreviewPicture {
                    id: lonePicture
                    source: row.previewImage
                    sizeKnown: row.previewSizeKnown
                    pictureWidth: row.previewImageWidth
                    pictureHeight: row.previewImageHeight
                    maxWidth: Math.min(420, content.width)
                    maxHeight: 320
                    onClicked: if (row.timelineView) row.timelineView.openLinkPreviewImage(row.rowKey)
                }
            }
        }
        // Pending rows: "Not sent", Retry and Remove.
        BoundLoader {
            active: row.sendFailed
            visible: active
            file: "SendFailedBar.qml"
            properties: () => ({
                view: Qt.binding(() => row.timelineView),
                rowKey: Qt.binding(() => row.rowKey),
                error: Qt.binding(() => row.sendError)
            })
        }
        // Thread summaries: a root's count and last reply (in the conversation; the thread pane's
        // root counts its replies under itself).
        BoundLoader {
            active: row.threadReplies > 0 && row.hasThreadSummary
                    && (row.timelineView === null || row.timelineView.threadRootId.length === 0)
            visible: active
            Layout.preferredHeight: Theme.controlHeightSm
            Layout.preferredWidth: item ? item.implicitWidth : 0
            sourceComponent: ThreadSummary {
                thread: row.threadSummary
                rowIndex: row.index
                onClicked: if (row.timelineView) row.timelineView.openThread(row.rowKey)
            }
        }
        // The thread pane's root: how many replies follow it, over a rule.
        BoundLoader {
            active: row.timelineView !== null && row.timelineView.threadRootId.length > 0
                    && row.timelineView.threadRootId === row.rowKey
            visible: active
            Layout.fillWidth: true
            Layout.topMargin: Theme.rem * 0.75
            Layout.bottomMargin: Theme.rem * 0.75
            Layout.preferredHeight: item ? item.implicitHeight : 0
            sourceComponent: RowLayout {
                spacing: Theme.rem * 0.75
                Text {
                    objectName: "thread-replies-divider"
                    text: row.timelineView ? row.timelineView.threadRepliesText : ""
                    color: Theme.mutedText
                    font.pixelSize: Theme.fontSizeM
                    font.family: Theme.fontFamily
                }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: Theme.hairline
                    color: Theme.border
                }
            }
        }
        RowPart {
            wanted: row.reactionCount > 0
            ahead: row.partsAhead
            Layout.fillWidth: true
            Layout.preferredHeight: item ? item.implicitHeight : 0
            // Reactions: the chips of ReactionChips.qml.
            sourceComponent: ReactionChips {
                messageRow: row
                view: row.timelineView
            }
        }
    }
    // Reactions: the emoji picker, while it is open for this row's message.
    BoundLoader {
        id: emojiPickerLoader
        readonly property EmojiPickerView picker: row.emojiPicker
        active: row.reactionPickerOpen && picker !== null
        x: content.x + content.width - Theme.spacingL
        y: content.y
        z: 3
        file: "../emoji/EmojiPicker.qml"
        properties: () => ({
            picker: Qt.binding(() => emojiPickerLoader.picker),
            suffix: Qt.binding(() => "reaction-" + row.index)
        })
    }
    // Message actions: the hover bar, made while the pointer is over the row or the bar, or its menu is open.
    property bool actionsBarHovered: false
    BoundLoader {
        id: actionsBarLoader
        active: !row.pooled && (row.actionsMenuOpen || row.pointerOver || (!row.hoverStale && row.actionsBarHovered)) && !row.editingInline
        z: 2
        x: content.x + content.width - width - Theme.spacingL
        y: Math.max(0, content.y - Theme.actionsBarRise)
        file: "MessageActionsBar.qml"
        properties: () => ({
            view: Qt.binding(() => row.timelineView),
            rowKey: Qt.binding(() => row.rowKey),
            rowIndex: Qt.binding(() => row.index),
            deleted: Qt.binding(() => row.deleted),
            menuByKeys: Qt.binding(() => row.menuByKeys),
            row: row,
            rowHover: hover,
            list: Qt.binding(() => row.ListView.view),
            onHoverMoved: on => row.actionsBarHovered = on,
            onHoverWentStale: () => row.hoverStale = true
        })
        onItemChanged: if (!item) row.actionsBarHovered = false
    }
}
