import QtQuick
import QtQuick.Layouts
import Tovren

// The Voice & Video page under the input modes: the voice processing switches and the device refresh.
ColumnLayout {
    id: section
    required property VoiceSettingsView view
    spacing: Theme.rem

    // One switch: echo cancellation (0), noise suppression (1) or automatic gain control (2).
    component ProcessingRow: RowLayout {
        id: switchRow
        required property VoiceSettingsView view
        required property int index
        readonly property var row: view.processing[index]
        Layout.fillWidth: true
        SettingsText { Layout.fillWidth: true; text: switchRow.row.label }
        AccessibleSwitch {
            objectName: "audio-processing-" + switchRow.index
            accessibleLabel: switchRow.row.label
            checked: switchRow.row.on
            disabled: !switchRow.view.processingEnabled
            onToggled: (value) => switchRow.view.setProcessing(switchRow.index, value)
        }
    }

    SettingsText { text: "Voice processing"; size: 1.125; font.weight: Font.DemiBold }
    ProcessingRow { view: section.view; index: 0 }
    ProcessingRow { view: section.view; index: 1 }
    ProcessingRow { view: section.view; index: 2 }

    SettingsActionButton {
        objectName: "refresh-media-devices"
        text: section.view.refreshLabel
        enabled: !section.view.refreshing
        onClicked: section.view.refreshDevices()
    }
}
