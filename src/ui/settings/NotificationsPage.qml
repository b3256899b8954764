import QtQuick
import QtQuick.Layouts
import Tovren

// Desktop notifications on or off, and the way to the notification sounds.
ColumnLayout {
    id: page
    required property SettingsWindowView view
    spacing: Theme.rem * 0.75
    width: Math.min(Theme.settingsPageWidthNarrow, parent ? parent.width : Theme.settingsPageWidthNarrow)

    SettingsPageTitle { text: "Notifications" }
    SettingsText {
        Layout.fillWidth: true
        secondary: true
        text: "Choose how Tovren alerts you about eligible messages and new invites."
    }
    SettingsCard {
        ColumnLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingXxs
            SettingsText { Layout.fillWidth: true; text: "Desktop Notifications" }
            SettingsText { Layout.fillWidth: true; secondary: true; size: 0.75; text: "Use native notifications." }
        }
        AccessibleSwitch {
            objectName: "desktop-notifications"
            accessibleLabel: "Desktop notifications"
            Accessible.description: "Show native notifications when Tovren is in the background"
            checked: page.view.desktopNotifications
            onToggled: (value) => page.view.setDesktopNotifications(value)
        }
    }
    SettingsCard {
        ColumnLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingXxs
            SettingsText { Layout.fillWidth: true; text: "Sounds" }
            SettingsText { Layout.fillWidth: true; secondary: true; size: 0.75; text: "Choose which message, call, and voice-control sounds play." }
        }
        TextButton {
            objectName: "manage-sounds"
            text: "Manage sounds"
            onClicked: page.view.manageSounds()
        }
    }
}
