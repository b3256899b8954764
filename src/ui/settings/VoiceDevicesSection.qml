import QtQuick
import QtQuick.Layouts
import Tovren

// The top of the Voice & Video page: the microphone and speaker choosers with their volumes, the
// audio problem line and the microphone test with its level meter.
ColumnLayout {
    id: section
    required property VoiceSettingsView view
    spacing: Theme.rem

    component VolumeSlider: ColumnLayout {
        id: volume
        required property string elementId
        required property string label
        required property SliderState sliderState
        spacing: Theme.rem * 0.375
        SettingsText {
            objectName: volume.elementId + "-value"
            secondary: true
            text: volume.label + " " + Math.max(0, Math.min(65535, Math.round(volumeSlider.value))) + "%"
        }
        AccessibleSlider {
            id: volumeSlider
            objectName: volume.elementId
            Layout.fillWidth: true
            label: volume.label
            sliderState: volume.sliderState
        }
    }

    SettingsText { text: "Voice"; size: 1.5; font.weight: Font.Bold }
    GridLayout {
        Layout.fillWidth: true
        columns: 2
        columnSpacing: Theme.rem * 1.5
        rowSpacing: Theme.rem
        DeviceChooser { Layout.fillWidth: true; Layout.preferredWidth: 1; view: section.view; chooser: section.view.microphone }
        DeviceChooser { Layout.fillWidth: true; Layout.preferredWidth: 1; view: section.view; chooser: section.view.speaker }
        VolumeSlider {
            Layout.fillWidth: true
            elementId: "input-volume"
            label: "Microphone Volume"
            sliderState: section.view.inputVolume
        }
        VolumeSlider {
            Layout.fillWidth: true
            elementId: "output-volume"
            label: "Speaker Volume"
            sliderState: section.view.outputVolume
        }
    }

    RowLayout {
        Layout.fillWidth: true
        visible: section.view.problem.length > 0
        spacing: Theme.rem
        SettingsText {
            objectName: "audio-problem"
            Layout.fillWidth: true
            color: Theme.errorText
            textFormat: Text.PlainText
            text: section.view.problem
        }
        SettingsActionButton {
            objectName: "retry-audio"
            text: "Retry audio devices"
            enabled: section.view.processingEnabled  // off while a device change runs
            onClicked: section.view.retryAudioDevices()
        }
    }

    RowLayout {
        spacing: Theme.rem
        SettingsActionButton {
            objectName: "microphone-test"
            Layout.preferredWidth: Theme.testButtonWidth
            Layout.preferredHeight: Theme.controlHeightXl
            text: section.view.testButtonText
            Accessible.name: section.view.testButtonLabel
            onClicked: section.view.toggleMicrophoneTest()
        }
        Row {
            id: meter
            objectName: "microphone-test-meter"
            readonly property int litBars: section.view.litBars
            // One entry a bar: 0 unlit, 1 lit, 2 lit near the top (bars 31 to 35).
            readonly property var bars: Array.from({ length: 36 }, (_, i) => i < meter.litBars ? (i <= 30 ? 1 : 2) : 0)
            spacing: Theme.rem * 0.25
            Repeater {
                model: meter.bars
                Rectangle {
                    required property int modelData
                    width: Theme.meterBarWidth
                    height: Theme.meterBarHeight
                    radius: Theme.rem * 0.25
                    color: modelData === 1 ? Theme.accent : modelData === 2 ? Theme.meterHigh : Theme.meterOff
                }
            }
        }
    }
    SettingsText {
        objectName: "microphone-test-status"
        Layout.fillWidth: true
        secondary: !section.view.testStatusError
        color: section.view.testStatusError ? Theme.errorText : Theme.mutedText
        textFormat: Text.PlainText
        text: section.view.testStatus
    }
}
