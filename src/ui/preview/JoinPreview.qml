import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovren

// The join preview in the conversation column's place: a space's room the user has not joined,
// as a card with its name, topic, member count and join rule, the last join failure and the join
// button.
Rectangle {
    id: preview
    required property JoinPreviewView view
    objectName: "join-preview"
    color: Theme.mainBackground
    readonly property color mutedText: Theme.mutedText

    Rectangle {
        objectName: "join-preview-card"
        anchors.centerIn: parent
        width: Math.min(Theme.confirmDialogWidth, parent.width)
        height: card.implicitHeight + Theme.rem * 3
        radius: Theme.rem * 0.75
        color: Theme.panelBackground
        border.width: Theme.borderWidth
        border.color: Theme.border

        ColumnLayout {
            id: card
            x: Theme.rem * 1.5
            y: Theme.rem * 1.5
            width: parent.width - Theme.rem * 3
            spacing: Theme.rem * 0.75

            Text {
                objectName: "join-preview-title"
                Layout.fillWidth: true
                text: preview.view.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.text
                font.pixelSize: Theme.rem * 1.5
                font.weight: Font.Bold
                font.family: Theme.fontFamily
            }
            Text {
                objectName: "join-preview-topic"
                Layout.fillWidth: true
                text: preview.view.topic
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: preview.mutedText
                font.pixelSize: Theme.rem * 0.875
                font.family: Theme.fontFamily
            }
            Text {
                objectName: "join-preview-members"
                Layout.fillWidth: true
                text: preview.view.membersLine
                textFormat: Text.PlainText
                color: preview.mutedText
                font.pixelSize: Theme.rem * 0.75
                font.family: Theme.fontFamily
            }
            Rectangle {
                objectName: "join-preview-error"
                visible: preview.view.error.length > 0
                Layout.fillWidth: true
                implicitHeight: errorText.implicitHeight + Theme.rem * 1.5
                radius: Theme.rem * 0.375
                color: Theme.dangerBackground
                Text {
                    id: errorText
                    objectName: "join-preview-error-text"
                    x: Theme.rem * 0.75
                    y: Theme.rem * 0.75
                    width: parent.width - Theme.rem * 1.5
                    text: preview.view.error
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.dangerText
                    font.pixelSize: Theme.rem * 0.875
                    font.family: Theme.fontFamily
                }
            }
            AbstractButton {
                id: joinButton
                objectName: preview.view.buttonId
                Layout.alignment: Qt.AlignLeft
                text: preview.view.buttonLabel
                focusPolicy: Qt.TabFocus
                Accessible.role: Accessible.Button
                Accessible.name: preview.view.buttonAccessibleName
                leftPadding: Theme.rem
                rightPadding: Theme.rem
                topPadding: Theme.rem * 0.5
                bottomPadding: Theme.rem * 0.5
                onClicked: preview.view.join()
                HoverHandler { cursorShape: Qt.PointingHandCursor }
                background: Rectangle {
                    radius: Theme.rem * 0.375
                    color: preview.view.joining ? Theme.inputBackground : Theme.accent
                    border.width: joinButton.visualFocus ? Theme.focusRingWidth : 0
                    border.color: Theme.text
                }
                contentItem: Text {
                    objectName: "join-preview-room-label"
                    text: joinButton.text
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: preview.view.joining ? preview.mutedText : Theme.onAccent
                    font.pixelSize: Theme.fontSize
                    font.weight: Font.Bold
                    font.family: Theme.fontFamily
                }
            }
        }
    }
}
