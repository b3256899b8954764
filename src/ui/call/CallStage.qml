pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovren

// The call stage: the call's status line over its tiles, a grid that wraps and scrolls. A tile's
// click shows it alone, as large as the stage allows, until "Show everyone" (or the tile again)
// brings the grid back. The main window and the pop-out viewer draw their stages with it.
Rectangle {
    id: stage
    required property CallStageView view
    readonly property real gap: Theme.rem * 0.75
    readonly property real padding: Theme.rem
    color: Theme.stageBackground
    // Placed in a column, the stage asks for its header and one row of the grid's tiles.
    implicitHeight: view.hasTiles || view.statusText.length > 0
                    ? header.Layout.topMargin + header.Layout.preferredHeight + 2 * padding + view.tileHeight : 0
    visible: implicitHeight > 0

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            id: header
            Layout.fillWidth: true
            Layout.topMargin: Theme.rem * 0.75
            Layout.leftMargin: Theme.rem
            Layout.rightMargin: Theme.rem
            // As high with the button as without it: the tiles keep their place when it shows.
            Layout.preferredHeight: returnToGrid.implicitHeight
            spacing: Theme.rem * 0.5
            Rectangle {
                objectName: "call-stage-status-dot"
                implicitWidth: Theme.spacingM
                implicitHeight: Theme.spacingM
                radius: Theme.radiusS
                color: stage.view.inCall ? Theme.stageLive : Theme.stageStatusText
            }
            Text {
                objectName: "call-stage-status"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                text: stage.view.statusText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.stageStatusText
                font.pixelSize: Theme.rem * 0.75
                font.family: Theme.fontFamily
            }
            LabelledButton {
                id: returnToGrid
                objectName: "call-return-grid"
                visible: stage.view.focusMode
                label: qsTr("Show everyone")
                labelSize: Theme.rem * 0.75
                labelColour: Theme.text
                topPadding: Theme.spacingXs
                bottomPadding: Theme.spacingXs
                leftPadding: Theme.rem * 0.5
                rightPadding: Theme.rem * 0.5
                focusPolicy: Qt.TabFocus
                onClicked: stage.view.showEveryone()
                HoverHandler { cursorShape: Qt.PointingHandCursor }
                background: Rectangle {
                    radius: Theme.rem * 0.375
                    color: returnToGrid.down ? Theme.buttonPressed : (returnToGrid.hovered ? Theme.buttonHover : Theme.buttonBackground)
                    border.width: returnToGrid.visualFocus ? Theme.focusRingWidth : (Theme.highContrast ? Theme.borderWidth : 0)
                    border.color: returnToGrid.visualFocus ? Theme.accent : Theme.border
                }
            }
        }

        // The tiles: in the grid each row centred and the rows centred in the area, scrolling when
        // they do not fit; in focus mode the one tile fills the area.
        Flickable {
            id: area
            objectName: "call-stage-tiles"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 0
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            interactive: !stage.view.focusMode && contentHeight > height
            contentWidth: width
            contentHeight: stage.view.focusMode ? height : Math.max(height, blockHeight + 2 * stage.padding)
            ScrollBar.vertical: ScrollBar { policy: area.interactive ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
            // The tile shown alone stands at the top of the area, wherever the grid was scrolled to.
            Connections {
                target: stage.view
                function onRendered() { if (stage.view.focusMode) area.contentY = 0 }
            }

            // The grid's geometry: a tile is never wider than the area.
            readonly property real innerWidth: Math.max(0, width - 2 * stage.padding)
            readonly property real innerHeight: Math.max(0, height - 2 * stage.padding)
            readonly property real cellWidth: Math.min(stage.view.tileWidth, innerWidth)
            readonly property int count: tileRepeater.count
            readonly property int columns: Math.max(1, Math.floor((innerWidth + stage.gap) / (cellWidth + stage.gap)))
            readonly property int rows: Math.ceil(count / columns)
            readonly property real blockHeight: rows > 0 ? rows * stage.view.tileHeight + (rows - 1) * stage.gap : 0
            readonly property real blockTop: stage.padding + Math.max(0, (innerHeight - blockHeight) / 2)

            Repeater {
                id: tileRepeater
                model: stage.view.tiles
                delegate: RowButton {
                    id: tile
                    required property int index
                    required property string elementId
                    required property string badgeText
                    required property string accessibleName
                    required property string initial
                    required property string avatarName
                    required property var avatar
                    required property bool hasVideo
                    required property var video
                    required property bool fills
                    required property bool alone
                    required property bool speaking
                    required property bool connected
                    required property bool muted
                    readonly property int row: Math.floor(index / area.columns)
                    readonly property int inRow: row === area.rows - 1 ? area.count - row * area.columns : area.columns
                    readonly property real rowWidth: inRow * area.cellWidth + (inRow - 1) * stage.gap
                    readonly property real avatarSize: stage.view.avatarSize
                    objectName: elementId
                    x: alone ? stage.padding
                             : stage.padding + (area.innerWidth - rowWidth) / 2 + (index % area.columns) * (area.cellWidth + stage.gap)
                    y: alone ? stage.padding : area.blockTop + row * (stage.view.tileHeight + stage.gap)
                    width: alone ? area.innerWidth : area.cellWidth
                    height: alone ? area.innerHeight : stage.view.tileHeight
                    // A participant still waiting is dimmed and cannot be focused.
                    enabled: connected
                    opacity: connected ? 1 : 0.4
                    activeFocusOnTab: connected
                    Accessible.role: Accessible.Button
                    Accessible.name: accessibleName
                    function accessiblePressAction() { if (tile.connected) stage.view.toggleFocus(tile.elementId) }  // Press, offered once
                    onClicked: stage.view.toggleFocus(tile.elementId)
                    HoverHandler {
                        enabled: tile.connected
                        cursorShape: Qt.PointingHandCursor
                    }

                    Rectangle {
                        anchors.fill: parent
                        radius: Theme.rem * 0.5
                        color: Theme.stageTileFill
                        border.width: Theme.borderWidthThick
                        border.color: tile.visualFocus ? Theme.strongText
                                      : tile.hasVideo && tile.speaking ? Theme.stageLive : Theme.stageTileEdge
                    }
                    // The newest camera or screen frame: a camera fills its grid tile, a screen and
                    // the tile shown alone keep the whole frame.
                    CallFrameView {
                        objectName: tile.elementId + "-video"
                        visible: tile.hasVideo
                        anchors.fill: parent
                        anchors.margins: Theme.spacingXxs
                        radius: Math.max(0, Theme.rem * 0.5 - Theme.radiusXs)
                        picture: tile.video
                        fills: tile.fills
                    }
                    // The avatar in its ring, which lights up while the participant speaks.
                    Rectangle {
                        objectName: tile.elementId + "-ring"
                        visible: !tile.hasVideo
                        anchors.centerIn: parent
                        width: tile.avatarSize + Theme.spacingM
                        height: width
                        radius: width / 2
                        color: Theme.stageTileFill
                        border.width: Theme.borderWidthThick
                        border.color: tile.speaking ? Theme.stageLive : Theme.stageTileEdge
                        AvatarView {
                            id: picture
                            anchors.centerIn: parent
                            width: tile.avatarSize
                            height: tile.avatarSize
                            visible: hasImage
                            circular: true
                            background: Theme.stageAvatarGround
                            image: tile.avatar
                        }
                        GeneratedAvatar {
                            anchors.centerIn: parent
                            width: tile.avatarSize
                            height: tile.avatarSize
                            visible: !picture.hasImage
                            circular: true
                            name: tile.avatarName
                            text: tile.initial
                        }
                    }
                    // The name badge: the muted microphone, then the name cut short with an ellipsis.
                    Rectangle {
                        id: badge
                        objectName: tile.elementId + "-badge"
                        readonly property real maximumWidth: tile.alone ? tile.width : stage.view.tileWidth - 16
                        x: Theme.spacingM
                        y: tile.height - height - Theme.spacingM
                        width: Math.max(0, Math.min(maximumWidth, badgeRow.implicitWidth + Theme.rem))
                        height: badgeRow.implicitHeight + Theme.spacingS
                        radius: Theme.rem * 0.375
                        color: Theme.stageBadge
                        clip: true
                        RowLayout {
                            id: badgeRow
                            x: Theme.rem * 0.5
                            y: Theme.spacingTiny
                            width: Math.max(0, badge.width - Theme.rem)
                            spacing: Theme.rem * 0.25
                            Icon {
                                objectName: tile.elementId + "-muted"
                                visible: tile.muted
                                name: "microphone-muted"
                                size: Theme.iconSizeXxs
                                color: Theme.stageMutedMark
                            }
                            Text {
                                objectName: tile.elementId + "-name"
                                Layout.fillWidth: true
                                Layout.minimumWidth: 0
                                text: tile.badgeText
                                elide: Text.ElideRight
                                wrapMode: Text.NoWrap
                                maximumLineCount: 1
                                color: Theme.stageBadgeText
                                font.pixelSize: Theme.rem * 0.75
                                font.family: Theme.fontFamily
                            }
                        }
                    }
                }
            }
        }
    }
}
