import QtQuick
import QtQuick.Layouts
import Tovren

// The Voice & Video page under the input modes: the voice processing switches and the device refresh.
ColumnLayout {
    id: section
    required property VoiceSettingsView view
    spacing: Theme.rem

    SettingsText { text: "Voice processing"; size: 1.125; font.weight: Font.DemiBold }
    Repeater {
        model: section.view.processing
        RowLayout {
            id: switchRow
            required property var modelData
            Layout.fillWidth: true
            SettingsText { Layout.fillWidth: true; text: switchRow.modelData.label }
            AccessibleSwitch {
                objectName: "audio-processing-" + switchRow.modelData.index
                accessibleLabel: switchRow.modelData.label
                checked: switchRow.modelData.on
                disabled: !section.view.processingEnabled
                onToggled: (value) => section.view.setProcessing(switchRow.modelData.index, value)
            }
        }
    }

    SettingsActionButton {
        objectName: "refresh-media-devices"
        text: section.view.refreshLabel
        enabled: !section.view.refreshing
        onClicked: section.view.refreshDevices()
    }
}
