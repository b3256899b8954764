import QtQuick
import QtQuick.Controls
import Tovren

// The message list of the open conversation, newest at the bottom.
ListView {
    id: list
    required property QtObject view
    objectName: "timeline"
    clip: true
    model: view.messages
    spacing: 0
    boundsBehavior: Flickable.StopAtBounds
    verticalLayoutDirection: ListView.TopToBottom
    header: Item {
        width: list.width
        height: intro.implicitHeight + 32
        Column {
            id: intro
            x: 16
            y: 24
            spacing: 6
            Rectangle {
                width: 64
                height: 64
                radius: 32
                color: Theme.inputBackground
                Icon { anchors.centerIn: parent; name: list.view.isVoiceChannel ? "speaker" : "hash"; size: 36; color: Theme.text }
            }
            Text {
                text: "Welcome to #" + list.view.roomTitle
                color: Theme.strongText
                font.pixelSize: 26
                font.weight: Font.Bold
                font.family: Theme.fontFamily
            }
            Text {
                text: "This is the start of the #" + list.view.roomTitle + " channel."
                color: Theme.mutedText
                font.pixelSize: Theme.fontSize
                font.family: Theme.fontFamily
            }
        }
    }
    delegate: MessageRow { width: ListView.view.width }
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

    function toNewest() { positionViewAtEnd() }
    Component.onCompleted: Qt.callLater(toNewest)
    onCountChanged: Qt.callLater(toNewest)
    Connections {
        target: list.view
        function onResetScroll() { Qt.callLater(list.toNewest) }
    }
}
