import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovren

// The call bar under the room's call stage: the call's controls while the user is in this room's
// call, otherwise the join button (or why there is none) and the banner of a failed join.
ColumnLayout {
    id: bar
    required property CallBarView view
    visible: view.shown
    spacing: 0

    // The controls centred in the bar. A positioner, not a layout: it places its children again
    // whenever one shows or hides, as the bar turns from one face to the other.
    Item {
        Layout.fillWidth: true
        implicitHeight: controls.implicitHeight + Theme.rem * 1.5
        Row {
            id: controls
            anchors.centerIn: parent
            spacing: Theme.rem * 0.5

            IconButton {
                objectName: "call-mute"
                visible: bar.view.inThisCall
                iconName: bar.view.muted ? "microphone-muted" : "microphone"
                iconSize: Theme.iconSizeControl
                active: bar.view.muted
                controlLook: true
                onClicked: bar.view.toggleMute()
            }
            IconButton {
                objectName: "call-deafen"
                visible: bar.view.inThisCall
                iconName: bar.view.deafened ? "headphones-muted" : "headphones"
                iconSize: Theme.iconSizeControl
                active: bar.view.deafened
                controlLook: true
                onClicked: bar.view.toggleDeafen()
            }
            IconButton {
                objectName: "call-camera"
                visible: bar.view.inThisCall
                iconName: bar.view.cameraOn ? "camera" : "camera-off"
                active: bar.view.cameraOn
                controlLook: true
                onClicked: bar.view.toggleCamera()
            }
            IconButton {
                objectName: bar.view.screenShareStarting ? "cancel-screen-share" : "call-screenshare"
                visible: bar.view.inThisCall
                iconName: bar.view.screenShareStarting ? "close" : "share-screen"
                iconSize: Theme.iconSizeControl
                active: bar.view.screenSharing
                controlLook: true
                onClicked: bar.view.toggleScreenShare()
            }
            TextButton {
                objectName: "call-hangup"
                visible: bar.view.inThisCall
                text: Labels.controlButton(objectName, false)
                look: Theme.Danger
                onClicked: bar.view.hangUp()
            }
            IconButton {
                objectName: "call-popout"
                visible: bar.view.inThisCall
                iconName: "pop-out"
                iconSize: Theme.iconSizeControl
                controlLook: true
                onClicked: bar.view.popOut()
            }
            // Hides the call chat (the call area then fills the column) or shows it again.
            AbstractButton {
                id: chatToggle
                objectName: "call-toggle-chat"
                visible: bar.view.chatToggleShown
                focusPolicy: Qt.TabFocus
                hoverEnabled: true
                implicitHeight: Theme.controlHeight
                leftPadding: Theme.rem * 0.75
                rightPadding: Theme.rem * 0.75
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Toggle call chat")
                Accessible.description: bar.view.chatToggleTooltip
                onClicked: bar.view.toggleChat()
                HoverHandler { cursorShape: Qt.PointingHandCursor }
                background: Rectangle {
                    radius: Theme.rem * 0.375
                    color: chatToggle.hovered ? Theme.buttonHover : bar.view.chatHidden ? Theme.buttonBackground : Theme.callChatShown
                    border.width: chatToggle.visualFocus ? Theme.focusRingWidth : (Theme.highContrast ? Theme.borderWidth : 0)
                    border.color: chatToggle.visualFocus ? Theme.accent : Theme.border
                }
                contentItem: RowLayout {
                    spacing: Theme.rem * 0.5
                    Text {
                        objectName: "call-toggle-chat-marker"
                        text: bar.view.chatHidden ? "\u25B4" : "\u25BE"
                        color: Theme.text
                        font.pixelSize: Theme.rem * 0.875
                        font.family: Theme.fontFamily
                    }
                    Text {
                        text: qsTr("Chat")
                        color: Theme.text
                        font.pixelSize: Theme.rem * 0.875
                        font.family: Theme.fontFamily
                    }
                }
                LazyTooltip {
                    text: bar.view.chatToggleTooltip
                    shown: chatToggle.hovered
                }
            }
            TextButton {
                objectName: "call-join"
                visible: !bar.view.inThisCall && !bar.view.inAnotherCall
                text: qsTr("Join Voice")
                highlighted: true
                onClicked: bar.view.join()
            }
            Text {
                objectName: "call-elsewhere"
                visible: bar.view.inAnotherCall
                text: qsTr("You are in another call — leave it to join this one.")
                color: Theme.mutedText
                font.pixelSize: Theme.rem * 0.875
                font.family: Theme.fontFamily
            }
        }
    }

    // The last failed join of this room, until it is dismissed or replaced.
    Rectangle {
        objectName: "call-join-failure"
        visible: bar.view.failureShown
        Layout.fillWidth: true
        implicitHeight: failure.implicitHeight + Theme.rem * 1.5
        color: Theme.dangerBackground
        ColumnLayout {
            id: failure
            anchors.fill: parent
            anchors.topMargin: Theme.rem * 0.75
            anchors.bottomMargin: Theme.rem * 0.75
            anchors.leftMargin: Theme.rem
            anchors.rightMargin: Theme.rem
            spacing: Theme.rem * 0.5
            Text {
                Layout.fillWidth: true
                text: bar.view.failureTitle
                color: Theme.dangerText
                font.pixelSize: Theme.rem * 0.875
                font.weight: Font.DemiBold
                font.family: Theme.fontFamily
                wrapMode: Text.Wrap
            }
            Text {
                Layout.fillWidth: true
                text: bar.view.failureMessage
                color: Theme.dangerText
                font.pixelSize: Theme.rem * 0.875
                font.family: Theme.fontFamily
                wrapMode: Text.Wrap
            }
            Flow {
                Layout.fillWidth: true
                spacing: Theme.rem * 0.5
                TextButton {
                    objectName: "call-failure-permissions"
                    visible: bar.view.failurePermissionsShown
                    text: qsTr("Room permissions")
                    onClicked: bar.view.openFailurePermissions()
                }
                TextButton {
                    objectName: "dismiss-call-failure"
                    text: qsTr("Dismiss")
                    onClicked: bar.view.dismissFailure()
                }
            }
        }
    }
}
