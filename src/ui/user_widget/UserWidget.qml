import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovren

// The own user's card at the foot of the sidebar, with the microphone, headphones and settings.
Rectangle {
    id: widget
    required property QtObject view
    color: Theme.highContrast ? "#000000" : "#111214"
    implicitHeight: 56

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 8
        Item {
            Layout.preferredWidth: 34
            Layout.preferredHeight: 34
            Avatar { anchors.fill: parent; size: 34; image: widget.view.avatar; name: widget.view.displayName }
            Rectangle {
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: -2
                width: 14
                height: 14
                radius: 7
                color: widget.view.online ? Theme.online : "#80848e"
                border.width: 3
                border.color: widget.color
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Text {
                Layout.fillWidth: true
                text: widget.view.displayName
                elide: Text.ElideRight
                color: Theme.strongText
                font.pixelSize: Theme.smallFontSize + 1
                font.weight: Font.DemiBold
                font.family: Theme.fontFamily
            }
            Text {
                Layout.fillWidth: true
                text: widget.view.inCall ? widget.view.voiceChannelName : (widget.view.online ? "Online" : "Offline")
                elide: Text.ElideRight
                color: Theme.mutedText
                font.pixelSize: 12
                font.family: Theme.fontFamily
            }
        }
        IconButton {
            objectName: "user-mute"
            iconName: widget.view.muted ? "microphone-muted" : "microphone"
            controlLook: true
            active: widget.view.muted
            onClicked: widget.view.toggleMute()
        }
        IconButton {
            objectName: "user-deafen"
            iconName: widget.view.deafened ? "headphones-muted" : "headphones"
            controlLook: true
            active: widget.view.deafened
            onClicked: widget.view.toggleDeafen()
        }
        IconButton {
            objectName: "profile-settings"
            iconName: "settings"
            controlLook: true
            enabled: widget.view.settingsEnabled
            unavailable: widget.view.settingsTooltip
        }
    }
}
