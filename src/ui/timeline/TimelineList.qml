import QtQuick
import Tovren

// The list of the open conversation's messages, typed: its rows and the intro above them reach the
// timeline view, the colour they stand on and the list's emoji picker through `ListView.view`.
ListView {
    property TimelineView view: null
    property color ground
    property EmojiPickerView emojiPicker: null
}
