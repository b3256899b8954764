import QtQuick
import QtQuick.Controls.Basic
import Tovren

// A reaction chip's bubble: the reaction at 40 pixels (its picture for a custom key), then who
// reacted with it, their names in bold. Its element id is "reaction-tooltip-" and the chip's id.
ToolTip {
    id: bubble
    // The chip's value (none until the chip hands it).
    property ReactionChipValue reaction: null
    property string idName: ""
    readonly property bool picture: reaction !== null && reaction.picture
    // The width of the reaction drawn large: its picture, or its key's text up to 120 pixels.
    readonly property real keyWidth: picture ? 40 : Math.min(Math.ceil(keyMetrics.advanceWidth), 120)
    margins: Theme.spacingM
    delay: 500
    padding: Theme.spacingS
    width: Theme.reactionTooltipWidth
    y: -height - Theme.spacingM
    x: (parent ? parent.width - width : 0) / 2
    // The key's own width, measured apart from the text item so its elided width feeds back nothing.
    TextMetrics {
        id: keyMetrics
        font.family: "Noto Color Emoji"
        font.pixelSize: Theme.fontSizeDisplayL
        text: bubble.reaction ? bubble.reaction.shownKey : ""
    }
    contentItem: Row {
        spacing: Theme.spacingM
        Text {
            objectName: bubble.idName.length > 0 ? "reaction-tooltip-key-" + bubble.idName : ""
            anchors.verticalCenter: parent.verticalCenter
            visible: !bubble.picture
            width: visible ? bubble.keyWidth : 0
            elide: Text.ElideRight
            text: bubble.reaction ? bubble.reaction.shownKey : ""
            font.family: "Noto Color Emoji"
            font.pixelSize: Theme.fontSizeDisplayL
            color: Theme.strongText
        }
        AvatarView {
            objectName: bubble.idName.length > 0 ? "reaction-tooltip-picture-" + bubble.idName : ""
            anchors.verticalCenter: parent.verticalCenter
            visible: bubble.picture
            width: visible ? Theme.avatarSizeL : 0
            height: Theme.avatarSizeL
            circular: false
            image: !bubble.reaction || bubble.reaction.image === undefined ? null : bubble.reaction.image
        }
        Text {
            objectName: bubble.idName.length > 0 ? "reaction-tooltip-text-" + bubble.idName : ""
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, bubble.availableWidth - Theme.spacingM - bubble.keyWidth)
            wrapMode: Text.Wrap
            textFormat: Text.StyledText
            text: bubble.reaction ? bubble.reaction.tooltipMarkup : ""
            color: Theme.strongText
            font.pixelSize: Theme.rem * 0.875
            font.family: Theme.fontFamily
        }
    }
    background: Rectangle {
        objectName: bubble.idName.length > 0 ? "reaction-tooltip-" + bubble.idName : ""
        radius: Theme.rem * 0.375
        color: Theme.tooltipBackground
        border.width: Theme.borderWidth
        border.color: Theme.tooltipBorder
    }
}
