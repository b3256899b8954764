import QtQuick
import Tovren

// The rounded panel frame inside an overlay.
Rectangle {
    anchors.fill: parent
    anchors.margins: Theme.spacingXl
    radius: Theme.rem * 0.5
    clip: true
    color: Theme.mainBackground
    border.width: Theme.borderWidth
    border.color: Theme.border
}
