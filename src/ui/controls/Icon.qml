import QtQuick
import Tovren

// One of the program's line icons, drawn in a colour of the theme.
Image {
    id: icon
    property string name: ""
    property color color: Theme.text
    property int size: Theme.iconSize
    width: size
    height: size
    sourceSize.width: size
    sourceSize.height: size
    source: name.length > 0 ? "image://tovren/icons/" + name + ".svg?color=" + encodeURIComponent(color.toString()) : ""
    fillMode: Image.PreserveAspectFit
    smooth: true
}
