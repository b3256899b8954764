import QtQuick
import QtQuick.Layouts
import Tovren

// The profile card of a person, next to where they were clicked: the banner with their avatar,
// name, user id and homeserver, Message, Copy link and Verify, and in the room they were picked
// from, invite, kick and ban (each off, saying why, when the own power level forbids it).
// A click outside the card closes it.
ModalDialogFrame {
    id: popup
    required property ProfilePopupView view
    layerId: "user-profile-popup-layer"
    title: "User profile"
    closing: view.closing
    scrimOpacity: 0
    onBackdropClicked: view.dismiss()

    Rectangle {
        id: card
        objectName: "user-profile-popup"
        readonly property point place: popup.view.cardPlace(popup.view.anchorX, popup.view.anchorY, popup.width, popup.height)
        x: place.x
        y: place.y
        width: Theme.profilePopupWidth
        height: column.implicitHeight
        radius: Theme.rem * 0.5
        clip: true
        color: Theme.railBackground
        border.width: Theme.borderWidth
        border.color: Theme.separator
        // A press inside the card stays there.
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

        Column {
            id: column
            width: parent.width
            Rectangle {
                width: parent.width
                height: Theme.profileBannerHeight
                color: Theme.accentTintHover
                radius: card.radius
                Rectangle {
                    x: Theme.spacingXlPlus
                    y: Theme.profileAvatarTop
                    z: 1
                    width: Theme.profileAvatarRing
                    height: Theme.profileAvatarRing
                    radius: width / 2
                    color: Theme.railBackground
                    AvatarView {
                        objectName: "profile-avatar"
                        visible: popup.view.avatar !== undefined && popup.view.avatar !== null
                        anchors.centerIn: parent
                        width: Theme.avatarSizeProfile
                        height: Theme.avatarSizeProfile
                        image: visible ? popup.view.avatar : null
                        circular: true
                    }
                    GeneratedAvatar {
                        objectName: "profile-generated-avatar"
                        visible: popup.view.avatar === undefined || popup.view.avatar === null
                        anchors.centerIn: parent
                        width: Theme.avatarSizeProfile
                        height: Theme.avatarSizeProfile
                        text: popup.view.initial
                        tileColor: popup.view.tileColor
                        letterColor: popup.view.letterColor
                        circular: true
                    }
                }
            }
            ColumnLayout {
                x: Theme.rem
                width: parent.width - Theme.rem * 2
                spacing: Theme.rem * 0.75
                Item { Layout.preferredHeight: Theme.controlHeightXlPlus - Theme.rem * 0.75 }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: Theme.rem * 0.5
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignTop
                        spacing: Theme.spacingXxs
                        Text {
                            objectName: "profile-display-name"
                            Layout.fillWidth: true
                            text: popup.view.displayName
                            elide: Text.ElideRight
                            color: Theme.text
                            font.pixelSize: Theme.rem * 1.125
                            font.weight: Font.Bold
                            font.family: Theme.fontFamily
                        }
                        Text {
                            objectName: "profile-user-id"
                            Layout.fillWidth: true
                            text: popup.view.userId
                            elide: Text.ElideRight
                            color: Theme.mutedText
                            font.pixelSize: Theme.rem * 0.75
                            font.family: Theme.fontFamily
                        }
                    }
                    TextButton {
                        objectName: "profile-message-user"
                        visible: !popup.view.own
                        Layout.alignment: Qt.AlignTop
                        highlighted: true
                        text: "Message"
                        Accessible.name: "Send direct message"
                        onClicked: popup.view.message()
                    }
                }
                Flow {
                    Layout.fillWidth: true
                    spacing: Theme.rem * 0.5
                    Repeater {
                        model: [popup.view.server, "Room member"]
                        Rectangle {
                            required property string modelData
                            width: chip.implicitWidth + Theme.rem
                            height: chip.implicitHeight + Theme.rem * 0.5
                            radius: Theme.rem * 0.375
                            color: Theme.inputBackground
                            Text {
                                id: chip
                                anchors.centerIn: parent
                                text: parent.modelData
                                color: Theme.text
                                font.pixelSize: Theme.rem * 0.75
                                font.family: Theme.fontFamily
                            }
                        }
                    }
                }
                // The person's verified identity changed: said until the user acknowledges it.
                ColumnLayout {
                    objectName: "profile-identity-change"
                    visible: popup.view.identityChanged
                    Layout.fillWidth: true
                    spacing: Theme.rem * 0.5
                    Text {
                        objectName: "profile-identity-changed"
                        Layout.fillWidth: true
                        text: popup.view.identityChangedText
                        wrapMode: Text.Wrap
                        color: Theme.dangerBright
                        font.pixelSize: Theme.rem * 0.75
                        font.family: Theme.fontFamily
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    TextButton {
                        objectName: "profile-acknowledge-identity"
                        Layout.fillWidth: true
                        text: "Acknowledge"
                        tooltip: "Stop marking this person's messages; verify them again to trust the new identity"
                        Accessible.name: "Acknowledge the identity change"
                        onClicked: popup.view.acknowledgeIdentity()
                    }
                }
                Rectangle { Layout.fillWidth: true; Layout.preferredHeight: Theme.hairline; color: Theme.fixedDivider }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: Theme.rem * 0.5
                    TextButton {
                        objectName: "profile-copy-link"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        text: "Copy link"
                        Accessible.name: "Copy profile link"
                        onClicked: popup.view.copyLink()
                    }
                    TextButton {
                        objectName: "profile-verify-user"
                        visible: !popup.view.own
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        text: "Verify"
                        Accessible.name: "Verify user"
                        onClicked: popup.view.verify()
                    }
                }
                // Moderation in the room the person was picked from.
                RowLayout {
                    objectName: "profile-moderation"
                    visible: !popup.view.confirmOpen && (popup.view.inviteShown || popup.view.kickShown || popup.view.banShown
                                                      || popup.view.unbanShown)
                    Layout.fillWidth: true
                    spacing: Theme.rem * 0.5
                    TextButton {
                        objectName: "profile-invite-user"
                        visible: popup.view.inviteShown
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        enabled: popup.view.inviteEnabled
                        tooltip: popup.view.inviteTooltip
                        text: "Invite"
                        onClicked: popup.view.invite()
                    }
                    TextButton {
                        objectName: "profile-kick-user"
                        visible: popup.view.kickShown
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        enabled: popup.view.kickEnabled
                        tooltip: popup.view.kickTooltip
                        text: "Kick"
                        onClicked: popup.view.kick()
                    }
                    TextButton {
                        objectName: "profile-ban-user"
                        visible: popup.view.banShown
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        enabled: popup.view.banEnabled
                        tooltip: popup.view.banTooltip
                        text: "Ban"
                        onClicked: popup.view.ban()
                    }
                    TextButton {
                        objectName: "profile-unban-user"
                        visible: popup.view.unbanShown
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        enabled: popup.view.unbanEnabled
                        tooltip: popup.view.unbanTooltip
                        text: "Unban"
                        onClicked: popup.view.unban()
                    }
                }
                // A kick or ban asks first.
                ColumnLayout {
                    objectName: "profile-confirm"
                    visible: popup.view.confirmOpen
                    Layout.fillWidth: true
                    spacing: Theme.rem * 0.5
                    Text {
                        objectName: "profile-confirm-title"
                        text: popup.view.confirmTitle
                        color: Theme.text
                        font.pixelSize: Theme.rem * 0.875
                        font.weight: Font.Bold
                        font.family: Theme.fontFamily
                    }
                    Text {
                        objectName: "profile-confirm-text"
                        Layout.fillWidth: true
                        text: popup.view.confirmText
                        wrapMode: Text.Wrap
                        color: Theme.mutedText
                        font.pixelSize: Theme.rem * 0.875
                        font.family: Theme.fontFamily
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: Theme.rem * 0.5
                        TextButton {
                            objectName: "profile-confirm-cancel"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            text: "Cancel"
                            onClicked: popup.view.cancelConfirm()
                        }
                        TextButton {
                            objectName: "profile-confirm-ok"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            highlighted: true
                            text: popup.view.confirmLabel
                            onClicked: popup.view.confirm()
                        }
                    }
                }
                Item { Layout.preferredHeight: Theme.rem * 0.25 }
            }
        }
    }
}
