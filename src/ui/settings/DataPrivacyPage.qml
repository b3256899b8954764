import QtQuick
import QtQuick.Layouts
import Tovren

// Clearing the cached rooms, messages and media, which the next start loads again.
ColumnLayout {
    id: page
    required property SettingsWindowView view
    spacing: Theme.rem * 0.75
    width: Math.min(Theme.settingsPageWidthNarrow, parent ? parent.width : Theme.settingsPageWidthNarrow)

    SettingsPageTitle { text: "Data & Privacy" }
    SettingsText { text: "Local data"; size: 1.125 }
    SettingsText {
        Layout.fillWidth: true
        secondary: true
        text: "Clear the rooms, messages and media Tovren has cached from your homeserver and load them again from the server. Use this if a room is showing stale or missing messages. You stay signed in and your encryption keys are kept, so no device needs to be verified again."
    }
    SettingsActionButton {
        text: "Clear cache & restart"
        onClicked: page.view.clearCacheAndRestart()
    }
    SettingsText {
        objectName: "cache-clear-status"
        visible: text.length > 0
        Layout.fillWidth: true
        secondary: true
        size: 0.75
        text: page.view.cacheClearStatus
    }
}
