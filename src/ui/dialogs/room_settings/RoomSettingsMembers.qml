pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovren

// The Members tab: the room's members (or its banned users) with their roles and the moderation
// the signed-in user's level allows, a search and a filter, and the invitation field.
ColumnLayout {
    id: members
    required property RoomSettingsView view
    spacing: Theme.rem * 0.75
    readonly property color primary: Theme.text
    readonly property color muted: Theme.mutedText

    Text {
        objectName: "room-settings-members-heading"
        text: members.view.membersHeading
        color: members.primary
        font.pixelSize: Theme.rem * 1.5
        font.weight: Font.Bold
        font.family: Theme.fontFamily
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: Theme.rem * 0.5
        FormTextField {
            implicitWidth: Theme.fieldWidth
            objectName: "room-settings-member-search"
            Layout.fillWidth: true
            input: members.view.memberSearchInput
        }
        SettingsDropdown {
            objectName: "room-settings-member-filter-button"
            label: members.view.memberFilterLabel
            accessibleLabel: "Filter members"
            entries: members.view.memberFilters
            onPicked: (value) => {
                members.view.chooseMemberFilter(Number(value))
                list.positionViewAtBeginning()
            }
        }
    }
    Text {
        objectName: "room-settings-members-notice"
        visible: text.length > 0
        Layout.fillWidth: true
        text: members.view.membersNotice
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        color: text.startsWith("Could not") ? Theme.errorText : members.muted
        font.pixelSize: Theme.rem * 0.875
        font.family: Theme.fontFamily
    }
    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: Theme.roomMembersListHeight
        color: "transparent"
        border.width: Theme.borderWidth
        border.color: Theme.border
        radius: Theme.rem * 0.5
        ListView {
            id: list
            objectName: "room-settings-members-list"
            anchors.fill: parent
            anchors.margins: Theme.spacingXs
            clip: true
            model: members.view.memberRows
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            delegate: Item {
                id: row
                required property string userId
                required property string name
                required property string initial
                required property string role
                required property var avatar
                required property bool own
                required property bool bannedView
                required property controlState roleControl
                required property controlState kick
                required property controlState ban
                required property controlState unban
                objectName: "room-settings-member-" + userId
                width: ListView.view.width
                height: Math.round(56 * Theme.rem / 16)
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: Theme.rem * 0.5
                    anchors.rightMargin: Theme.rem * 0.5
                    spacing: Theme.rem * 0.5
                    Avatar { size: Theme.avatarSize; image: row.avatar; name: row.initial; colourKey: row.userId }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Text {
                            Layout.fillWidth: true
                            text: row.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: members.primary
                            font.pixelSize: Theme.rem * 0.875
                            font.family: Theme.fontFamily
                        }
                        Text {
                            Layout.fillWidth: true
                            text: row.userId
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: members.muted
                            font.pixelSize: Theme.rem * 0.75
                            font.family: Theme.fontFamily
                        }
                    }
                    SettingsAccentButton {
                        visible: row.bannedView
                        objectName: "room-settings-unban-" + row.userId
                        label: "Unban"
                        control: row.unban
                        onClicked: members.view.unban(row.userId)
                    }
                    Text {
                        visible: !row.bannedView && row.own
                        text: row.role
                        color: members.muted
                        font.pixelSize: Theme.rem * 0.75
                        font.family: Theme.fontFamily
                    }
                    SettingsDropdown {
                        visible: !row.bannedView && !row.own
                        objectName: "room-settings-power-button-" + row.userId
                        label: row.role
                        accessibleLabel: "Role of " + row.name
                        entries: members.view.roleEntries
                        control: row.roleControl
                        onPicked: (value) => members.view.setRole(row.userId, Number(value))
                    }
                    SettingsAccentButton {
                        visible: !row.bannedView && !row.own
                        objectName: "room-settings-kick-" + row.userId
                        label: "Kick"
                        control: row.kick
                        onClicked: members.view.askKick(row.userId)
                    }
                    SettingsAccentButton {
                        visible: !row.bannedView && !row.own
                        objectName: "room-settings-ban-" + row.userId
                        label: "Ban"
                        control: row.ban
                        onClicked: members.view.askBan(row.userId)
                    }
                }
            }
        }
    }
    Text {
        text: "Invite someone"
        color: members.primary
        font.pixelSize: Theme.rem * 1.125
        font.family: Theme.fontFamily
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: Theme.rem * 0.5
        FormTextField {
            implicitWidth: Theme.fieldWidth
            objectName: "room-settings-invite"
            Layout.fillWidth: true
            input: members.view.inviteInput
            enabled: members.view.inviteControl.enabled
            onAccepted: members.view.sendInvite()
        }
        SettingsAccentButton { label: "Send invite"; control: members.view.inviteControl; onClicked: members.view.sendInvite() }
    }
}
