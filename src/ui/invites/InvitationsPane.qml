pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovren

// The invitations pane of the conversation column: the "Invites" header over the pending
// invitations, one card per invited room with its picture, badges, name, topic, Decline and
// Accept and the inviter's profile block; the last answer's failure above them; a line when
// there are none.
Rectangle {
    id: pane
    required property InvitationsView view
    color: Theme.mainBackground
    readonly property color primaryText: Theme.text
    readonly property color mutedText: Theme.mutedText

    Rectangle {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        height: Theme.headerHeight
        color: "transparent"
        Text {
            anchors.verticalCenter: parent.verticalCenter
            x: Theme.rem * 1.25
            text: pane.view.title
            color: pane.primaryText
            font.pixelSize: Theme.rem * 1.25
            font.weight: Font.Bold
            font.family: Theme.fontFamily
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: Theme.hairline
            color: Theme.border
        }
    }
    ScrollView {
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: availableWidth
        ColumnLayout {
    id: list
    objectName: "invites-content"
    property InvitationsView view: pane.view
    width: parent.width - Theme.rem * 4
    x: Theme.rem * 2
    y: Theme.rem * 2
    spacing: Theme.rem
    readonly property color primaryText: pane.primaryText
    readonly property color mutedText: pane.mutedText

    Text {
        objectName: "invites-error"
        visible: list.view.error.length > 0
        Layout.fillWidth: true
        text: list.view.error
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.failureText
        font.pixelSize: Theme.rem * 0.875
        font.family: Theme.fontFamily
    }
    Text {
        objectName: "invites-empty"
        visible: list.view.cards.length === 0
        Layout.fillWidth: true
        padding: Theme.rem * 2
        text: list.view.emptyText
        textFormat: Text.PlainText
        color: list.mutedText
        font.pixelSize: Theme.rem * 0.875
        font.family: Theme.fontFamily
    }
    Repeater {
        model: list.view.cards
        delegate: Rectangle {
            id: card
            required property invitationCardItem modelData
            objectName: modelData.elementId
            Layout.fillWidth: true
            implicitHeight: content.implicitHeight + Theme.spacingXl
            color: Theme.panelBackground
            border.width: Theme.borderWidth
            border.color: Theme.border
            radius: Theme.radiusM

            ColumnLayout {
                id: content
                anchors.fill: parent
                anchors.margins: Theme.spacingM
                spacing: Theme.spacingS
                Flow {
                    visible: card.modelData.badges.length > 0
                    Layout.fillWidth: true
                    spacing: Theme.spacingXs
                    Repeater {
                        model: card.modelData.badges
                        delegate: Rectangle {
                            required property string modelData
                            readonly property bool neutral: modelData === "Space"
                            implicitWidth: badgeText.implicitWidth + Theme.spacingMPlus
                            implicitHeight: badgeText.implicitHeight + Theme.spacingXs
                            radius: Theme.radiusS
                            color: modelData === "Encrypted" ? Theme.mentionBackground
                                 : neutral ? Theme.inputBackground : Theme.infoBackground
                            Text {
                                id: badgeText
                                anchors.centerIn: parent
                                text: parent.modelData
                                textFormat: Text.PlainText
                                color: parent.modelData === "Encrypted" ? Theme.accent
                                     : parent.neutral ? list.primaryText : Theme.infoText
                                font.pixelSize: Theme.rem * 0.7
                                font.family: Theme.fontFamily
                            }
                        }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spacingM
                    Avatar {
                        objectName: card.modelData.elementId + "-avatar"
                        size: Theme.avatarSizeL
                        image: card.modelData.avatar
                        name: card.modelData.name
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: Theme.spacingXxs
                        Text {
                            Layout.fillWidth: true
                            text: card.modelData.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: list.primaryText
                            font.pixelSize: Theme.rem * 0.875
                            font.weight: Font.DemiBold
                            font.family: Theme.fontFamily
                        }
                        Text {
                            visible: card.modelData.topic.length > 0
                            Layout.fillWidth: true
                            text: card.modelData.topic
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 2
                            wrapMode: Text.Wrap
                            color: list.mutedText
                            font.pixelSize: Theme.rem * 0.75
                            font.family: Theme.fontFamily
                        }
                    }
                }
                Text {
                    visible: card.modelData.senderElementId.length === 0
                    Layout.fillWidth: true
                    text: card.modelData.inviter
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: list.mutedText
                    font.pixelSize: Theme.rem * 0.75
                    font.family: Theme.fontFamily
                }
                // The inviter: a click opens their profile popup.
                AbstractButton {
                    id: sender
                    objectName: card.modelData.senderElementId
                    visible: card.modelData.senderElementId.length > 0
                    enabled: card.modelData.profileEnabled
                    readonly property string tooltip: enabled ? "" : card.modelData.profileTooltip
                    Accessible.description: tooltip
                    Layout.fillWidth: true
                    implicitHeight: senderRow.implicitHeight + Theme.spacingM
                    hoverEnabled: true
                    Accessible.role: Accessible.Button
                    Accessible.name: card.modelData.inviter
                    onClicked: {
                        var at = sender.mapToItem(null, sender.width / 2, sender.height)
                        list.view.openInviterProfile(card.modelData.roomId, at.x, at.y)
                    }
                    HoverHandler { cursorShape: sender.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }
                    TooltipBubble {
                        text: sender.tooltip
                        visible: sender.hovered && sender.tooltip.length > 0
                    }
                    background: Rectangle {
                        radius: Theme.radiusS
                        color: sender.hovered ? Theme.secondaryButton : Theme.inputBackground
                        border.width: sender.visualFocus ? Theme.focusRingWidth : 0
                        border.color: list.primaryText
                    }
                    contentItem: senderRow
                    RowLayout {
                        id: senderRow
                        spacing: Theme.spacingXs
                        Text {
                            Layout.leftMargin: Theme.spacingS
                            text: "From:"
                            color: list.mutedText
                            font.pixelSize: Theme.rem * 0.75
                            font.family: Theme.fontFamily
                        }
                        Text {
                            objectName: card.modelData.senderElementId + "-name"
                            Layout.fillWidth: true
                            text: card.modelData.inviterName
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.accent
                            font.pixelSize: Theme.rem * 0.75
                            font.family: Theme.fontFamily
                        }
                        Text {
                            Layout.rightMargin: Theme.spacingS
                            text: "View profile"
                            opacity: sender.enabled ? 1 : 0.5
                            color: list.mutedText
                            font.pixelSize: Theme.rem * 0.75
                            font.family: Theme.fontFamily
                        }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spacingS
                    Repeater {
                        model: [
                            { label: card.modelData.declineLabel, accept: false },
                            { label: card.modelData.acceptLabel, accept: true }
                        ]
                        // Accept leads in the accent colour; Decline is an ordinary button beside it.
                        delegate: TextButton {
                            required property var modelData
                            objectName: "button-" + modelData.label
                            Layout.fillWidth: true
                            look: modelData.accept ? Theme.Primary : Theme.Neutral
                            text: modelData.label
                            enabled: !card.modelData.working
                            onClicked: list.view.respond(card.modelData.roomId, modelData.accept)
                        }
                    }
                }
            }
        }
    }
}
    }
}
