pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovren

// The pinned-messages panel under the room header: one card per pinned message, newest first,
// with its sender, time, text, the message's media and the unpin button where the user may unpin; "Load more pins"
// while more are pinned than loaded, and the error line with its retry.
Rectangle {
    id: panel
    property RoomHeaderView view: null
    objectName: "pinned-messages-panel"
    implicitWidth: Theme.pinnedMessagesWidth
    implicitHeight: Math.min(Theme.pinnedMessagesMaxHeight, column.implicitHeight + Theme.spacingXxl)
    radius: Theme.rem * 0.5
    color: Theme.sunkenBackground
    border.width: Theme.borderWidth
    border.color: Theme.separator

    ColumnLayout {
        id: column
        x: Theme.spacingL
        y: Theme.spacingL
        width: parent.width - Theme.spacingXxl
        height: parent.height - Theme.spacingXxl
        spacing: Theme.spacingM
        RowLayout {
            Layout.fillWidth: true
            Text {
                Layout.fillWidth: true
                text: "Pinned messages"
                color: Theme.strongText
                font.pixelSize: Theme.fontSize
                font.weight: Font.Bold
                font.family: Theme.fontFamily
            }
            PanelCloseButton {
                objectName: "close-pins"
                label: "Close pinned messages"
                onClicked: if (panel.view) panel.view.closePinnedMessages()
            }
        }
        Text {
            objectName: "pins-empty"
            visible: panel.view && !panel.view.pinsLoading && panel.view.pinCards.length === 0 && panel.view.pinsError.length === 0
            text: "No pinned messages yet. Pin a message from its menu to keep it here."
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: Theme.mutedText
            font.pixelSize: Theme.fontSizeM
            font.family: Theme.fontFamily
        }
        ListView {
            id: list
            objectName: "pinned-message-list"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: contentHeight
            clip: true
            spacing: Theme.spacingM
            model: panel.view ? panel.view.pinCards : []
            delegate: Rectangle {
                id: card
                required property pinCardItem modelData
                objectName: "pin-card-" + modelData.eventId
                width: list.width
                implicitHeight: cardColumn.implicitHeight + Theme.spacingXxl
                radius: Theme.rem * 0.5
                color: Theme.tileHover
                border.width: Theme.borderWidth
                border.color: Theme.separator
                HoverHandler { id: cardHover }
                // A secondary click: the card's menu with "Copy Message Link" (no entry without a permalink).
                TapHandler {
                    acceptedButtons: Qt.RightButton
                    onTapped: (point) => {
                        cardMenu.active = true
                        if (cardMenu.item) cardMenu.item.popup(card, point.position.x, point.position.y)
                    }
                }
                BoundPopupLoader {
                    id: cardMenu
                    sourceComponent: Menu {
                        objectName: "context-menu-pin-card-" + card.modelData.eventId
                        MenuItem {
                            objectName: "pin-menu-copy-link-" + card.modelData.eventId
                            visible: card.modelData.hasLink
                            height: visible ? implicitHeight : 0
                            text: "Copy Message Link"
                            onTriggered: if (panel.view) panel.view.copyPinnedMessageLink(card.modelData.eventId)
                        }
                    }
                }
                // The member's picture; else the tile of the sender's initial in the sender's colour.
                Item {
                    x: Theme.spacingL
                    y: Theme.spacingL
                    width: Theme.avatarSizeL
                    height: Theme.avatarSizeL
                    AvatarView {
                        id: cardPicture
                        objectName: "pin-avatar-" + card.modelData.eventId
                        anchors.fill: parent
                        visible: hasImage
                        circular: true
                        image: card.modelData.avatar
                    }
                    GeneratedAvatar {
                        anchors.fill: parent
                        visible: !cardPicture.hasImage
                        circular: true
                        text: card.modelData.initial
                        tileColor: card.modelData.tileColour
                        letterColor: card.modelData.letterColour
                    }
                }
                ColumnLayout {
                    id: cardColumn
                    x: Theme.pinnedTextLeft
                    y: Theme.spacingL
                    width: card.width - (Theme.pinnedTextLeft + Theme.spacingL)
                    spacing: Theme.rem * 0.25
                    Row {
                        spacing: Theme.rem * 0.5
                        Text {
                            text: card.modelData.senderName
                            color: Theme.text
                            font.pixelSize: Theme.rem * 0.875
                            font.weight: Font.DemiBold
                            font.family: Theme.fontFamily
                        }
                        Text {
                            text: card.modelData.timeText
                            color: Theme.mutedText
                            font.pixelSize: Theme.rem * 0.75
                            font.family: Theme.fontFamily
                        }
                    }
                    // The message it answers.
                    RowLayout {
                        visible: card.modelData.replyLine.length > 0
                        Layout.fillWidth: true
                        spacing: Theme.rem * 0.25
                        Icon { name: "thread-reply"; size: Theme.iconSizeXs; color: Theme.mutedText }
                        Text {
                            objectName: "pin-reply-" + card.modelData.eventId
                            Layout.fillWidth: true
                            Layout.minimumWidth: 0
                            text: card.modelData.replyLine
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: Theme.mutedText
                            font.pixelSize: Theme.rem * 0.75
                            font.family: Theme.fontFamily
                        }
                    }
                    Text {
                        id: pinText
                        objectName: "pin-text-" + card.modelData.eventId
                        Layout.fillWidth: true
                        text: card.modelData.text
                        textFormat: Text.StyledText
                        wrapMode: Text.Wrap
                        color: card.modelData.unavailable ? Theme.mutedText : Theme.text
                        linkColor: Theme.link
                        font.pixelSize: Theme.rem * 0.875
                        font.family: Theme.fontFamily
                        onLinkActivated: (link) => panel.view.openPinnedMessageLink(link)
                        HoverHandler { cursorShape: pinText.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor }
                    }
                    // The message's picture, video or file with its download.
                    AttachmentPreview {
                        Layout.fillWidth: true
                        preview: card.modelData.preview
                        onOpenPictureRequested: (eventId) => panel.view.openPreviewPicture(eventId)
                        onRetryRequested: (eventId) => panel.view.retryPreview(eventId)
                        onPlayRequested: (eventId) => panel.view.playPreviewVideo(eventId)
                        onSaveRequested: (eventId) => panel.view.savePreviewVideo(eventId)
                        onDownloadRequested: (eventId) => panel.view.downloadAttachment(eventId)
                    }
                    // The link preview of the message's first link: its title (else its address)
                    // opens the address; the panel closes first.
                    ColumnLayout {
                        visible: card.modelData.hasLinkPreview
                        Layout.fillWidth: true
                        Layout.topMargin: Theme.rem * 0.5
                        spacing: Theme.rem * 0.5
                        Rectangle {
                            Layout.fillWidth: true
                            Layout.preferredHeight: previewColumn.implicitHeight + 2 * Theme.rem * 0.75
                            radius: Theme.rem * 0.375
                            color: Theme.panelBackground
                            Rectangle { width: Theme.spacingXxs; height: parent.height; color: Theme.mutedText }
                            ColumnLayout {
                                id: previewColumn
                                x: Theme.rem * 0.75
                                y: Theme.rem * 0.75
                                width: parent.width - 2 * Theme.rem * 0.75
                                spacing: Theme.rem * 0.5
                                Text {
                                    id: linkLine
                                    objectName: "pin-link-" + card.modelData.eventId
                                    Layout.fillWidth: true
                                    text: card.modelData.linkTitle
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    color: Theme.accent
                                    font.pixelSize: Theme.rem * 0.875
                                    font.family: Theme.fontFamily
                                    Accessible.role: Accessible.Link
                                    Accessible.name: text
                                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                                    TapHandler { onTapped: if (panel.view) panel.view.openPinnedMessageLink(card.modelData.linkUrl) }
                                }
                                Text {
                                    visible: text.length > 0
                                    Layout.fillWidth: true
                                    text: card.modelData.linkDescription
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    color: Theme.text
                                    font.pixelSize: Theme.rem * 0.875
                                    font.family: Theme.fontFamily
                                }
                                Image {
                                    visible: card.modelData.linkImage.length > 0
                                    Layout.maximumWidth: previewColumn.width
                                    Layout.maximumHeight: Theme.pinPreviewImageHeight
                                    Layout.preferredWidth: Math.min(previewColumn.width, implicitWidth)
                                    Layout.preferredHeight: Math.min(Theme.pinPreviewImageHeight, implicitHeight)
                                    fillMode: Image.PreserveAspectFit
                                    asynchronous: true
                                    source: card.modelData.linkImage
                                }
                            }
                        }
                    }
                    Text {
                        visible: card.modelData.edited
                        text: "(edited)"
                        color: Theme.mutedText
                        font.pixelSize: Theme.rem * 0.75
                        font.family: Theme.fontFamily
                    }
                }
                // The card's actions: shown while the pointer is over the card or focus is inside it.
                Rectangle {
                    objectName: "pin-actions-" + card.modelData.eventId
                    opacity: cardHover.hovered || unpin.activeFocus || jump.activeFocus ? 1 : 0
                    anchors.top: parent.top
                    anchors.right: parent.right
                    anchors.margins: Theme.spacingM
                    width: cardActions.implicitWidth + Theme.spacingM
                    height: cardActions.implicitHeight + Theme.spacingM
                    radius: Theme.rem * 0.375
                    color: Theme.inputBackground
                    Row {
                        id: cardActions
                        x: Theme.spacingXs
                        y: Theme.spacingXs
                        spacing: Theme.rem * 0.25
                        AbstractButton {
                            id: jump
                            objectName: "jump-pin-" + card.modelData.eventId
                            height: Theme.controlHeightS
                            hoverEnabled: true
                            text: "Jump"
                            leftPadding: Theme.spacingM
                            rightPadding: Theme.spacingM
                            Accessible.role: Accessible.Button
                            Accessible.name: "Jump"
                            background: Rectangle { radius: Theme.radiusS; color: jump.pressed ? Theme.pinButtonPressed : (jump.hovered ? Theme.pinButtonHover : Theme.pinButton) }
                            contentItem: Text {
                                text: jump.text
                                color: Theme.strongText
                                verticalAlignment: Text.AlignVCenter
                                font.pixelSize: Theme.rem * 0.875
                                font.family: Theme.fontFamily
                            }
                            onClicked: if (panel.view) panel.view.jumpToPinnedMessage(card.modelData.eventId)
                        }
                        AbstractButton {
                            id: unpin
                            objectName: "unpin-" + card.modelData.eventId
                            visible: panel.view && panel.view.mayUnpin
                            width: Theme.controlHeightS
                            height: Theme.controlHeightS
                            enabled: panel.view && !panel.view.pinChangePending
                            hoverEnabled: true
                            Accessible.role: Accessible.Button
                            Accessible.name: "Unpin message"
                            background: Rectangle { radius: Theme.radiusS; color: unpin.pressed ? Theme.pinButtonPressed : (unpin.hovered ? Theme.pinButtonHover : Theme.pinButton) }
                            contentItem: Item {
                                Icon {
                                    anchors.centerIn: parent
                                    name: "close"
                                    size: Theme.iconSizeS
                                    color: unpin.enabled ? Theme.strongText : Theme.mutedText
                                }
                            }
                            onClicked: if (panel.view) panel.view.unpinMessage(card.modelData.eventId)
                        }
                    }
                }
            }
        }
        Text {
            objectName: "pins-loading"
            visible: panel.view && panel.view.pinsLoading
            text: "Loading pinned messages…"
            color: Theme.mutedText
            font.pixelSize: Theme.fontSizeM
            font.family: Theme.fontFamily
        }
        Text {
            objectName: "pins-error"
            visible: text.length > 0
            Layout.fillWidth: true
            text: panel.view ? panel.view.pinsError : ""
            wrapMode: Text.Wrap
            color: Theme.failureText
            font.pixelSize: Theme.rem * 0.875
            font.family: Theme.fontFamily
        }
        RowLayout {
            spacing: Theme.spacingM
            Button {
                objectName: "load-more-pins"
                visible: panel.view && panel.view.morePins && panel.view.pinsError.length === 0
                enabled: panel.view && !panel.view.pinsLoading
                text: "Load more pins"
                onClicked: panel.view.loadMorePins()
            }
            Button {
                objectName: "retry-pins"
                visible: panel.view && panel.view.pinsError.length > 0
                text: "Retry"
                onClicked: panel.view.retryPins()
            }
        }
    }
}
