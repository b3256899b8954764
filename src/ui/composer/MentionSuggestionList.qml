pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tovren

// The composer's member completion above its field: a header with the keys, one row per member
// (name, user id), the highlighted one darker; below them the search still running, or its failure
// with Retry, or that nobody matches. Rows are chosen on the press without taking the focus.
Rectangle {
    id: list
    property MentionSuggestionsView suggestions: null
    signal chosen(int index)
    signal retried()
    readonly property var rows: suggestions ? suggestions.items : []
    readonly property color muted: Theme.mutedText
    objectName: "mention-autocomplete"
    visible: suggestions !== null && suggestions.open
    height: Math.min(column.implicitHeight + Theme.rem, Theme.suggestionListMaxHeight)
    radius: Theme.rem * 0.5
    color: Theme.panelBackground
    z: 6

    // A press inside the popup stays with it.
    MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

    Flickable {
        id: scroller
        anchors.fill: parent
        anchors.margins: Theme.rem * 0.5
        contentHeight: column.implicitHeight
        clip: true
        ScrollBar.vertical: ScrollBar {}
        Column {
            id: column
            width: scroller.width
            spacing: Theme.rem * 0.25
            Text {
                objectName: "mention-autocomplete-header"
                width: parent.width
                elide: Text.ElideRight
                text: list.suggestions ? list.suggestions.header : ""
                color: list.muted
                font.pixelSize: Theme.rem * 0.75
                font.family: Theme.fontFamily
            }
            Repeater {
                model: list.rows
                delegate: AbstractButton {
                    id: row
                    required property mentionItem modelData
                    required property int index
                    readonly property bool highlighted: list.suggestions !== null && index === list.suggestions.selected
                    readonly property string userId: modelData.userId
                    readonly property string name: modelData.name
                    objectName: "mention-result-" + index
                    width: column.width
                    height: rowText.implicitHeight + Theme.rem
                    focusPolicy: Qt.NoFocus
                    hoverEnabled: true
                    Accessible.role: Accessible.ListItem
                    Accessible.name: modelData.name + " " + modelData.userId
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                    background: Rectangle {
                        radius: Theme.rem * 0.375
                        color: row.highlighted ? Theme.highlightBackground : Theme.panelBackground
                    }
                    contentItem: contentRow
                    Item {
                        id: contentRow
                        Column {
                            id: rowText
                            x: Theme.rem * 0.5
                            width: parent.width - Theme.rem
                            anchors.verticalCenter: parent.verticalCenter
                            Text {
                                width: parent.width
                                elide: Text.ElideRight
                                text: row.modelData.name
                                textFormat: Text.PlainText
                                color: Theme.text
                                font.pixelSize: Theme.rem * 0.875
                                font.family: Theme.fontFamily
                            }
                            Text {
                                width: parent.width
                                elide: Text.ElideRight
                                text: row.modelData.userId
                                textFormat: Text.PlainText
                                color: list.muted
                                font.pixelSize: Theme.rem * 0.75
                                font.family: Theme.fontFamily
                            }
                        }
                    }
                    onPressed: list.chosen(index)
                }
            }
            Text {
                objectName: "mention-searching"
                visible: list.suggestions !== null && list.suggestions.searching
                text: list.suggestions ? list.suggestions.searchingText : ""
                color: list.muted
                font.pixelSize: Theme.rem * 0.75
                font.family: Theme.fontFamily
            }
            Row {
                visible: list.suggestions !== null && list.suggestions.errorText.length > 0
                spacing: Theme.rem * 0.5
                Text {
                    objectName: "mention-search-error"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, column.width - retry.width - Theme.rem * 0.5)
                    elide: Text.ElideRight
                    text: list.suggestions ? list.suggestions.errorText : ""
                    textFormat: Text.PlainText
                    color: Theme.failureText
                    font.pixelSize: Theme.rem * 0.75
                    font.family: Theme.fontFamily
                }
                Button {
                    id: retry
                    objectName: "retry-mention-search"
                    text: "Retry"
                    focusPolicy: Qt.NoFocus
                    Accessible.name: "Retry"
                    onClicked: list.retried()
                }
            }
            Text {
                objectName: "mention-no-match"
                visible: list.suggestions !== null && list.suggestions.noMatch
                text: list.suggestions ? list.suggestions.noMatchText : ""
                color: list.muted
                font.pixelSize: Theme.rem * 0.875
                font.family: Theme.fontFamily
            }
        }
    }
}
