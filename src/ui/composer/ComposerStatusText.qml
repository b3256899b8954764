import QtQuick
import Tovren

// One line of the composer's status area; absent while it has no text.
Text {
    visible: text.length > 0
    width: parent ? parent.width : implicitWidth
    wrapMode: Text.Wrap
    textFormat: Text.PlainText  // drafts errors and corrected texts are shown as they are
    color: Theme.text
    font.pixelSize: Theme.rem * 0.875
    font.family: Theme.fontFamily
}
