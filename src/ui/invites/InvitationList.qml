import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovren

// The pending invitations above the channel list: one card per invited room with its badges, name,
// topic, inviter and the Decline and Accept buttons; the last answer's failure above them.
ColumnLayout {
    id: list
    required property QtObject view
    objectName: "invites-content"
    visible: view.cards.length > 0 || view.error.length > 0
    spacing: 8
    readonly property color primaryText: Theme.highContrast ? "#ffffff" : "#dbdee1"
    readonly property color mutedText: Theme.highContrast ? "#d5d5d5" : "#949ba4"

    Text {
        objectName: "invites-error"
        visible: list.view.error.length > 0
        Layout.fillWidth: true
        Layout.leftMargin: 8
        Layout.rightMargin: 8
        text: list.view.error
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: "#f28b82"
        font.pixelSize: Theme.rem * 0.875
        font.family: Theme.fontFamily
    }
    Repeater {
        model: list.view.cards
        delegate: Rectangle {
            id: card
            required property var modelData
            objectName: modelData.elementId
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            implicitHeight: content.implicitHeight + 16
            color: Theme.highContrast ? "#000000" : "#151619"
            border.width: 1
            border.color: Theme.highContrast ? "#9a9a9a" : "#25262a"
            radius: 6

            ColumnLayout {
                id: content
                anchors.fill: parent
                anchors.margins: 8
                spacing: 6
                Flow {
                    visible: card.modelData.badges.length > 0
                    Layout.fillWidth: true
                    spacing: 4
                    Repeater {
                        model: card.modelData.badges
                        delegate: Rectangle {
                            required property string modelData
                            readonly property bool neutral: modelData === "Space"
                            implicitWidth: badgeText.implicitWidth + 10
                            implicitHeight: badgeText.implicitHeight + 4
                            radius: 4
                            color: modelData === "Encrypted" ? "#244a3d"
                                 : neutral ? (Theme.highContrast ? "#202020" : "#2b2d31") : "#263c57"
                            Text {
                                id: badgeText
                                anchors.centerIn: parent
                                text: parent.modelData
                                textFormat: Text.PlainText
                                color: parent.modelData === "Encrypted" ? "#57c7a1"
                                     : parent.neutral ? list.primaryText : "#8ab4f8"
                                font.pixelSize: Theme.rem * 0.7
                                font.family: Theme.fontFamily
                            }
                        }
                    }
                }
                Text {
                    Layout.fillWidth: true
                    text: card.modelData.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: list.primaryText
                    font.pixelSize: Theme.rem * 0.875
                    font.weight: Font.DemiBold
                    font.family: Theme.fontFamily
                }
                Text {
                    visible: card.modelData.topic.length > 0
                    Layout.fillWidth: true
                    text: card.modelData.topic
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    color: list.mutedText
                    font.pixelSize: Theme.rem * 0.75
                    font.family: Theme.fontFamily
                }
                Text {
                    Layout.fillWidth: true
                    text: card.modelData.inviter
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: list.mutedText
                    font.pixelSize: Theme.rem * 0.75
                    font.family: Theme.fontFamily
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    Repeater {
                        model: [
                            { label: card.modelData.declineLabel, accept: false },
                            { label: card.modelData.acceptLabel, accept: true }
                        ]
                        delegate: Button {
                            id: answer
                            required property var modelData
                            objectName: "button-" + modelData.label
                            Layout.fillWidth: true
                            text: modelData.label
                            Accessible.name: modelData.label
                            enabled: !card.modelData.working
                            onClicked: list.view.respond(card.modelData.roomId, modelData.accept)
                            background: Rectangle {
                                radius: 4
                                color: "#57c7a1"
                                opacity: answer.enabled ? 1 : 0.6
                                border.width: answer.visualFocus ? 2 : 0
                                border.color: list.primaryText
                            }
                            contentItem: Text {
                                text: answer.text
                                horizontalAlignment: Text.AlignHCenter
                                color: Theme.highContrast ? "#000000" : "#111214"
                                font.pixelSize: Theme.rem * 0.8
                                font.family: Theme.fontFamily
                            }
                        }
                    }
                }
            }
        }
    }
}
