import QtQuick
import QtQuick.Layouts
import Tovren

// The quiet card that stands where a deleted message was.
Rectangle {
    id: card
    property string body: "Message deleted"
    readonly property string reason: UiRules.deletedReason(body)
    implicitWidth: Math.min(Theme.messageCardWidth, column.implicitWidth + Theme.rem * 1.5)
    implicitHeight: column.implicitHeight + Theme.rem
    radius: Theme.rem * 0.375
    color: Theme.cardBackground
    border.width: Theme.borderWidth
    border.color: Theme.strongBorder
    ColumnLayout {
        id: column
        x: Theme.rem * 0.75
        y: Theme.rem * 0.5
        width: Math.min(Theme.messageCardWidth - Theme.rem * 1.5, implicitWidth)
        spacing: Theme.rem * 0.25
        RowLayout {
            spacing: Theme.rem * 0.5
            Icon { name: "trash"; size: Theme.iconSizeS; color: Theme.mutedText }
            Text {
                text: "Message deleted"
                color: Theme.mutedText
                font.pixelSize: Theme.rem * 0.875
                font.family: Theme.fontFamily
            }
        }
        Text {
            visible: card.reason.length > 0
            Layout.maximumWidth: Theme.messageCardWidth - Theme.rem * 1.5
            text: "Reason: " + card.reason
            wrapMode: Text.Wrap
            color: Theme.mutedText
            font.pixelSize: Theme.rem * 0.875
            font.family: Theme.fontFamily
        }
    }
}
