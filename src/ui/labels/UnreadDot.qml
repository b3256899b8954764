import QtQuick
import Tovren

// A plain white circle that marks unread activity.
Rectangle {
    property real diameter: 6
    width: diameter
    height: diameter
    radius: diameter / 2
    color: "#ffffff"
}
