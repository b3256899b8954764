pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovren

// The thread pane beside the conversation: the header with the follow control and the close
// button, the follow notice, the thread's own timeline with its status row, and the reply field.
Rectangle {
    id: pane
    property ThreadsView view: null
    property TimelineView timeline: null
    property ComposerView composer: null  // the pane's reply composer
    // Emoji: the pane's list's picker, which its reply composer opens too, and the reply's ":name" list.
    property EmojiPickerView emojiPicker: null
    property EmojiSuggestionsView emojiSuggestions: null
    objectName: "thread-pane"
    color: Theme.mainBackground
    readonly property color muted: Theme.mutedText
    Rectangle { width: Theme.hairline; height: parent.height; color: Theme.border }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: Theme.spacingHairline
        spacing: 0
        SidePanelHeader {
            title: "Thread"
            iconName: "threads"
            AbstractButton {
                id: follow
                objectName: "thread-follow"
                implicitWidth: Theme.controlHeight
                implicitHeight: Theme.controlHeight
                hoverEnabled: true
                focusPolicy: Qt.StrongFocus
                opacity: pane.view && pane.view.followBusy ? 0.45 : 1
                Accessible.role: Accessible.Button
                Accessible.name: pane.view ? pane.view.followLabel : ""
                Accessible.description: pane.view ? pane.view.followTooltip : ""
                HoverHandler { cursorShape: pane.view && pane.view.followBusy ? Qt.ArrowCursor : Qt.PointingHandCursor }
                onClicked: if (pane.view) pane.view.toggleFollow()
                background: Rectangle {
                    radius: Theme.rem * 0.375
                    color: follow.hovered && !(pane.view && pane.view.followBusy) ? Theme.highlightBackground : "transparent"
                    border.width: follow.visualFocus ? Theme.focusRingWidth : 0
                    border.color: Theme.accent
                }
                contentItem: Item {
                    Icon {
                        anchors.centerIn: parent
                        size: Theme.iconSize
                        name: pane.view && pane.view.followed ? "bell" : "bell-off"
                        color: pane.view && pane.view.followed ? Theme.text : pane.muted
                    }
                }
                LazyTooltip { text: pane.view ? pane.view.followTooltip : ""; shown: follow.hovered }
            }
            PanelCloseButton {
                objectName: "close-thread"
                label: "Close thread"
                onClicked: if (pane.view) pane.view.closePane()
            }
        }
        Text {
            objectName: "thread-follow-notice"
            visible: text.length > 0
            Layout.fillWidth: true
            leftPadding: Theme.rem
            rightPadding: Theme.rem
            topPadding: Theme.rem * 0.5
            bottomPadding: Theme.rem * 0.5
            wrapMode: Text.Wrap
            text: pane.view ? pane.view.followNotice : ""
            color: pane.muted
            font.pixelSize: Theme.rem * 0.75
            font.family: Theme.fontFamily
        }
        BoundLoader {
            Layout.fillWidth: true
            Layout.fillHeight: true
            active: pane.timeline !== null
            sourceComponent: Timeline { view: pane.timeline; ground: pane.color; emojiPicker: pane.emojiPicker }
        }
        // The replies' status: loading, or the failure with its retry.
        RowLayout {
            objectName: "thread-replies-status"
            visible: pane.view && (pane.view.repliesLoading || pane.view.repliesError.length > 0)
            Layout.fillWidth: true
            Layout.leftMargin: Theme.rem
            Layout.rightMargin: Theme.rem
            spacing: Theme.spacingM
            Icon {
                visible: pane.view && pane.view.repliesLoading
                name: "loading"
                size: Theme.iconSizeS
                color: Theme.accent
                RotationAnimation on rotation { running: pane.view && pane.view.repliesLoading; from: 0; to: 360; duration: Theme.spinnerTurnDuration; loops: Animation.Infinite }
            }
            Text {
                objectName: "thread-replies-status-text"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: pane.view ? (pane.view.repliesLoading ? "Loading replies…" : pane.view.repliesError) : ""
                color: pane.view && pane.view.repliesLoading ? pane.muted : Theme.dangerText
                font.pixelSize: Theme.rem * 0.875
                font.family: Theme.fontFamily
            }
            Button {
                objectName: "retry-thread-replies"
                visible: pane.view && !pane.view.repliesLoading && pane.view.repliesError.length > 0
                text: "Retry"
                Accessible.name: "Retry"
                onClicked: pane.view.retryReplies()
            }
        }
        // The reply field: the room composer's own controls (attachments, emoji, mentions), writing
        // into the open thread. Enter sends, Shift+Enter breaks the line.
        Composer {
            Layout.fillWidth: true
            Layout.margins: Theme.spacingXl
            Layout.topMargin: Theme.spacingXs + typingHeight
            view: pane.composer
            suggestions: pane.emojiSuggestions
            picker: pane.emojiPicker
            namePrefix: "thread-"
            inputName: "thread-composer-input"
            sendName: "send-thread-reply"
            fieldLabel: "Reply in thread"
            sendLabel: "Send reply"
            pickerSuffix: "thread-composer"
            placeholder: pane.view ? pane.view.replyPlaceholder : ""
            sendsOnEnter: true
        }
    }
    // Files dragged over the pane go to the thread's draft.
    FileDropTarget {
        objectName: "thread-file-drop"
        anchors.fill: parent
        view: pane.composer
    }
}
