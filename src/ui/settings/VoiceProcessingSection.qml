import QtQuick
import QtQuick.Layouts
import Tovren

// The Voice & Video page under the input modes: the voice processing switches, the camera with its
// preview, and the device refresh.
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
        Layout.preferredHeight: 240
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
