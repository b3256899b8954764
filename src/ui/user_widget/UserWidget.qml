pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tovren

// The own user's card at the foot of the sidebar: during a call the voice panel (state, channel,
// leave, encryption, camera and screen share), always the profile row (avatar with speaking ring
// and presence dot, name, status line, the microphone and speaker controls and settings).
Rectangle {
    id: widget
    objectName: "user-widget"
    required property UserWidgetView view
    readonly property real percent: Theme.rem / 16 * 100
    function scaled(h) { return Math.max(h * widget.percent / 100, h) }
    color: Theme.controlBackground
    radius: Theme.rem * 0.375
    border.width: Theme.borderWidth
    border.color: Theme.strongBorder
    implicitHeight: widget.view.frameHeight
    implicitWidth: widget.view.frameWidth

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.spacingMPlus
        spacing: 0

        // The voice panel, while a call connects or is connected; its rows made at the first call,
        // then kept.
        BoundLoader {
            readonly property bool wanted: widget.view.inCall
            active: false
            onWantedChanged: if (wanted) active = true
            Component.onCompleted: if (wanted) active = true
            visible: wanted
            Layout.fillWidth: true
            Layout.preferredHeight: widget.scaled(Theme.controlHeightLPlus)
            sourceComponent: RowLayout {
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Text {
                        text: widget.view.voiceStatus
                        color: Theme.accent
                        font.pixelSize: Theme.rem * 0.875
                        font.weight: Font.Bold
                        font.family: Theme.fontFamily
                    }
                    Text {
                        Layout.fillWidth: true
                        text: widget.view.voiceChannelName
                        elide: Text.ElideRight
                        color: Theme.mutedText
                        font.pixelSize: Theme.rem * 0.75
                        font.family: Theme.fontFamily
                    }
                }
                IconButton {
                    objectName: "voice-disconnect"
                    iconName: "phone-hangup"
                    iconSize: Theme.iconSizeXl
                    controlLook: true
                    onClicked: widget.view.leaveCall()
                }
            }
        }
        EncryptionNotice {
            objectName: "call-encryption-notice"
            visible: widget.view.inCall
            Layout.fillWidth: true
            Layout.preferredHeight: widget.scaled(Theme.spacingXxl)
            encryption: widget.view.encryptionState
        }
        BoundLoader {
            readonly property bool wanted: widget.view.inCall
            active: false
            onWantedChanged: if (wanted) active = true
            Component.onCompleted: if (wanted) active = true
            visible: wanted
            Layout.fillWidth: true
            Layout.topMargin: Theme.spacingL
            Layout.preferredHeight: Theme.controlHeight
            sourceComponent: RowLayout {
                spacing: Theme.rem * 0.5
                IconButton {
                    objectName: "turn-on-camera"
                    Layout.fillWidth: true
                    iconName: widget.view.cameraOn ? "camera" : "camera-off"
                    active: widget.view.cameraOn
                    controlLook: true
                    onClicked: widget.view.toggleCamera()
                }
                IconButton {
                    objectName: widget.view.screenShareStarting ? "cancel-screen-share" : "share-screen"
                    Layout.fillWidth: true
                    iconName: widget.view.screenShareStarting ? "close" : "share-screen"
                    iconSize: Theme.iconSizeControl
                    active: widget.view.screenSharing
                    controlLook: true
                    onClicked: widget.view.toggleScreenShare()
                }
            }
        }
        Rectangle {
            visible: widget.view.inCall
            Layout.fillWidth: true
            Layout.topMargin: Theme.spacingL
            Layout.preferredHeight: Theme.hairline
            color: Theme.border
        }

        // The profile row.
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: widget.view.inCall ? Theme.spacingL : 0
            Layout.preferredHeight: widget.scaled(Theme.controlHeightM)
            spacing: Theme.rem * 0.5
            Item {
                Layout.preferredWidth: Theme.controlHeightM
                Layout.preferredHeight: Theme.controlHeightM
                Rectangle {
                    objectName: "user-avatar-ring"
                    anchors.fill: parent
                    radius: Theme.radiusXxxl
                    color: "transparent"
                    border.width: Theme.borderWidthThick
                    border.color: widget.view.speaking ? Theme.accent : Theme.avatarRing
                }
                AvatarView {
                    anchors.centerIn: parent
                    width: Theme.avatarSize
                    height: Theme.avatarSize
                    visible: hasImage
                    image: widget.view.avatar
                    circular: true
                    background: Theme.accent
                }
                GeneratedAvatar {
                    anchors.centerIn: parent
                    width: Theme.avatarSize
                    height: Theme.avatarSize
                    visible: widget.view.avatar === undefined || widget.view.avatar === null
                    name: widget.view.userId
                    text: widget.view.initial
                    circular: true
                }
                Rectangle {
                    objectName: "user-presence"
                    visible: widget.view.presenceShown
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: -Theme.spacingXxs
                    width: Theme.iconSizeXs
                    height: Theme.iconSizeXs
                    radius: Theme.radiusMPlus
                    color: widget.view.presenceColor
                    border.width: Theme.borderWidthHeavy
                    border.color: widget.color
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                spacing: 0
                Text {
                    objectName: "user-display-name"
                    Layout.fillWidth: true
                    text: widget.view.displayName
                    elide: Text.ElideRight
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    color: Theme.text
                    font.pixelSize: Theme.rem * 0.875
                    font.family: Theme.fontFamily
                }
                Text {
                    objectName: "user-status"
                    Layout.fillWidth: true
                    text: widget.view.statusText
                    elide: Text.ElideRight
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    color: Theme.mutedText
                    font.pixelSize: Theme.rem * 0.75
                    font.family: Theme.fontFamily
                }
            }
            AudioControl {
                groupId: widget.view.inputControl.groupId
                toggleId: widget.view.inputControl.toggleId
                chevronId: widget.view.inputControl.chevronId
                toggleLabel: widget.view.inputControl.toggleLabel
                chevronLabel: widget.view.inputControl.chevronLabel
                icon: widget.view.inputControl.icon
                chevronIcon: widget.view.inputControl.chevronIcon
                active: widget.view.inputControl.active
                menuOpen: widget.view.inputControl.menuOpen
                onToggled: widget.view.toggleMute()
                onChevronClicked: widget.view.toggleInputMenu()
            }
            AudioControl {
                groupId: widget.view.outputControl.groupId
                toggleId: widget.view.outputControl.toggleId
                chevronId: widget.view.outputControl.chevronId
                toggleLabel: widget.view.outputControl.toggleLabel
                chevronLabel: widget.view.outputControl.chevronLabel
                icon: widget.view.outputControl.icon
                chevronIcon: widget.view.outputControl.chevronIcon
                active: widget.view.outputControl.active
                menuOpen: widget.view.outputControl.menuOpen
                onToggled: widget.view.toggleDeafen()
                onChevronClicked: widget.view.toggleOutputMenu()
            }
            IconButton {
                objectName: "profile-settings"
                iconName: "settings"
                label: "Open settings"
                controlLook: true
                enabled: widget.view.settingsEnabled
                unavailable: widget.view.settingsTooltip
                onClicked: widget.view.openSettings()
            }
        }
        Item { Layout.fillHeight: true }
    }
}
