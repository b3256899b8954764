pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tovren

// The Voice & Video page under the input modes: in voice-activity mode its block (the three
// parameters and the level bar), the voice processing switches, the volume of each person in the
// call, the camera with its preview, and the device refresh.
ColumnLayout {
    id: section
    required property VoiceSettingsView view
    spacing: Theme.rem

    // One switch: echo cancellation (0), noise suppression (1) or automatic gain control (2).
    component ProcessingRow: RowLayout {
        id: switchRow
        required property VoiceSettingsView view
        required property int index
        readonly property processingItem row: view.processing[index]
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

    // One parameter of the voice-activity block: its label, slider and value.
    component VoiceParameter: ColumnLayout {
        id: parameter
        required property string title
        required property string elementId
        required property string accessibleLabel
        required property SliderState sliderState
        required property string valueText
        property string description: ""
        Layout.fillWidth: true
        spacing: Theme.rem * 0.25
        SettingsText { text: parameter.title; font.weight: Font.DemiBold }
        RowLayout {
            Layout.fillWidth: true
            AccessibleSlider {
                objectName: parameter.elementId
                Layout.fillWidth: true
                label: parameter.accessibleLabel
                sliderState: parameter.sliderState
            }
            SettingsText {
                objectName: parameter.elementId + "-value"
                Layout.preferredWidth: Theme.parameterValueWidth
                secondary: true
                text: parameter.valueText
            }
        }
        SettingsText {
            visible: parameter.description.length > 0
            Layout.fillWidth: true
            secondary: true
            size: 0.875
            text: parameter.description
        }
    }

    ColumnLayout {
        id: voiceActivity
        objectName: "voice-activity-block"
        readonly property voiceActivityItem block: section.view.voiceActivity
        visible: block.shown
        Layout.preferredWidth: Theme.voiceSectionWidth
        Layout.maximumWidth: Theme.voiceSectionWidth
        spacing: Theme.rem * 0.75
        SettingsText { text: "Voice Activity"; size: 1.0; font.weight: Font.DemiBold }
        VoiceParameter {
            title: "Voice Hold"; elementId: "voice-hold"; accessibleLabel: "Voice hold in milliseconds"
            sliderState: section.view.voiceHold; valueText: voiceActivity.block.holdText
            description: "Keep transmitting for this long after input falls below Silence Below."
        }
        VoiceParameter {
            title: "Silence Below"; elementId: "voice-silence"; accessibleLabel: "Silence below percentage"
            sliderState: section.view.silenceThreshold; valueText: voiceActivity.block.silenceText
        }
        VoiceParameter {
            title: "Speech Above"; elementId: "voice-threshold"; accessibleLabel: "Speech above percentage"
            sliderState: section.view.activationThreshold; valueText: voiceActivity.block.thresholdText
        }
        // The level bar: the fill, and the silence and activation markers on the 320 px track.
        Item {
            objectName: "voice-activity-level"
            readonly property int level: voiceActivity.block.level
            Layout.preferredWidth: Theme.levelBarWidth
            Layout.preferredHeight: Theme.iconSizeS
            Rectangle {
                id: track
                y: Theme.spacingTiny
                width: Theme.levelBarWidth
                height: Theme.spacingMPlus
                radius: Theme.radiusSPlus
                color: Theme.levelTrack
                Rectangle {
                    height: parent.height
                    radius: Theme.radiusSPlus
                    width: Math.max(voiceActivity.block.level / 100 * Theme.levelBarWidth, Theme.spacingXxs)
                    color: voiceActivity.block.transmitting ? Theme.accent : Theme.meterHigh
                }
            }
            Rectangle { x: voiceActivity.block.silence / 100 * Theme.levelBarWidth; y: 0; width: Theme.spacingXxs; height: Theme.iconSizeS; color: Theme.mutedText }
            Rectangle { x: voiceActivity.block.activation / 100 * Theme.levelBarWidth; y: 0; width: Theme.spacingXxs; height: Theme.iconSizeS; color: Theme.text }
        }
        SettingsText {
            objectName: "voice-activity-verdict"
            size: 0.75
            color: voiceActivity.block.transmitting ? Theme.accent : Theme.mutedText
            text: voiceActivity.block.transmitting ? "Transmitting" : "Not transmitting"
        }
    }

    SettingsText { text: "Voice processing"; size: 1.125; font.weight: Font.DemiBold }
    ProcessingRow { view: section.view; index: 0 }
    ProcessingRow { view: section.view; index: 1 }
    ProcessingRow { view: section.view; index: 2 }

    ColumnLayout {
        objectName: "call-people"
        visible: section.view.peopleShown
        Layout.fillWidth: true
        spacing: Theme.rem * 0.5
        SettingsText { text: "People in this call"; size: 1.125; font.weight: Font.DemiBold }
        Repeater {
            model: section.view.people
            delegate: RowLayout {
                id: person
                required property callPersonItem modelData
                Layout.fillWidth: true
                spacing: Theme.rem * 0.5
                SettingsText {
                    objectName: "participant-volume-" + person.modelData.userId
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: person.modelData.text
                }
                Repeater {
                    model: [-10, 10]
                    delegate: SettingsActionButton {
                        required property int modelData
                        objectName: "participant-volume-" + person.modelData.userId + "-" + modelData
                        text: modelData < 0 ? "−" : "+"
                        tooltip: modelData < 0 ? "Lower this person’s volume" : "Raise this person’s volume"
                        onClicked: section.view.stepParticipantVolume(person.modelData.userId, modelData)
                    }
                }
            }
        }
    }

    SettingsText { text: "Video"; size: 1.5; font.weight: Font.Bold }
    DeviceChooser { Layout.fillWidth: true; view: section.view; chooser: section.view.camera }
    SettingsActionButton {
        objectName: "camera-preview"
        text: section.view.previewButtonText
        enabled: section.view.previewEnabled
        tooltip: enabled ? "" : "The camera is in use by the call"
        onClicked: section.view.toggleCameraPreview()
    }
    SettingsText {
        objectName: "camera-error"
        Layout.fillWidth: true
        visible: section.view.cameraError.length > 0
        color: Theme.errorText
        textFormat: Text.PlainText
        text: section.view.cameraError
    }
    Rectangle {
        objectName: "camera-preview-area"
        visible: section.view.previewShown
        Layout.fillWidth: true
        Layout.preferredHeight: Theme.cameraPreviewHeight
        color: Theme.cardBackground
        radius: Theme.rem * 0.5
        MessagePictureView {
            id: previewPicture
            objectName: "camera-preview-frame"
            anchors.fill: parent
            picture: section.view.previewFrame
        }
        SettingsText {
            objectName: "camera-preview-starting"
            anchors.centerIn: parent
            visible: !previewPicture.hasPicture
            secondary: true
            text: "Starting camera…"
        }
    }

    SettingsActionButton {
        objectName: "refresh-media-devices"
        text: section.view.refreshLabel
        enabled: !section.view.refreshing
        onClicked: section.view.refreshDevices()
    }
}
