pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovren

// The thread browser: the room's threads, newest activity first, in "Recently active" and "Older
// threads"; a filter over the loaded threads, the list's state line and "Load more threads".
OverlayLayer {
    id: browser
    property ThreadsView view: null
    layerId: "thread-browser-popover"
    title: "Threads"
    readonly property bool wide: browser.Window.window ? browser.Window.window.width >= 520 : true
    readonly property color muted: Theme.mutedText
    readonly property color strong: Theme.text

    SidePanelFrame {
        anchors.fill: parent
        SidePanelHeader {
            title: "Threads"
            iconName: "threads"
            BoundLoader { active: browser.wide; visible: active; sourceComponent: filterField }
            PanelCloseButton {
                objectName: "close-thread-browser"
                label: "Close threads"
                onClicked: if (browser.view) browser.view.closeBrowser()
            }
        }
        BoundLoader {
            active: !browser.wide
            visible: active
            Layout.fillWidth: true
            Layout.margins: Theme.rem * 0.5
            sourceComponent: filterField
        }
        ThreadList {
            id: list
            objectName: "thread-browser-list"
            view: browser.view
            muted: browser.muted
            strong: browser.strong
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: browser.view ? browser.view.rows : []
            delegate: Column {
                id: entry
                required property threadRowItem modelData
                width: ListView.view.width
                Text {
                    visible: entry.modelData.groupHeader.length > 0
                    x: Theme.rem
                    topPadding: Theme.spacingMPlus
                    bottomPadding: Theme.spacingXs
                    text: entry.modelData.groupHeader
                    color: browser.muted
                    font.pixelSize: Theme.rem * 0.75
                    font.weight: Font.DemiBold
                    font.family: Theme.fontFamily
                }
                AbstractButton {
                    id: row
                    objectName: "thread-root-" + entry.modelData.eventId
                    x: Theme.rem * 0.5
                    width: entry.width - Theme.rem
                    implicitHeight: rowColumn.implicitHeight + topPadding + bottomPadding
                    leftPadding: Theme.spacingL
                    rightPadding: Theme.spacingL
                    topPadding: Theme.spacingM
                    bottomPadding: Theme.spacingM
                    hoverEnabled: true
                    focusPolicy: Qt.StrongFocus
                    Accessible.role: Accessible.Button
                    Accessible.name: "Open thread: " + entry.modelData.preview
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                    onClicked: if (browser.view) browser.view.openThread(entry.modelData.eventId)
                    background: Rectangle {
                        radius: Theme.radiusM
                        color: row.hovered ? Theme.tileHover : "transparent"
                        border.width: row.visualFocus ? Theme.focusRingWidth : Theme.borderWidth
                        border.color: row.visualFocus ? Theme.accent : Theme.separator
                    }
                    contentItem: rowColumn
                    Column {
                        id: rowColumn
                        width: row.availableWidth
                        spacing: Theme.spacingXs
                        Text {
                            objectName: "thread-row-preview"
                            width: parent.width
                            text: entry.modelData.preview
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: browser.strong
                            font.pixelSize: Theme.fontSize
                            font.family: Theme.fontFamily
                        }
                        Row {
                            spacing: Theme.spacingM
                            Avatar { name: entry.modelData.author; colourKey: entry.modelData.authorId; size: Theme.avatarSizeXs; anchors.verticalCenter: parent.verticalCenter }
                            Text {
                                objectName: "thread-row-started-by"
                                anchors.verticalCenter: parent.verticalCenter
                                text: entry.modelData.startedBy
                                textFormat: Text.PlainText
                                color: browser.muted
                                font.pixelSize: Theme.rem * 0.75
                                font.family: Theme.fontFamily
                            }
                            Text {
                                objectName: "thread-row-activity"
                                visible: browser.wide && text.length > 0
                                anchors.verticalCenter: parent.verticalCenter
                                text: entry.modelData.activity
                                color: browser.muted
                                font.pixelSize: Theme.rem * 0.75
                                font.family: Theme.fontFamily
                            }
                        }
                        Text {
                            visible: !browser.wide && text.length > 0
                            leftPadding: Theme.spacingXxlPlus
                            text: entry.modelData.activity
                            color: browser.muted
                            font.pixelSize: Theme.rem * 0.75
                            font.family: Theme.fontFamily
                        }
                    }
                }
                Item { width: Theme.hairline; height: Theme.spacingS }
            }
        }
    }

    Component {
        id: filterField
        TextField {
            objectName: "thread-filter-input"
            implicitWidth: Math.min(Theme.threadBrowserMenuWidth, browser.width * 0.6)
            color: browser.strong
            placeholderText: browser.view && browser.view.filterInput ? browser.view.filterInput.placeholder : ""
            placeholderTextColor: browser.muted
            font.pixelSize: Theme.rem * 0.875
            font.family: Theme.fontFamily
            Accessible.name: placeholderText
            text: browser.view && browser.view.filterInput ? browser.view.filterInput.text : ""
            onTextEdited: {
                const input = browser.view ? browser.view.filterInput : null
                if (input && input.text !== text) input.edited(text)
            }
            background: Rectangle {
                radius: Theme.radiusS
                color: Theme.sunkenBackground
                border.width: Theme.borderWidth
                border.color: Theme.separator
            }
        }
    }
}
