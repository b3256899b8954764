import QtQuick
import Tovren

// Body text of the settings pages; `secondary` for introductions and captions, `size` in rem.
Text {
    property bool secondary: false
    property real size: 0.875
    wrapMode: Text.Wrap
    color: secondary ? Theme.mutedText : Theme.text
    font.pixelSize: Theme.rem * size
    font.family: Theme.fontFamily
    // Read out by a screen reader as a text of the page (a text made before the reader started is no
    // node of the tree otherwise).
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
