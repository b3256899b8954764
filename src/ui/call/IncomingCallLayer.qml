import QtQuick
import QtQuick.Layouts
import Tovren

// The incoming-call card over the workspace: the caller, the conversation's initial in the accent
// ring, its name, the kind of call, then "Answer" and "Reject" (a direct chat) or "Ignore".
ModalDialogFrame {
    id: layer
    required property IncomingCallView view
    layerId: "incoming-call-layer"
    title: "Incoming call"

    Item {
        objectName: "incoming-call-dialog"
        anchors.fill: parent

        Rectangle {
            objectName: "incoming-call-dialog-card"
            width: Math.min(Theme.incomingCallWidth, parent.width)
            height: Math.min(column.implicitHeight + Theme.rem * 3, parent.height)
            x: (parent.width - width) / 2
            y: (parent.height - height) / 2
            radius: Theme.rem * 0.75
            color: Theme.panelBackground
            border.width: Theme.borderWidth
            border.color: Theme.border
            clip: true
            MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

            Flickable {
                anchors.fill: parent
                anchors.margins: Theme.rem * 1.5
                contentHeight: column.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                interactive: contentHeight > height

                ColumnLayout {
                    id: column
                    width: parent.width
                    spacing: Theme.rem

                    Text {
                        objectName: "incoming-call-caller"
                        Layout.alignment: Qt.AlignHCenter
                        text: layer.view.callerName
                        textFormat: Text.PlainText
                        color: Theme.mutedText
                        font.pixelSize: Theme.rem * 0.75
                        font.family: Theme.fontFamily
                    }
                    // The conversation's initial inside the accent ring.
                    Rectangle {
                        Layout.alignment: Qt.AlignHCenter
                        implicitWidth: Theme.incomingCallRing + 2 * (Theme.spacingTiny + Theme.spacingXxs)
                        implicitHeight: implicitWidth
                        radius: width / 2
                        color: "transparent"
                        border.width: Theme.borderWidthThick
                        border.color: Theme.accent
                        Rectangle {
                            anchors.centerIn: parent
                            width: Theme.incomingCallRing
                            height: Theme.incomingCallRing
                            radius: width / 2
                            color: Theme.fixedRaised
                            Text {
                                anchors.centerIn: parent
                                text: layer.view.roomInitial
                                textFormat: Text.PlainText
                                color: Theme.fixedText
                                font.pixelSize: Theme.fontSizeDisplayS
                                font.weight: Font.DemiBold
                                font.family: Theme.fontFamily
                            }
                        }
                    }
                    Text {
                        objectName: "incoming-call-room"
                        Layout.alignment: Qt.AlignHCenter
                        Layout.maximumWidth: column.width
                        text: layer.view.roomName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.text
                        font.pixelSize: Theme.rem * 1.25
                        font.weight: Font.Bold
                        font.family: Theme.fontFamily
                    }
                    Text {
                        objectName: "incoming-call-kind"
                        Layout.alignment: Qt.AlignHCenter
                        text: layer.view.kindText
                        color: Theme.mutedText
                        font.pixelSize: Theme.rem * 0.875
                        font.family: Theme.fontFamily
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: Theme.rem * 0.5
                        IncomingCallButton {
                            objectName: "answer-call"
                            Layout.fillWidth: true
                            label: "Answer call"
                            text: "Answer"
                            iconName: layer.view.answerIcon
                            fill: hovered ? Theme.mentionText : Theme.accent
                            labelColor: Theme.accentText
                            onClicked: layer.view.answer()
                        }
                        IncomingCallButton {
                            objectName: "decline-call"
                            Layout.fillWidth: true
                            label: "Decline call"
                            text: layer.view.declineText
                            fill: hovered ? Theme.buttonHover : Theme.inputBackground
                            labelColor: Theme.text
                            onClicked: layer.view.decline()
                        }
                    }
                }
            }
        }
    }
}
