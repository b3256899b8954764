pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tovren

// The General page: the overview, picture, name and topic, the OPTIONS (access, history,
// encryption, directory), the ADDRESSES and the ADVANCED section (upgrade, old and new room).
ColumnLayout {
    id: general
    required property RoomSettingsView view
    spacing: Theme.rem * 1.25
    readonly property color primary: Theme.text
    readonly property color muted: Theme.mutedText

    component Muted: Text {
        Layout.fillWidth: true
        color: general.muted
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        font.pixelSize: Theme.rem * 0.875
        font.family: Theme.fontFamily
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: Theme.rem * 0.75
        Text {
            text: general.view.overviewTitle
            color: general.primary
            font.pixelSize: Theme.rem * 1.5
            font.weight: Font.Bold
            font.family: Theme.fontFamily
        }
        Muted { objectName: "room-settings-overview"; text: general.view.overviewLine; font.pixelSize: Theme.rem * 0.75 }
        RowLayout {
            spacing: Theme.rem * 0.75
            Avatar { objectName: "room-settings-avatar"; size: Theme.avatarSizeXxl; circular: false; image: general.view.avatar; name: general.view.roomName }
            SettingsAccentButton {
                label: "Upload picture"
                control: general.view.pictureUpload
                onClicked: general.view.choosePicture()
            }
            SettingsAccentButton {
                label: "Remove"
                visible: general.view.pictureRemoveShown
                control: general.view.pictureRemove
                onClicked: general.view.removePicture()
            }
        }
        Muted { objectName: "room-settings-current-name"; text: general.view.currentName }
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.rem * 0.5
            FormTextField {
                implicitWidth: Theme.fieldWidth
                objectName: "room-settings-name"
                Layout.fillWidth: true
                input: general.view.nameInput
                enabled: general.view.nameControl.enabled
                onAccepted: general.view.saveName()
            }
            SettingsAccentButton { label: "Save name"; control: general.view.nameControl; onClicked: general.view.saveName() }
        }
        Muted { objectName: "room-settings-current-topic"; text: general.view.currentTopic }
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.rem * 0.5
            FormTextField {
                implicitWidth: Theme.fieldWidth
                objectName: "room-settings-topic"
                Layout.fillWidth: true
                input: general.view.topicInput
                enabled: general.view.topicControl.enabled
                onAccepted: general.view.saveTopic()
            }
            SettingsAccentButton { label: "Save topic"; control: general.view.topicControl; onClicked: general.view.saveTopic() }
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: Theme.rem * 0.5
        Muted { text: "OPTIONS" }
        SettingsCardRow {
            heading: general.view.accessTitle
            description: general.view.accessDescription
            SettingsDropdown {
                objectName: "room-settings-join-rule-button"
                label: general.view.joinRuleLabel
                accessibleLabel: general.view.accessTitle
                entries: general.view.joinRuleOptions
                control: general.view.accessControl
                onPicked: (value) => general.view.chooseJoinRule(value)
            }
        }
        SettingsCardRow {
            visible: !general.view.isSpace
            heading: "Message History Visibility"
            description: "Changes only apply to future messages."
            SettingsDropdown {
                objectName: "room-settings-history-visibility-button"
                label: general.view.historyLabel
                accessibleLabel: "Message History Visibility"
                entries: general.view.historyOptions
                control: general.view.historyControl
                onPicked: (value) => general.view.chooseHistoryVisibility(value)
            }
        }
        SettingsCardRow {
            visible: !general.view.isSpace
            heading: "Room Encryption"
            description: general.view.encrypted ? "Messages in this room are protected by end-to-end encryption."
                                                : "Once enabled, encryption cannot be disabled."
            Text {
                objectName: "room-settings-encryption-enabled"
                visible: general.view.encrypted
                text: "Enabled"
                color: Theme.accent
                font.pixelSize: Theme.rem * 0.75
                font.family: Theme.fontFamily
            }
            SettingsAccentButton {
                visible: !general.view.encrypted
                label: "Enable"
                control: general.view.encryptionControl
                onClicked: general.view.askEnableEncryption()
            }
        }
        SettingsCardRow {
            heading: "Publish to Directory"
            description: general.view.directoryDescription
            Text {
                visible: !general.view.directoryKnown
                text: "Loading…"
                color: general.muted
                font.pixelSize: Theme.rem * 0.75
                font.family: Theme.fontFamily
            }
            AccessibleSwitch {
                objectName: "room-settings-directory"
                visible: general.view.directoryKnown
                accessibleLabel: "List room in the public directory"
                checked: general.view.directoryListed
                disabled: !general.view.directoryControl.enabled
                tooltip: general.view.directoryControl.tooltip
                onToggled: general.view.toggleDirectoryListing()
            }
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: Theme.rem * 0.5
        Muted { text: "ADDRESSES" }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: addressColumn.implicitHeight + Theme.rem * 1.5
            radius: Theme.rem * 0.5
            color: Theme.panelBackground
            border.width: Theme.borderWidth
            border.color: Theme.border
            ColumnLayout {
                id: addressColumn
                anchors.fill: parent
                anchors.margins: Theme.rem * 0.75
                spacing: Theme.rem * 0.5
                Repeater {
                    model: general.view.addressRows
                    delegate: RowLayout {
                        id: addressRow
                        required property roomAddressItem modelData
                        Layout.fillWidth: true
                        spacing: Theme.rem * 0.5
                        Text {
                            Layout.fillWidth: true
                            text: addressRow.modelData.address
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: general.primary
                            font.pixelSize: Theme.rem * 0.875
                            font.family: Theme.fontFamily
                        }
                        Text {
                            visible: addressRow.modelData.main
                            objectName: "room-settings-address-is-main-" + addressRow.modelData.address
                            text: "Main"
                            color: Theme.accent
                            font.pixelSize: Theme.rem * 0.75
                            font.family: Theme.fontFamily
                        }
                        SettingsAccentButton {
                            visible: !addressRow.modelData.main
                            objectName: "room-settings-address-main-" + addressRow.modelData.address
                            label: "Set main"
                            control: general.view.addressControl
                            onClicked: general.view.setMainAddress(addressRow.modelData.address)
                        }
                        SettingsAccentButton {
                            objectName: "room-settings-address-remove-" + addressRow.modelData.address
                            label: "Remove"
                            control: general.view.addressControl
                            onClicked: general.view.removeAddress(addressRow.modelData.address)
                        }
                    }
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.rem * 0.5
            FormTextField {
                implicitWidth: Theme.fieldWidth
                objectName: "room-settings-address"
                Layout.fillWidth: true
                input: general.view.addressInput
                enabled: general.view.addressControl.enabled
                onAccepted: general.view.addAddress()
            }
            SettingsAccentButton { label: "Add address"; control: general.view.addressControl; onClicked: general.view.addAddress() }
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: Theme.rem * 0.5
        Muted { text: "ADVANCED" }
        SettingsCardRow {
            heading: general.view.upgradeTitle
            description: general.view.upgradeText
            SettingsDropdown {
                objectName: "room-settings-upgrade-version-button"
                label: general.view.upgradeVersionLabel
                accessibleLabel: "Room version"
                entries: general.view.upgradeVersions
                control: general.view.upgradeControl
                onPicked: (value) => general.view.chooseUpgradeVersion(value)
            }
            SettingsAccentButton { label: "Upgrade"; control: general.view.upgradeControl; onClicked: general.view.askUpgrade() }
        }
        SettingsCardRow {
            visible: general.view.predecessorRoomId.length > 0
            heading: "Old Room"
            description: "This room replaced an earlier one."
            SettingsAccentButton { label: "Open Old Room"; onClicked: general.view.showRoom(general.view.predecessorRoomId) }
        }
        SettingsCardRow {
            visible: general.view.replacementRoomId.length > 0
            heading: "Room Upgraded"
            description: "This room has been replaced by a newer version."
            SettingsAccentButton { label: "Open New Room"; onClicked: general.view.showRoom(general.view.replacementRoomId) }
        }
    }
}
