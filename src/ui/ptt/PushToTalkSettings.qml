pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovren

// The input-mode rows of the Voice & Video page and, in push-to-talk mode, the push-to-talk block:
// the binding rows, the global hotkey backend with its compatibility table, and the release delay.
ColumnLayout {
    id: block
    required property PttSettingsView view
    spacing: Theme.rem
    readonly property color bodyColor: Theme.text
    readonly property color secondaryColor: Theme.mutedText
    readonly property color accent: Theme.accent

    component SmallButton: Button {
        id: button
        font.family: Theme.fontFamily
        font.weight: Font.DemiBold
        Accessible.name: text
        contentItem: Text {
            text: button.text
            font: button.font
            color: Theme.railBackground
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: Theme.radiusS
            color: Theme.accent
            border.width: button.activeFocus ? Theme.focusRingWidth : 0
            border.color: Theme.text
        }
    }

    component ModeOption: Rectangle {
        id: option
        required property PttSettingsView view
        required property int mode  // a PttSettingsView.VoiceMode
        required property string title
        required property string description
        readonly property bool selected: view.voiceMode === mode
        readonly property color bodyColor: Theme.text
        readonly property color secondaryColor: Theme.mutedText
        objectName: "voice-mode-" + mode
        Layout.fillWidth: true
        implicitHeight: optionRow.implicitHeight + Theme.rem
        color: "transparent"
        activeFocusOnTab: true
        Accessible.role: Accessible.RadioButton
        Accessible.name: title
        Accessible.checked: selected
        Keys.onSpacePressed: view.chooseVoiceMode(mode)
        RowLayout {
            id: optionRow
            anchors.fill: parent
            anchors.margins: Theme.rem * 0.5
            spacing: Theme.rem * 0.75
            Rectangle {
                width: Theme.iconSize; height: Theme.iconSize; radius: Theme.radiusXl
                color: "transparent"
                border.width: Theme.borderWidthThick
                border.color: option.selected ? Theme.accent : option.secondaryColor
                Rectangle {
                    anchors.centerIn: parent
                    width: Theme.spacingMPlus; height: Theme.spacingMPlus; radius: Theme.radiusSPlus
                    color: Theme.accent
                    visible: option.selected
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: Theme.spacingXxs
                Text { text: option.title; color: option.bodyColor; font.family: Theme.fontFamily; font.pixelSize: Theme.rem }
                Text {
                    Layout.fillWidth: true
                    text: option.description
                    color: option.secondaryColor
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.rem * 0.875
                    wrapMode: Text.Wrap
                }
            }
        }
        MouseArea { anchors.fill: parent; onClicked: option.view.chooseVoiceMode(option.mode) }
    }

    Text {
        text: "Input Mode"
        color: block.bodyColor
        font.family: Theme.fontFamily
        font.pixelSize: Theme.rem * 1.125
        font.weight: Font.DemiBold
    }
    ModeOption { view: block.view; mode: PttSettingsView.VoiceActivity; title: "Voice Activity"; description: "Automatically transmit when your voice crosses the activation threshold." }
    ModeOption { view: block.view; mode: PttSettingsView.PushToTalk; title: "Push to Talk"; description: "Hold your configured key while the app is focused to transmit." }
    ModeOption { view: block.view; mode: PttSettingsView.Continuous; title: "Continuous"; description: "Transmit continuously while connected unless your microphone is muted." }

    // Keybind section.
    ColumnLayout {
        objectName: "ptt-keybind-section"
        visible: block.view.voiceMode === PttSettingsView.PushToTalk
        Layout.fillWidth: true
        spacing: Theme.rem * 0.5
        Text { text: "Push to Talk Keybind"; color: block.bodyColor; font.family: Theme.fontFamily; font.pixelSize: Theme.rem; font.weight: Font.DemiBold }
        Text {
            Layout.fillWidth: true
            text: "Click Edit Keybind, then press a key or mouse button. Any configured row activates push-to-talk."
            color: block.secondaryColor
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem * 0.875
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "ptt-status"
            Layout.fillWidth: true
            text: block.view.status
            color: block.secondaryColor
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem * 0.8
            wrapMode: Text.Wrap
        }
        Repeater {
            model: block.view.bindings
            delegate: RowLayout {
                id: row
                required property int index
                required property pttBindingItem modelData
                objectName: "ptt-keybind-" + index
                Layout.fillWidth: true
                spacing: Theme.rem * 0.5
                Rectangle {
                    objectName: "ptt-binding-box-" + row.index
                    Layout.minimumWidth: Theme.keyBindingWidth
                    implicitWidth: Math.max(Theme.keyBindingWidth, bindingText.implicitWidth + Theme.rem * 1.5)
                    implicitHeight: bindingText.implicitHeight + Theme.rem
                    radius: Theme.radiusS
                    border.width: Theme.borderWidth
                    border.color: row.modelData.recording ? block.accent : Theme.border
                    color: row.modelData.recording ? Theme.inputBackground : Theme.panelBackground
                    Text {
                        id: bindingText
                        objectName: "ptt-binding-text-" + row.index
                        anchors.verticalCenter: parent.verticalCenter
                        x: Theme.rem * 0.75
                        text: row.modelData.text
                        color: block.bodyColor
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.rem * 0.875
                    }
                    MouseArea {
                        anchors.fill: parent
                        acceptedButtons: Qt.LeftButton | Qt.RightButton | Qt.MiddleButton | Qt.BackButton | Qt.ForwardButton
                        onPressed: (mouse) => block.view.recordMouseButton(row.index, mouse.button)
                    }
                }
                SmallButton {
                    objectName: "ptt-edit-" + row.index
                    text: row.modelData.recording ? "Stop Recording" : "Edit Keybind"
                    onClicked: block.view.toggleRecording(row.index)
                }
                SmallButton {
                    objectName: "ptt-delete-" + row.index
                    visible: row.modelData.deletable
                    text: "Delete"
                    onClicked: block.view.deleteBinding(row.index)
                }
                Item { Layout.fillWidth: true }
            }
        }
        SmallButton {
            objectName: "ptt-add-binding"
            text: "+"
            Accessible.name: "Add a push-to-talk binding"
            onClicked: block.view.addBinding()
        }
    }

    // Backend section.
    ColumnLayout {
        visible: block.view.voiceMode === PttSettingsView.PushToTalk
        Layout.fillWidth: true
        spacing: Theme.rem * 0.5
        Text { text: "Global Hotkey Backend"; color: block.bodyColor; font.family: Theme.fontFamily; font.pixelSize: Theme.rem; font.weight: Font.DemiBold }
        Text {
            Layout.fillWidth: true
            text: "Choose how Tovren receives global key input. Push-to-talk is global only while the selected backend is active."
            color: block.secondaryColor
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem * 0.875
            wrapMode: Text.Wrap
        }
        Item {
            objectName: "ptt-hotkey-backend"
            implicitWidth: backendButton.implicitWidth
            implicitHeight: backendButton.implicitHeight
            Button {
                id: backendButton
                objectName: "ptt-hotkey-backend-button"
                text: block.view.backendLabel
                Accessible.name: "Global hotkey backend: " + text
                font.family: Theme.fontFamily
                onClicked: backendMenu.open()
                contentItem: Text { text: backendButton.text; font: backendButton.font; color: block.bodyColor; verticalAlignment: Text.AlignVCenter }
                background: Rectangle { radius: Theme.radiusS; color: Theme.sunkenBackground; border.width: Theme.borderWidth; border.color: Theme.separator }
            }
            Menu {
                id: backendMenu
                y: backendButton.height
                Repeater {
                    model: block.view.backendLabels
                    delegate: MenuItem {
                        required property int index
                        required property string modelData
                        objectName: "ptt-hotkey-backend-item-" + index
                        text: modelData
                        onTriggered: block.view.chooseBackend(index)
                    }
                }
            }
        }
        Rectangle {
            objectName: "ptt-backend-compatibility"
            Layout.fillWidth: true
            implicitHeight: compatibility.implicitHeight + Theme.rem * 1.5
            radius: Theme.radiusM
            color: Theme.inputBackground
            ColumnLayout {
                id: compatibility
                anchors.fill: parent
                anchors.margins: Theme.rem * 0.75
                spacing: Theme.spacingXs
                Text { text: "Backend compatibility"; color: block.bodyColor; font.family: Theme.fontFamily; font.pixelSize: Theme.rem * 0.875; font.weight: Font.DemiBold }
                Repeater {
                    model: [["Package / session", "Portal", "evdev", "X11 grab"],
                            ["Flatpak on Wayland", "Host", "Yes*", "No"],
                            ["Flatpak on X11", "N/A", "Yes*", "Yes"],
                            ["AppImage on Wayland", "Host", "Yes*", "No"],
                            ["AppImage on X11", "N/A", "Yes*", "Yes"]]
                    delegate: Row {
                        id: tableRow
                        required property int index
                        required property var modelData
                        Repeater {
                            model: tableRow.modelData
                            delegate: Text {
                                required property int index
                                required property string modelData
                                width: [205, 58, 58, 64][index]
                                text: modelData
                                color: tableRow.index === 0 ? block.bodyColor : block.secondaryColor
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.rem * 0.8
                            }
                        }
                    }
                }
                Text {
                    Layout.fillWidth: true
                    text: "* evdev requires readable /dev/input. Usually run `sudo usermod -aG input $USER`, then log out and back in. This Flatpak includes device access."
                    color: block.secondaryColor
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.rem * 0.75
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    // Release-delay section.
    ColumnLayout {
        visible: block.view.voiceMode === PttSettingsView.PushToTalk
        Layout.fillWidth: true
        spacing: Theme.rem * 0.5
        Text { text: "Push to Talk Release Delay"; color: block.bodyColor; font.family: Theme.fontFamily; font.pixelSize: Theme.rem; font.weight: Font.DemiBold }
        RowLayout {
            Layout.preferredWidth: Theme.releaseDelayWidth
            AccessibleSlider {
                objectName: "ptt-release"
                Layout.fillWidth: true
                label: "Push-to-talk release delay in milliseconds"
                sliderState: block.view.releaseDelay
            }
            Text {
                objectName: "ptt-release-value"
                Layout.preferredWidth: Theme.headerHeight
                text: block.view.releaseDelayText
                color: block.secondaryColor
                font.family: Theme.fontFamily
                font.pixelSize: Theme.rem * 0.875
            }
        }
    }
}
