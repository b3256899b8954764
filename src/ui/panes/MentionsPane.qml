pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovren

// The mentions inbox of the conversation column: "Mentions" with Refresh, the explanation, the
// notice line, then the mentions, newest first, and "Load older mentions" while there are more.
Rectangle {
    id: pane
    required property MentionsView view
    color: Theme.mainBackground
    readonly property color primaryText: Theme.text
    readonly property color mutedText: Theme.mutedText
    readonly property color lineColour: Theme.border

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: headerRow.implicitHeight + Theme.rem * 2
            color: "transparent"
            RowLayout {
                id: headerRow
                anchors.fill: parent
                anchors.leftMargin: Theme.rem * 1.25
                anchors.rightMargin: Theme.rem * 1.25
                spacing: Theme.rem * 0.75
                Text {
                    Layout.fillWidth: true
                    text: pane.view.title
                    color: pane.primaryText
                    font.pixelSize: Theme.rem * 1.25
                    font.family: Theme.fontFamily
                }
                Button {
                    objectName: "refresh-mentions"
                    text: pane.view.refreshLabel
                    Accessible.name: pane.view.refreshLabel
                    enabled: !pane.view.loading
                    onClicked: pane.view.refresh()
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: Theme.hairline
                color: pane.lineColour
            }
        }
        Text {
            Layout.fillWidth: true
            leftPadding: Theme.rem * 1.25
            rightPadding: Theme.rem * 1.25
            topPadding: Theme.rem * 0.5
            bottomPadding: Theme.rem * 0.5
            text: pane.view.description
            wrapMode: Text.Wrap
            color: pane.mutedText
            font.pixelSize: Theme.rem * 0.875
            font.family: Theme.fontFamily
        }
        Text {
            objectName: "mentions-notice"
            visible: pane.view.notice.length > 0
            Layout.fillWidth: true
            leftPadding: Theme.rem * 1.25
            rightPadding: Theme.rem * 1.25
            topPadding: Theme.rem * 0.5
            bottomPadding: Theme.rem * 0.5
            text: pane.view.notice
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.failureText
            font.pixelSize: Theme.rem * 0.875
            font.family: Theme.fontFamily
        }
        ScrollView {
            objectName: "mentions-scroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 0
            contentWidth: availableWidth
            ColumnLayout {
                width: parent.width - Theme.rem * 2.5
                x: Theme.rem * 1.25
                spacing: 0
                Text {
                    objectName: "mentions-empty"
                    visible: pane.view.rows.length === 0
                    Layout.fillWidth: true
                    topPadding: Theme.rem * 1.5
                    bottomPadding: Theme.rem * 1.5
                    text: pane.view.emptyText
                    color: pane.mutedText
                    font.pixelSize: Theme.rem * 0.875
                    font.family: Theme.fontFamily
                }
                // The rows are made anew whenever the mentions change: they sit in a positioner, not in the
                // layout, which could otherwise lay out a row already let go while it resizes.
                Column {
                    visible: mentionRows.count > 0
                    Layout.fillWidth: true
                    Repeater {
                        id: mentionRows
                        model: pane.view.rows
                        delegate: AbstractButton {
                            id: row
                            required property mentionRowItem modelData
                            objectName: modelData.elementId
                            width: parent ? parent.width : 0
                            implicitHeight: lines.implicitHeight + Theme.spacingXl
                            hoverEnabled: true
                            Accessible.role: Accessible.Button
                            Accessible.name: modelData.accessibleName
                            // What pressing it does.
                            Accessible.description: pane.view.rowLabel
                            onClicked: pane.view.openMention(modelData.roomId, modelData.eventId)
                            background: Rectangle {
                                color: row.hovered ? Theme.rowHover : "transparent"
                                border.width: row.visualFocus ? Theme.focusRingWidth : 0
                                border.color: pane.primaryText
                                Rectangle {
                                    anchors.bottom: parent.bottom
                                    width: parent.width
                                    height: Theme.hairline
                                    color: pane.lineColour
                                }
                            }
                            contentItem: lines
                            ColumnLayout {
                                id: lines
                                spacing: Theme.spacingXxs
                                Text {
                                    Layout.fillWidth: true
                                    Layout.topMargin: Theme.spacingM
                                    text: row.modelData.roomLabel
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: pane.mutedText
                                    font.pixelSize: Theme.rem * 0.875
                                    font.family: Theme.fontFamily
                                }
                                RowLayout {
                                    Layout.fillWidth: true
                                    spacing: Theme.spacingM
                                    Text {
                                        text: row.modelData.sender
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        Layout.maximumWidth: lines.width * 0.6
                                        color: pane.primaryText
                                        font.weight: Font.DemiBold
                                        font.pixelSize: Theme.rem
                                        font.family: Theme.fontFamily
                                    }
                                    Text {
                                        Layout.fillWidth: true
                                        text: row.modelData.timeText
                                        textFormat: Text.PlainText
                                        color: pane.mutedText
                                        font.pixelSize: Theme.rem * 0.875
                                        font.family: Theme.fontFamily
                                    }
                                }
                                Text {
                                    objectName: row.modelData.elementId + "-body"
                                    Layout.fillWidth: true
                                    Layout.bottomMargin: Theme.spacingM
                                    text: row.modelData.body
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    color: pane.primaryText
                                    font.pixelSize: Theme.rem
                                    font.family: Theme.fontFamily
                                }
                            }
                        }
                    }
                }
                Button {
                    objectName: "more-mentions"
                    visible: pane.view.showMore
                    Layout.topMargin: Theme.spacingM
                    text: pane.view.moreLabel
                    Accessible.name: pane.view.moreLabel
                    enabled: !pane.view.loading
                    onClicked: pane.view.loadOlder()
                }
            }
        }
    }
}
