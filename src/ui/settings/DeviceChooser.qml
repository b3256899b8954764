import QtQuick
import QtQuick.Layouts
import Tovren

// A device chooser of the Voice & Video page: its label, "Refreshing…" while the list is read, and
// the menu of the listed devices after "System default".
ColumnLayout {
    id: deviceChooser
    required property VoiceSettingsView view
    required property deviceChooserItem chooser  // the view's microphone, speaker or camera
    spacing: Theme.rem * 0.375
    RowLayout {
        spacing: Theme.rem * 0.5
        SettingsText { secondary: true; text: deviceChooser.chooser.label }
        SettingsText {
            objectName: "device-choice-" + deviceChooser.chooser.kind + "-refreshing"
            secondary: true
            size: 0.75
            visible: deviceChooser.chooser.refreshing
            text: "Refreshing…"
        }
    }
    OptionPicker {
        objectName: "device-choice-" + deviceChooser.chooser.kind
        Layout.fillWidth: true
        label: deviceChooser.chooser.text
        accessibleLabel: deviceChooser.chooser.label
        entries: deviceChooser.chooser.entries
        enabled: deviceChooser.chooser.enabled
        opacity: enabled ? 1 : 0.5
        onChosen: (index) => deviceChooser.view.chooseDevice(deviceChooser.chooser.kind, index)
    }
}
