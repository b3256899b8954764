pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tovren

// Which sound cues play: the voice controls and the notifications, one switch each.
ColumnLayout {
    id: page
    required property SettingsWindowView view
    spacing: Theme.rem * 0.75
    width: Math.min(Theme.settingsPageWidthNarrow, parent ? parent.width : Theme.settingsPageWidthNarrow)

    SettingsPageTitle { text: "Sounds" }
    SettingsText {
        Layout.fillWidth: true
        secondary: true
        text: "Choose which sounds Tovren plays. These switches do not mute your microphone or other people in a call."
    }
    Repeater {
        model: [{ heading: "Voice controls", voice: true }, { heading: "Notifications", voice: false }]
        ColumnLayout {
            id: section
            required property var modelData
            readonly property bool voice: modelData.voice
            Layout.fillWidth: true
            Layout.topMargin: Theme.rem * 0.5
            spacing: 0
            SettingsText { text: section.modelData.heading; size: 1.125 }
            Repeater {
                model: Array.from(page.view.soundRows).filter(row => row.voiceSection === section.voice)
                SoundToggleRow {
                    required property soundRowItem modelData
                    Layout.fillWidth: true
                    row: modelData
                    onToggled: (value) => page.view.setSound(modelData.elementId, value)
                }
            }
        }
    }
}
