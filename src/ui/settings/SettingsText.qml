import QtQuick
import Tovren

// Body text of the settings pages; `secondary` for introductions and captions, `size` in rem.
Text {
    property bool secondary: false
    property real size: 0.875
    wrapMode: Text.Wrap
    color: secondary ? (Theme.highContrast ? "#d5d5d5" : "#949ba4") : (Theme.highContrast ? "#ffffff" : "#dbdee1")
    font.pixelSize: Theme.rem * size
    font.family: Theme.fontFamily
}
