import QtQuick
import QtQuick.Controls.Basic
import Tovren

// Under a thread's root: its reply count and when the last reply came; a click opens the thread
// in the pane beside the conversation.
AbstractButton {
    id: summary
    // The row's thread. A row handed to a message without a thread empties it while the summary it
    // no longer shows is still being taken down.
    property messageThreadSummary thread
    property int rowIndex: -1
    objectName: "open-message-thread-" + rowIndex
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    implicitWidth: summaryRow.implicitWidth + 2 * Theme.spacingMPlus
    implicitHeight: Theme.controlHeightSm
    Accessible.role: Accessible.Button
    Accessible.name: thread.accessible
    background: Rectangle {
        radius: Theme.radiusM
        color: summary.hovered ? Theme.highlightBackground : Theme.cardBackground
    }
    contentItem: contentRow
    Item {
        id: contentRow
        Row {
            id: summaryRow
            x: Theme.spacingMPlus
            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.spacingS
            Icon { anchors.verticalCenter: parent.verticalCenter; name: "threads"; size: Theme.iconSizeM; color: Theme.link }
            Text {
                objectName: "thread-reply-count"
                anchors.verticalCenter: parent.verticalCenter
                text: summary.thread.count
                color: Theme.link
                font.pixelSize: Theme.rem * 0.875
                font.weight: Font.DemiBold
                font.family: Theme.fontFamily
            }
            Text {
                objectName: "thread-last-reply"
                anchors.verticalCenter: parent.verticalCenter
                visible: text.length > 0
                text: summary.thread.lastReply
                color: Theme.mutedText
                font.pixelSize: Theme.rem * 0.75
                font.family: Theme.fontFamily
            }
        }
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
