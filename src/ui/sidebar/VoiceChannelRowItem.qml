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
                    required property string modelData
                    spacing: Theme.spacingM
                    height: Theme.voiceParticipantHeight
                    Avatar { anchors.verticalCenter: parent.verticalCenter; size: Theme.avatarSizeXs; name: participant.modelData }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: participant.modelData
                        color: Theme.mutedText
                        font.pixelSize: Theme.smallFontSize
                        font.family: Theme.fontFamily
                    }
                }
            }
        }
    }
}
