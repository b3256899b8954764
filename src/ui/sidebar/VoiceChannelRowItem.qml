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
        y: row.implicitHeight - 2 - row.participantsHeight
        x: 40
        sourceComponent: Column {
            spacing: 2
            Repeater {
                model: row.participants
                delegate: Row {
                    id: participant
                    required property string modelData
                    spacing: 8
                    height: 26
                    Avatar { anchors.verticalCenter: parent.verticalCenter; size: 20; name: participant.modelData }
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
