import QtQuick
import Tovren

// A settings page's title, in bold unless told otherwise.
Text {
    property bool bold: true
    color: Theme.text
    font.pixelSize: Theme.rem * 1.5
    font.weight: bold ? Font.Bold : Font.Normal
    font.family: Theme.fontFamily
}
