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
}
