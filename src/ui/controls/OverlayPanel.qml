import QtQuick
import Tovren

// The rounded panel frame inside an overlay.
Rectangle {
    anchors.fill: parent
    anchors.margins: 16
    radius: Theme.rem * 0.5
    clip: true
    color: Theme.mainBackground
    border.width: 1
    border.color: Theme.border
}
