import QtQuick
import QtQuick.Layouts
import Tovren

// Before a screen share starts: what happens next (the desktop's own picker asks which screen or
// window), the stream settings with their frame rate and resolution limit, and the start.
ModalDialogFrame {
    id: picker
    required property UserWidgetView view
    layerId: "share-source-picker"
    title: "Share your screen"
    onBackdropClicked: view.closeSharePicker()

    Item {
        anchors.fill: parent
        anchors.margins: Theme.rem

        Rectangle {
            objectName: "share-picker-panel"
            width: Math.min(Theme.sharePickerWidth, parent.width)
            height: Math.min(column.implicitHeight, parent.height)
            anchors.centerIn: parent
            radius: Theme.rem * 0.5
            color: Theme.panelBackground
            clip: true
            // A press inside the panel stays there.
            MouseArea { anchors.fill: parent }

            ColumnLayout {
                id: column
                width: parent.width
                spacing: 0

                RowLayout {
                    Layout.fillWidth: true
                    Layout.margins: Theme.rem * 1.25
                    spacing: Theme.rem * 0.75
                    Icon { name: "share-screen"; size: Theme.iconSizeXl; color: Theme.mutedText }
                    Text {
                        Layout.fillWidth: true
                        text: "Share your screen"
                        color: Theme.text
                        font.pixelSize: Theme.rem * 1.125
                        font.weight: Font.DemiBold
                        font.family: Theme.fontFamily
                    }
                    IconButton {
                        objectName: "share-close"
                        label: "Close screen sharing"
                        iconName: "close"
                        iconSize: Theme.iconSizeM
                        onClicked: picker.view.closeSharePicker()
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.margins: Theme.rem * 2
                    spacing: Theme.rem
                    Rectangle {
                        Layout.alignment: Qt.AlignHCenter
                        width: Theme.sharePreviewSize
                        height: Theme.sharePreviewSize
                        radius: Theme.rem * 0.5
                        color: Theme.inputBackground
                        Icon { anchors.centerIn: parent; name: "share-screen"; size: Theme.iconSizeHuge; color: Theme.text }
                    }
                    SettingsText {
                        Layout.alignment: Qt.AlignHCenter
                        text: "Share a screen or window"
                        size: 1.25
                        font.weight: Font.DemiBold
                    }
                    SettingsText {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        secondary: true
                        text: "Choose what to share in the system picker next."
                    }
                }

                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: settings.implicitHeight + Theme.rem * 2.5
                    color: Theme.inputBackground
                    ColumnLayout {
                        id: settings
                        anchors.fill: parent
                        anchors.margins: Theme.rem * 1.25
                        spacing: Theme.rem
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: Theme.rem * 0.75
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: Theme.rem * 0.25
                                SettingsText { objectName: "share-summary"; text: picker.view.shareSummary }
                                SettingsText { secondary: true; size: 0.75; text: "System audio is not shared" }
                            }
                            IconButton {
                                objectName: "share-settings"
                                label: "Stream settings"
                                iconName: "settings"
                                active: picker.view.shareSettingsExpanded
                                onClicked: picker.view.toggleShareSettings()
                            }
                        }
                        ColumnLayout {
                            visible: picker.view.shareSettingsExpanded
                            Layout.fillWidth: true
                            spacing: Theme.rem * 0.5
                            SettingsText { text: "Frame rate" }
                            OptionPicker {
                                objectName: "share-frame-rate"
                                Layout.fillWidth: true
                                label: Array.from(picker.view.shareFrameRates).filter(e => e.checked).map(e => e.label)[0] || ""
                                accessibleLabel: "Frame rate"
                                entries: picker.view.shareFrameRates
                                enabled: !picker.view.shareChangePending
                                onChosen: (index) => picker.view.chooseShareFrameRate(index)
                            }
                            SettingsText { secondary: true; size: 0.75; text: "15 fps for documents and code; 30 fps for smoother motion." }
                            SettingsText { text: "Resolution limit" }
                            OptionPicker {
                                objectName: "share-resolution"
                                Layout.fillWidth: true
                                label: Array.from(picker.view.shareResolutions).filter(e => e.checked).map(e => e.label)[0] || ""
                                accessibleLabel: "Resolution limit"
                                entries: picker.view.shareResolutions
                                enabled: !picker.view.shareChangePending
                                onChosen: (index) => picker.view.chooseShareResolution(index)
                            }
                            SettingsText { secondary: true; size: 0.75; text: "Lower resolutions can save bandwidth but make text less readable." }
                        }
                        SettingsText {
                            visible: picker.view.shareMediaError.length > 0
                            color: Theme.errorText
                            textFormat: Text.PlainText
                            text: picker.view.shareMediaError
                        }
                        RowLayout {
                            Layout.alignment: Qt.AlignRight
                            spacing: Theme.rem * 0.5
                            SecondaryButton {
                                objectName: "share-cancel"
                                text: "Cancel"
                                onClicked: picker.view.closeSharePicker()
                            }
                            SettingsActionButton {
                                objectName: "share-continue"
                                text: "Choose screen or window"
                                enabled: !picker.view.shareChangePending
                                onClicked: picker.view.continueScreenShare()
                            }
                        }
                    }
                }
            }
        }
    }
}
