pragma ComponentBehavior: Bound
import QtQuick
import Tovren

// A voice channel's row with its participants below it. Only the voice lists make these: the text
// lists, which can hold thousands of rows, make no participant part at all.
ChannelRowItem {
    id: row
    participantsHeight: voice ? voiceList.implicitHeight : 0
    BoundLoader {
        id: voiceList
        active: row.voice
        // Right under the row's box.
        y: row.implicitHeight - Theme.spacingXxs - row.participantsHeight
        x: Theme.voiceParticipantsLeft
        sourceComponent: Column {
            spacing: Theme.spacingXxs
            Repeater {
                model: row.participants
                delegate: Row {
                    id: participant
                    required property voiceParticipantItem modelData
                    objectName: "voice-participant-" + modelData.userId
                    spacing: Theme.spacingM
                    height: Theme.voiceParticipantHeight
                    // The speaking ring around the picture: lit while they are heard.
                    Rectangle {
                        objectName: "voice-participant-ring-" + participant.modelData.userId
                        readonly property bool speaking: participant.modelData.speaking
                        anchors.verticalCenter: parent.verticalCenter
                        width: Theme.speakingRingSize
                        height: Theme.speakingRingSize
                        radius: width / 2
                        color: "transparent"
                        border.width: Theme.speakingRingWidth
                        border.color: speaking ? Theme.accent : Theme.quietRing
                        Avatar {
                            objectName: "voice-participant-avatar-" + participant.modelData.userId
                            anchors.centerIn: parent
                            size: Theme.avatarSizeXs
                            image: participant.modelData.avatar
                            name: participant.modelData.name
                            colourKey: participant.modelData.userId
                        }
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: participant.modelData.name
                        textFormat: Text.PlainText
                        color: Theme.mutedText
                        font.pixelSize: Theme.smallFontSize
                        font.family: Theme.fontFamily
                    }
                }
            }
        }
    }
}
