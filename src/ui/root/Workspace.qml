pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tovren

// The three columns: the space rail, the channel sidebar with the user widget, the conversation,
// and the member panel; under them the status line.
Item {
    id: workspace
    required property RootView root
    objectName: "tovren-root"
    property string keyContext: "Tovren"
    focus: true
    // The layer that owns the keyboard (empty: none), as the root decided it.
    readonly property string topmostLayer: root.layers.topmostLayer
    readonly property bool threadPaneShown: root.threads.paneOpen && root.layers.mainView === MainView.Conversation
    // The open thread's pane takes 45 % of the row (300 to 640 px), less where the conversation
    // beside it would be left narrower than its narrowest; where even the narrowest pane would leave
    // it less, the thread takes the whole of the conversation's place (a squeezed conversation cuts
    // its header's and notices' controls).
    readonly property real conversationRoom: width - Theme.railWidth - Theme.sidebarWidth
                                            - (root.memberList.visible ? Theme.memberListWidth : 0)
                                            - (root.messageSearch.open && !searchFullView
                                               ? Math.min(root.messageSearch.panelWidth, root.messageSearch.shownWidth(width)) : 0)
    property real threadPaneWidth: Theme.threadPaneMinWidth
    property bool threadPaneAlone: false
    // The message search panel beside the conversation in a wide window, or in its place.
    readonly property bool searchWide: width >= 1100
    readonly property bool searchSideMode: (!root.messageSearch.fullView && searchWide) || root.messageSearch.resultOpened
    readonly property bool searchFullView: root.messageSearch.open && !searchSideMode
    // The call area fills the room's column: a voice channel, or the user's call here with its chat
    // hidden. There is no timeline, composer or file drop target then.
    readonly property bool conversationFilled: root.callBar.fillsBody
    // Both decided after the resize's layout pass: a change made during that pass would not lay the
    // row out again.
    function decideThreadPaneAlone() {
        threadPaneWidth = Math.max(Theme.threadPaneMinWidth,
                                   Math.min(Theme.threadPaneMaxWidth, width * 0.45, conversationRoom - Theme.conversationMinWidth))
        threadPaneAlone = threadPaneShown && conversationRoom - Theme.threadPaneMinWidth < Theme.conversationMinWidth
    }
    onConversationRoomChanged: decideLater.start()
    onThreadPaneShownChanged: decideLater.start()
    Component.onCompleted: decideThreadPaneAlone()
    Timer { id: decideLater; interval: 0; onTriggered: workspace.decideThreadPaneAlone() }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The connection banner pushes the workspace down instead of covering it.
        ConnectionBanner {
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            view: workspace.root.connectionBanner
        }
        // The row in an item of its own rather than laid out by the column: a row inside another
        // layout leaves its laying out to that layout, which does it only when the row's own size
        // changes, so a pane narrowed after a resize (its width decided a turn later) kept its
        // width of before while the conversation beside it took the rest.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            RowLayout {
                id: frameRow
                anchors.fill: parent
                spacing: 0

                ServerRail {
                    z: 1  // its floating label reaches over the sidebar
                    Layout.fillHeight: true
                    Layout.preferredWidth: Theme.railWidth
                    view: workspace.root.serverRail
                }
                ColumnLayout {
                    // The discover page brings a sidebar of its own.
                    visible: workspace.root.layers.mainView !== MainView.Directory
                    Layout.fillHeight: true
                    Layout.fillWidth: false
                    // Wide enough that the user widget's frame (8 px in, 404 px wide) ends inside it.
                    Layout.preferredWidth: Theme.sidebarWidth
                    Layout.maximumWidth: Theme.sidebarWidth
                    spacing: 0
                    ChannelSidebar {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        view: workspace.root.channelSidebar
                    }
                }
                Rectangle {
                    visible: !workspace.threadPaneAlone && !workspace.searchFullView
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    color: Theme.mainBackground

                    ColumnLayout {
                        id: conversation
                        anchors.fill: parent
                        spacing: 0
                        visible: workspace.root.layers.mainView === MainView.Conversation
                                 && !workspace.root.joinPreview.shown && workspace.root.roomHeader.roomSelected

                        RoomHeader {
                            id: roomHeader
                            Layout.fillWidth: true
                            Layout.preferredHeight: Theme.controlHeightXxl
                            view: workspace.root.roomHeader
                        }
                        // A narrow window shows a search hit's conversation in the panel's place:
                        // this takes the user back to the hits.
                        Item {
                            visible: !workspace.searchWide && workspace.root.messageSearch.open
                                     && workspace.root.messageSearch.resultOpened
                            Layout.fillWidth: true
                            Layout.preferredHeight: visible ? backToResults.implicitHeight + 2 * Theme.spacingXs : 0
                            TextButton {
                                id: backToResults
                                objectName: "search-result-list"
                                x: Theme.spacingL
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Back to results"
                                onClicked: workspace.root.roomHeader.backToSearchResults()
                            }
                        }
                        // The call area: the stage over the call bar. A voice channel's, or the call hiding
                        // its chat, fills the rest of the column; a conversation's own call takes 58 % of
                        // it (less when the column is short) over the timeline. A direct chat offering to
                        // join the other person's call shows the bar alone, at its own height.
                        Rectangle {
                            id: callArea
                            objectName: "call-area"
                            visible: workspace.root.callBar.shown
                            Layout.fillWidth: true
                            Layout.fillHeight: workspace.conversationFilled
                            Layout.minimumHeight: 0
                            Layout.preferredHeight: workspace.conversationFilled
                                                    ? -1
                                                    : !workspace.root.callBar.stageShown
                                                    ? callContent.implicitHeight + 1
                                                    : Math.max(0, 0.58 * (conversation.height - roomHeader.height - composer.height
                                                                          - composer.Layout.topMargin - composer.Layout.bottomMargin))
                            color: Theme.callAreaBackground
                            PaneLoader {
                                id: callContent
                                shown: workspace.root.callBar.shown
                                anchors.fill: parent
                                anchors.bottomMargin: workspace.conversationFilled ? 0 : Theme.spacingHairline
                                file: "../call/CallArea.qml"
                                properties: ({ bar: workspace.root.callBar, stage: workspace.root.callStage })
                            }
                            Rectangle {
                                objectName: "call-area-border"
                                visible: !workspace.conversationFilled
                                anchors.bottom: parent.bottom
                                width: parent.width
                                height: Theme.hairline
                                color: Theme.border
                            }
                        }
                        Timeline {
                            visible: !workspace.conversationFilled
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            view: workspace.root.timeline
                            emojiPicker: workspace.root.emojiPicker
                        }
                        Composer {
                            id: composer
                            visible: !workspace.conversationFilled
                            Layout.fillWidth: true
                            Layout.margins: Theme.spacingXl
                            Layout.topMargin: Theme.spacingXs + typingHeight
                            view: workspace.root.composer
                            suggestions: workspace.root.emojiSuggestions
                            picker: workspace.root.emojiPicker
                        }
                    }
                    // Attachments: files dragged over the conversation go to its composer's draft.
                    FileDropTarget {
                        anchors.fill: parent
                        visible: workspace.root.layers.mainView === MainView.Conversation && !workspace.root.joinPreview.shown
                                 && workspace.root.roomHeader.roomSelected && !workspace.conversationFilled
                        view: workspace.root.composer
                    }
                    // A space's room the user has not joined is previewed in the conversation's place.
                    PaneLoader {
                        anchors.fill: parent
                        shown: workspace.root.layers.mainView === MainView.Conversation && workspace.root.joinPreview.shown
                        file: "../preview/JoinPreview.qml"
                        properties: ({ view: workspace.root.joinPreview })
                    }
                    // The invitations pane, the mentions inbox and the discover page take the conversation's place.
                    PaneLoader {
                        anchors.fill: parent
                        shown: workspace.root.layers.mainView === MainView.Invitations
                        file: "../invites/InvitationsPane.qml"
                        properties: ({ view: workspace.root.invitations })
                    }
                    PaneLoader {
                        anchors.fill: parent
                        shown: workspace.root.layers.mainView === MainView.Mentions
                        file: "../panes/MentionsPane.qml"
                        properties: ({ view: workspace.root.mentions })
                    }
                    PaneLoader {
                        anchors.fill: parent
                        shown: workspace.root.layers.mainView === MainView.Directory
                        file: "../directory/Discover.qml"
                        properties: ({ view: workspace.root.discover })
                    }
                    // The thread browser: a popover under the header's threads button.
                    LayerLoader {
                        open: workspace.root.threads.browserOpen && workspace.root.layers.mainView === MainView.Conversation
                        z: 10
                        width: Math.max(0, Math.min(Theme.threadBrowserMaxWidth, workspace.width - Theme.spacingXl))
                        height: Math.max(0, Math.min(Theme.threadBrowserMaxHeight, workspace.height - Theme.threadBrowserVerticalRoom))
                        x: parent.width - width - Theme.spacingM
                        y: Theme.controlHeightMl + Theme.spacingM
                        file: "../threads/ThreadBrowser.qml"
                        properties: ({ view: workspace.root.threads })
                    }
                    // Without a selected room the column says why: signed out, loading, the sync's
                    // state, or an empty scope.
                    Text {
                        objectName: "conversation-empty"
                        visible: workspace.root.layers.mainView === MainView.Conversation
                                 ? !workspace.root.joinPreview.shown && !workspace.root.roomHeader.roomSelected
                                 : workspace.root.layers.mainView !== MainView.Invitations
                                   && workspace.root.layers.mainView !== MainView.Mentions
                                   && workspace.root.layers.mainView !== MainView.Directory
                        anchors.centerIn: parent
                        width: Math.min(implicitWidth, parent.width - 2 * Theme.spacingXl)
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        text: workspace.root.roomHeader.roomSelected ? "Pick a conversation to get started"
                                                                     : workspace.root.roomHeader.emptyText
                        color: Theme.mutedText
                        font.pixelSize: Theme.fontSize
                        font.family: Theme.fontFamily
                    }
                }
                PaneLoader {
                    id: searchPanel
                    shown: workspace.root.messageSearch.open
                    Layout.fillHeight: true
                    Layout.fillWidth: workspace.searchFullView
                    Layout.preferredWidth: workspace.searchFullView ? 0 : Math.min(workspace.root.messageSearch.panelWidth, workspace.root.messageSearch.shownWidth(workspace.width))
                    file: "../search/SearchPanel.qml"
                    properties: ({ view: workspace.root.messageSearch, wide: workspace.searchWide, sideMode: !workspace.searchFullView })
                    Binding { target: searchPanel.item; when: searchPanel.item !== null; property: "wide"; value: workspace.searchWide }
                    Binding { target: searchPanel.item; when: searchPanel.item !== null; property: "sideMode"; value: !workspace.searchFullView }
                }
                // The open thread beside the conversation.
                PaneLoader {
                    shown: workspace.threadPaneShown
                    Layout.fillHeight: true
                    Layout.fillWidth: workspace.threadPaneAlone
                    Layout.preferredWidth: workspace.threadPaneAlone ? 0 : workspace.threadPaneWidth
                    file: "../threads/ThreadPane.qml"
                    properties: ({ view: workspace.root.threads, timeline: workspace.root.threadTimeline,
                                   composer: workspace.root.threadComposer, emojiPicker: workspace.root.threadEmojiPicker,
                                   emojiSuggestions: workspace.root.threadEmojiSuggestions })
                }
                PaneLoader {
                    shown: workspace.root.memberList.visible
                    Layout.fillHeight: true
                    Layout.fillWidth: false
                    Layout.preferredWidth: Theme.memberListWidth
                    Layout.maximumWidth: Theme.memberListWidth
                    file: "../members/MemberList.qml"
                    properties: ({ view: workspace.root.memberList })
                }
            }
        }
        // The window's one status line: failures and progress of signed-in operations and of the
        // sign-in screen alike.
        Text {
            objectName: "status-line"
            visible: workspace.root.layers.statusText.length > 0
            Layout.fillWidth: true
            Layout.leftMargin: Theme.spacingXl
            Layout.topMargin: Theme.spacingXs
            Layout.bottomMargin: Theme.spacingS
            text: workspace.root.layers.statusText
            elide: Text.ElideRight
            // A node of its own: a text made before the screen reader started is none otherwise.
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            color: Theme.mutedText
            font.pixelSize: Theme.fontSizeS
            font.family: Theme.fontFamily
        }
    }

    // The own user's widget over the foot of the rail and the sidebar, 8 px from the row's
    // bottom-left corner; the sidebar keeps room for it after its last row.
    UserWidget {
        id: userWidget
        x: frameRow.x + Theme.spacingM
        y: frameRow.y + frameRow.height - height - Theme.spacingM
        width: implicitWidth
        height: implicitHeight
        view: workspace.root.userWidget
    }
    // The widget's quick audio menu, just above it.
    PaneLoader {
        x: Theme.audioMenuLeft
        y: userWidget.y - height - Theme.spacingXl
        z: 1
        shown: workspace.root.userWidget.audioMenu >= 0
        file: "../user_widget/UserAudioMenu.qml"
        properties: ({ widget: workspace.root.userWidget, voice: workspace.root.voiceSettings })
    }

    // The share picker before a screen share, over the whole window.
    LayerLoader {
        anchors.fill: parent
        z: 20
        open: workspace.root.userWidget.sharePickerOpen
        file: "../user_widget/SharePicker.qml"
        properties: ({ view: workspace.root.userWidget })
    }
    // The incoming call's card, over everything else while another member's call rings here.
    LayerLoader {
        anchors.fill: parent
        z: 30
        open: workspace.root.incomingCall.shown
        file: "../call/IncomingCallLayer.qml"
        properties: ({ view: workspace.root.incomingCall })
    }

    // The channel notification popup, above the main area; made when it first opens.
    LayerLoader {
        readonly property bool popupOpen: workspace.root.notificationPopup.open
        onPopupOpenChanged: if (popupOpen) open = true
        Component.onCompleted: if (popupOpen) open = true
        width: Math.min(Theme.notificationsPopupWidth, workspace.width * 0.95)
        height: Theme.notificationsPopupHeight
        x: workspace.width - Theme.spacingXl - width
        y: Theme.notificationsPopupTop
        file: "../notifications/NotificationPopup.qml"
        properties: ({ view: workspace.root.notificationPopup })
    }

    // The overlay layers, painted above the workspace.
    LayerLoader {
        anchors.fill: parent
        open: workspace.root.layers.roomDetailsOpen
        file: "../dialogs/RoomDetailsDialog.qml"
        properties: ({ view: workspace.root.layers })
    }
    // Message actions: the delete confirmation.
    LayerLoader {
        anchors.fill: parent
        open: workspace.root.deleteMessage.deleteMessageOpen
        file: "../dialogs/delete/DeleteMessageDialog.qml"
        properties: ({ view: workspace.root.deleteMessage })
    }
    LayerLoader {
        anchors.fill: parent
        open: workspace.root.joinDialog.open
        file: "../join/JoinAddressDialog.qml"
        properties: ({ view: workspace.root.joinDialog })
    }
    // The space dialog: the add-space menu, and the card of its other modes.
    LayerLoader {
        anchors.fill: parent
        open: workspace.root.spaceDialog.menuOpen
        file: "../dialogs/space/AddSpaceMenu.qml"
        properties: ({ view: workspace.root.spaceDialog })
    }
    LayerLoader {
        anchors.fill: parent
        open: workspace.root.spaceDialog.dialogOpen
        file: "../dialogs/space/SpaceDialog.qml"
        properties: ({ view: workspace.root.spaceDialog })
    }
    // The room settings overlay.
    LayerLoader {
        anchors.fill: parent
        open: workspace.root.roomSettings.open
        file: "../dialogs/room_settings/RoomSettings.qml"
        properties: ({ view: workspace.root.roomSettings })
    }
    // The video viewer: the open video enlarged.
    LayerLoader {
        anchors.fill: parent
        open: workspace.root.videoViewer.videoViewerOpen
        file: "../video_player/VideoViewerLayer.qml"
        properties: ({ view: workspace.root.videoViewer })
    }
    // The user-profile popup, beside the person clicked.
    LayerLoader {
        anchors.fill: parent
        open: workspace.root.profilePopup.open
        file: "../profile_popup/ProfilePopup.qml"
        properties: ({ view: workspace.root.profilePopup })
    }
    // The quick switcher ("Jump to…"), opened with Ctrl+K.
    LayerLoader {
        anchors.fill: parent
        open: workspace.root.quickSwitch.open
        file: "../quick_switch/QuickSwitchDialog.qml"
        properties: ({ view: workspace.root.quickSwitch })
    }
    // The image viewer.
    LayerLoader {
        anchors.fill: parent
        open: workspace.root.imageViewer.open
        file: "../media/ImageViewer.qml"
        properties: ({ view: workspace.root.imageViewer })
    }
}
