import QtQuick
import Tovren

// The rounded panel frame inside an overlay.
Rectangle {
    anchors.fill: parent
    anchors.margins: 16
    radius: Theme.rem * 0.5
    clip: true
    color: Theme.highContrast ? "#000000" : "#1c1d20"
    border.width: 1
    border.color: Theme.highContrast ? "#9a9a9a" : "#25262a"
}
