import QtQuick
import QtQuick.Layouts
import Tovren

// Who is signed in: the build line, the profile card, the display name to change, the way to the
// Devices page and signing out.
ColumnLayout {
    id: page
    required property SettingsWindowView view
    spacing: Theme.rem * 0.75
    width: Math.min(Theme.settingsPageWidth, parent ? parent.width : Theme.settingsPageWidth)
    readonly property color textColor: Theme.text
    readonly property color secondaryColor: Theme.mutedText

    Text {
        text: "My Account"
        color: page.textColor
        font.pixelSize: Theme.rem * 1.5
        font.weight: Font.Bold
        font.family: Theme.fontFamily
    }
    Text {
        objectName: "settings-version"
        text: page.view.versionLine
        color: page.secondaryColor
        font.pixelSize: Theme.rem * 0.875
        font.family: Theme.fontFamily
    }
    Rectangle {
        objectName: "profile-card"
        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight + Theme.rem * 2.5
        radius: Theme.rem * 0.5
        color: Theme.panelBackground
        ColumnLayout {
            id: cardColumn
            anchors.fill: parent
            anchors.margins: Theme.rem * 1.25
            spacing: Theme.spacingXxs
            Text {
                objectName: "profile-card-name"
                Layout.fillWidth: true
                Layout.minimumHeight: Theme.rem * 1.4
                text: page.view.profileDisplayName
                color: page.textColor
                font.pixelSize: Theme.rem * 1.125
                font.family: Theme.fontFamily
                elide: Text.ElideRight
            }
            Text {
                objectName: "profile-card-user-id"
                Layout.fillWidth: true
                text: page.view.profileUserId
                color: page.secondaryColor
                font.pixelSize: Theme.rem * 0.875
                font.family: Theme.fontFamily
                elide: Text.ElideRight
            }
        }
    }
    Text {
        text: "Display name"
        color: page.textColor
        font.pixelSize: Theme.rem * 0.875
        font.family: Theme.fontFamily
    }
    FormTextField {
        objectName: "profile-display-name"
        Layout.fillWidth: true
        input: page.view.displayNameInput
    }
    RowLayout {
        spacing: Theme.rem * 0.5
        SettingsActionButton {
            text: "Save display name"
            onClicked: page.view.saveDisplayName()
        }
        SettingsActionButton {
            text: "Change profile picture"
            onClicked: page.view.changeProfilePicture()
        }
    }
    Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: Theme.rem * 0.5
        height: Theme.hairline
        color: Theme.border
    }
    Text {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: "Manage verification and encrypted-message backups in Devices."
        color: page.secondaryColor
        font.pixelSize: Theme.rem * 0.875
        font.family: Theme.fontFamily
    }
    SettingsActionButton {
        text: "Devices"
        enabled: page.view.devicesPageShown
        tooltip: enabled ? "" : page.view.devicesUnavailable
        onClicked: page.view.showDevices()
    }
    SettingsActionButton {
        Layout.topMargin: Theme.rem * 0.5
        text: "Sign out"
        onClicked: page.view.signOut()
    }
}
