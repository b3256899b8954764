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

    // Emoji: the ":name" completion follows the field; its keys come before the field's own.
    readonly property QtObject suggestions: timeline ? timeline.emojiSuggestions : null
    function followEmoji() { if (suggestions) suggestions.follow(field.text, field.cursorPosition) }
    function acceptEmoji(index) {
        const caret = suggestions ? suggestions.accept(index) : -1
        if (caret >= 0) field.cursorPosition = Math.min(caret, field.length)
    }
    function emojiKey(event) {
        if (!suggestions || !suggestions.open || event.modifiers !== Qt.NoModifier) return
        if (event.key === Qt.Key_Up) suggestions.move(-1)
        else if (event.key === Qt.Key_Down) suggestions.move(1)
        else if (event.key === Qt.Key_Tab || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) acceptEmoji(suggestions.selected)
        else if (event.key === Qt.Key_Escape) suggestions.dismiss()
        else return
        event.accepted = true
    }
    Connections {
        target: field
        function onTextChanged() { composer.followEmoji() }
        function onCursorPositionChanged() { composer.followEmoji() }
    }
    EmojiSuggestionList {
        suggestions: composer.suggestions
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.top
        anchors.bottomMargin: 8
        onChosen: index => composer.acceptEmoji(index)
    }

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
        Keys.onPressed: event => composer.emojiKey(event)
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
        onClicked: if (composer.timeline) composer.timeline.toggleComposerPicker()
    }
    // Emoji: the composer's picker, above its emoji button.
    Loader {
        active: composer.timeline !== null && composer.timeline.emojiPicker.forComposer
        x: emoji.x + emoji.width
        y: -8
        z: 5
        sourceComponent: EmojiPicker { picker: composer.timeline.emojiPicker; suffix: "composer"; above: true }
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
