import QtQuick
import QtQuick.Controls.Basic
import Tovren

// Under a row whose send failed: "Not sent", Retry (its tooltip the error) and Remove.
Row {
    id: bar
    property TimelineView view: null
    property string rowKey: ""
    property string error: ""
    spacing: Theme.rem * 0.25

    Text {
        objectName: "send-failed"
        anchors.verticalCenter: parent.verticalCenter
        text: "Not sent"
        color: Theme.errorText
        font.pixelSize: Theme.rem * 0.75
        font.family: Theme.fontFamily
    }
    SendButton {
        objectName: "retry-send"
        label: "Retry"
        tooltip: bar.error
        onClicked: if (bar.view) bar.view.retrySend(bar.rowKey)
    }
    SendButton {
        objectName: "remove-send"
        label: "Remove"
        onClicked: if (bar.view) bar.view.removeSend(bar.rowKey)
    }

    component SendButton: AbstractButton {
        id: button
        property string label: ""
        property string tooltip: ""
        hoverEnabled: true
        implicitWidth: buttonText.implicitWidth + Theme.spacingL
        implicitHeight: buttonText.implicitHeight + Theme.spacingXs
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.description: tooltip
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        background: Rectangle {
            radius: Theme.radiusXsPlus
            color: button.hovered ? Theme.cardBackground : "transparent"
            border.color: Theme.mutedText
            border.width: Theme.borderWidth
        }
        contentItem: buttonText
        Text {
            id: buttonText
            horizontalAlignment: Text.AlignHCenter
            text: button.label
            color: Theme.text
            font.pixelSize: Theme.rem * 0.75
            font.family: Theme.fontFamily
        }
        LazyTooltip { text: button.tooltip; shown: button.hovered }
    }
}
