import QtQuick
import QtQuick.Controls
import Tovren

// The composer field of the open conversation, bound to the root's composer input.
Rectangle {
    id: composer
    required property QtObject input
    property string roomTitle: ""
    // The timeline view: whether the composer's buttons work yet, and their tooltips.
    property QtObject timeline: null
    radius: 8
    color: Theme.inputBackground
    implicitHeight: Math.max(44, field.implicitHeight + 20)

    IconButton {
        id: attach
        objectName: "add-attachment"
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        iconName: "plus"
        enabled: composer.timeline ? composer.timeline.attachEnabled : false
        label: "Attach a file"
        unavailable: composer.timeline ? composer.timeline.attachTooltip : ""
    }
    TextArea {
        id: field
        objectName: "composer-input"
        anchors.left: attach.right
        anchors.right: emoji.left
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 4
        wrapMode: TextEdit.Wrap
        placeholderText: "Message #" + composer.roomTitle
        placeholderTextColor: Theme.mutedText
        color: Theme.text
        font.pixelSize: Theme.fontSize
        font.family: Theme.fontFamily
        background: null
        text: composer.input ? composer.input.text : ""
        onTextChanged: if (composer.input && composer.input.text !== text) composer.input.edited(text)
        Accessible.name: "Message"
    }
    IconButton {
        id: emoji
        objectName: "open-composer-emoji-picker"
        anchors.right: send.left
        anchors.verticalCenter: parent.verticalCenter
        iconName: "composer-emoji"
        enabled: composer.timeline ? composer.timeline.emojiEnabled : false
        label: "Choose emoji"
        unavailable: composer.timeline ? composer.timeline.emojiTooltip : ""
    }
    IconButton {
        id: send
        objectName: "send-message"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        iconName: "send"
        enabled: composer.timeline ? composer.timeline.sendEnabled : false
        label: "Send message"
        unavailable: composer.timeline ? composer.timeline.sendTooltip : ""
    }
}
