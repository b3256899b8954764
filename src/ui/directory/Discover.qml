pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovren

// The discover page beside the space rail: the sidebar of places to browse (Featured, the
// homeserver, the directory servers, the add-server form) and the main area with the featured
// header or the search bar, the filters and page size, the result cards and the paging row.
Item {
    id: page
    required property DiscoverView view
    readonly property color primaryText: Theme.text
    readonly property color mutedText: Theme.mutedText
    readonly property color lineColour: Theme.border
    readonly property color selectedRow: Theme.inputBackground
    readonly property discoverTexts texts: view.texts

    component NavRow: AbstractButton {
        id: row
        property discoverNavItem entry
        objectName: entry.elementId || ""
        Layout.fillWidth: true
        implicitHeight: Theme.controlHeightM
        hoverEnabled: true
        Accessible.role: Accessible.Button
        Accessible.name: entry.label || ""
        Accessible.selected: entry.selected === true
        onClicked: entry.featured ? page.view.selectFeatured() : page.view.selectServer(entry.key)
        background: Rectangle {
            radius: Theme.rem * 0.375
            color: row.hovered ? Theme.tileHover : (row.entry.selected ? page.selectedRow : "transparent")
            border.width: row.visualFocus ? Theme.focusRingWidth : 0
            border.color: Theme.accent
        }
        contentItem: RowLayout {
            spacing: Theme.rem * 0.75
            Icon {
                Layout.leftMargin: Theme.rem * 0.75
                name: row.entry.icon || ""
                size: Theme.iconSizeM
                color: row.hovered || row.entry.selected ? page.primaryText : page.mutedText
            }
            Text {
                Layout.fillWidth: true
                Layout.rightMargin: Theme.rem * 0.75
                text: row.entry.label || ""
                elide: Text.ElideRight
                maximumLineCount: 1
                color: row.hovered || row.entry.selected ? page.primaryText : page.mutedText
                font.pixelSize: Theme.rem * 0.875
                font.weight: row.entry.selected ? Font.DemiBold : Font.Normal
                font.family: Theme.fontFamily
            }
        }
    }

    component PageLimitItem: MenuItem {
        property int limit: 0
        objectName: "discover-page-limit-" + limit
        text: String(limit)
        checkable: true
        checked: limit === page.view.pageLimit
        onTriggered: {
            page.view.setPageLimit(limit)
            // A click toggles the mark; the chosen size decides it again.
            checked = Qt.binding(() => limit === page.view.pageLimit)
        }
    }

    // Always laid out, shown only while a request runs, so the heading never moves.
    component LoadingLine: Text {
        objectName: "discover-loading"
        text: page.texts.loading
        opacity: page.view.loading ? 1 : 0
        color: page.mutedText
        font.pixelSize: Theme.rem * 0.875
        font.family: Theme.fontFamily
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        // The sidebar.
        Rectangle {
            Layout.fillHeight: true
            Layout.preferredWidth: Theme.discoverSidebarWidth
            color: Theme.panelBackground
            ColumnLayout {
                anchors.fill: parent
                spacing: 0
                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: Theme.headerHeight
                    color: "transparent"
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        x: Theme.rem
                        text: page.texts.header
                        color: page.primaryText
                        font.weight: Font.DemiBold
                        font.pixelSize: Theme.fontSize
                        font.family: Theme.fontFamily
                    }
                    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: Theme.hairline; color: page.lineColour }
                }
                Flickable {
                    id: navList
                    objectName: "discover-servers"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    contentWidth: width
                    contentHeight: navColumn.implicitHeight + Theme.rem * 0.75 + page.view.footerReserve
                    ScrollBar.vertical: ScrollBar {}
                    ColumnLayout {
                        id: navColumn
                        x: Theme.rem * 0.5
                        y: Theme.rem * 0.75
                        width: navList.width - Theme.rem
                        spacing: Theme.rem * 0.25
                        NavRow { entry: page.view.featuredRow }
                        // The rows are made anew whenever the lists change: they sit in positioners, not in the
                        // layout, which could otherwise lay out a row already let go while it resizes.
                        Column {
                            visible: homeserverNavRows.count > 0
                            Layout.fillWidth: true
                            spacing: Theme.rem * 0.25
                            Repeater {
                                id: homeserverNavRows
                                model: page.view.homeserverRows
                                delegate: NavRow { required property discoverNavItem modelData; entry: modelData; width: parent ? parent.width : 0 }
                            }
                        }
                        Text {
                            Layout.fillWidth: true
                            Layout.topMargin: Theme.rem
                            Layout.bottomMargin: Theme.rem * 0.25
                            leftPadding: Theme.rem * 0.5
                            rightPadding: Theme.rem * 0.5
                            text: page.texts.servers
                            color: page.mutedText
                            font.pixelSize: Theme.rem * 0.75
                            font.weight: Font.DemiBold
                            font.family: Theme.fontFamily
                        }
                        Column {
                            visible: serverNavRows.count > 0
                            Layout.fillWidth: true
                            spacing: Theme.rem * 0.25
                            Repeater {
                                id: serverNavRows
                                model: page.view.serverRows
                                delegate: NavRow { required property discoverNavItem modelData; entry: modelData; width: parent ? parent.width : 0 }
                            }
                        }
                        TextButton {
                            objectName: "discover-add-server"
                            Layout.fillWidth: true
                            text: page.texts.addServer
                            Accessible.name: text
                            onClicked: page.view.toggleAddServer()
                        }
                        ColumnLayout {
                            visible: page.view.addServerOpen
                            Layout.fillWidth: true
                            spacing: Theme.rem * 0.5
                            Text {
                                text: page.texts.serverName
                                color: page.primaryText
                                font.pixelSize: Theme.rem * 0.875
                                font.family: Theme.fontFamily
                            }
                            FormTextField {
                                objectName: "discover-server"
                                Layout.fillWidth: true
                                input: page.view.serverInput
                                onAccepted: if (input) input.pressEnter(false)
                            }
                            Text {
                                objectName: "discover-server-error"
                                Layout.fillWidth: true
                                visible: page.view.addServerError.length > 0
                                text: page.view.addServerError
                                wrapMode: Text.Wrap
                                color: Theme.dangerText
                                font.pixelSize: Theme.rem * 0.875
                                font.family: Theme.fontFamily
                            }
                            TextButton {
                                objectName: "discover-browse-server"
                                Layout.fillWidth: true
                                text: page.texts.browseServer
                                Accessible.name: text
                                onClicked: page.view.browseServer()
                            }
                        }
                    }
                }
            }
        }

        // The main area.
        Rectangle {
            id: main
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: Theme.mainBackground
            ColumnLayout {
                anchors.fill: parent
                spacing: 0
                Rectangle {
                    visible: !page.view.featured
                    Layout.fillWidth: true
                    Layout.preferredHeight: Theme.headerHeight
                    color: "transparent"
                    Text {
                        objectName: "discover-server-title"
                        anchors.verticalCenter: parent.verticalCenter
                        x: Theme.rem * 1.5
                        width: parent.width - Theme.rem * 3
                        elide: Text.ElideRight
                        text: page.view.serverTitle
                        color: page.primaryText
                        font.pixelSize: Theme.rem * 1.125
                        font.weight: Font.DemiBold
                        font.family: Theme.fontFamily
                    }
                    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: Theme.hairline; color: page.lineColour }
                }
                Flickable {
                    id: scroller
                    objectName: "discover-page"
                    // A new request starts the page at its top.
                    property real shownGeneration: page.view.generation
                    onShownGenerationChanged: contentY = 0
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    contentWidth: width
                    contentHeight: content.implicitHeight + Theme.rem * 3
                    ScrollBar.vertical: ScrollBar {}
                    ColumnLayout {
                        id: content
                        x: Theme.rem * 1.5
                        y: Theme.rem * 1.5
                        width: scroller.width - Theme.rem * 3
                        spacing: Theme.rem * 1.25

                        // Featured page header.
                        ColumnLayout {
                            visible: page.view.featured
                            Layout.fillWidth: true
                            Layout.topMargin: Theme.rem * 2
                            Layout.bottomMargin: Theme.rem * 2
                            spacing: Theme.rem * 0.75
                            Icon {
                                Layout.alignment: Qt.AlignHCenter
                                name: "discover"
                                size: Theme.iconSizeXxxl
                                color: page.primaryText
                            }
                            Text {
                                Layout.fillWidth: true
                                horizontalAlignment: Text.AlignHCenter
                                text: page.texts.featuredTitle
                                color: page.primaryText
                                font.pixelSize: Theme.rem * 1.5
                                font.weight: Font.Bold
                                font.family: Theme.fontFamily
                            }
                            Text {
                                Layout.fillWidth: true
                                horizontalAlignment: Text.AlignHCenter
                                text: page.texts.featuredSubtitle
                                color: page.mutedText
                                font.pixelSize: Theme.rem * 0.875
                                font.family: Theme.fontFamily
                            }
                        }
                        RowLayout {
                            visible: page.view.featured
                            Layout.fillWidth: true
                            spacing: Theme.rem * 0.75
                            Text {
                                Layout.fillWidth: true
                                text: page.texts.featuredHeading
                                color: page.primaryText
                                font.pixelSize: Theme.rem * 1.125
                                font.weight: Font.DemiBold
                                font.family: Theme.fontFamily
                            }
                            LoadingLine {}
                        }

                        // Server page: search, heading, filters and page size.
                        ColumnLayout {
                            visible: !page.view.featured
                            Layout.fillWidth: true
                            spacing: Theme.rem * 0.5
                            Text {
                                text: page.texts.search
                                color: page.primaryText
                                font.pixelSize: Theme.rem * 0.875
                                font.family: Theme.fontFamily
                            }
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: Theme.rem * 0.5
                                FormTextField {
                                    objectName: "directory-search"
                                    Layout.fillWidth: true
                                    input: page.view.searchInput
                                    onAccepted: if (input) input.pressEnter(false)
                                }
                                TextButton {
                                    objectName: "discover-search"
                                    text: page.texts.search
                                    Accessible.name: text
                                    onClicked: page.view.search()
                                }
                                TextButton {
                                    objectName: "discover-clear"
                                    text: page.texts.clear
                                    Accessible.name: text
                                    onClicked: page.view.clearSearch()
                                }
                            }
                        }
                        ColumnLayout {
                            visible: !page.view.featured
                            Layout.fillWidth: true
                            spacing: Theme.rem * 0.75
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: Theme.rem * 0.75
                                Text {
                                    objectName: "discover-heading"
                                    Layout.fillWidth: true
                                    text: page.view.heading
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    color: page.primaryText
                                    font.pixelSize: Theme.rem * 1.125
                                    font.weight: Font.DemiBold
                                    font.family: Theme.fontFamily
                                }
                                LoadingLine {}
                            }
                            Flow {
                                Layout.fillWidth: true
                                spacing: Theme.rem * 0.5
                                Repeater {
                                    model: page.view.filters
                                    delegate: TextButton {
                                        required property discoverFilterItem modelData
                                        objectName: modelData.elementId
                                        text: modelData.label
                                        highlighted: modelData.selected
                                        Accessible.name: modelData.label
                                        Accessible.selected: modelData.selected
                                        onClicked: page.view.setFilter(modelData.value)
                                    }
                                }
                                Item {
                                    objectName: "discover-page-limit"
                                    width: limitButton.implicitWidth
                                    height: limitButton.implicitHeight
                                    TextButton {
                                        id: limitButton
                                        objectName: "discover-page-limit-choice"
                                        text: page.view.pageLimitText
                                        Accessible.name: text
                                        onClicked: limitMenu.open()
                                    }
                                    Menu {
                                        id: limitMenu
                                        y: limitButton.height
                                        PageLimitItem { limit: page.view.pageLimits[0] }
                                        PageLimitItem { limit: page.view.pageLimits[1] }
                                        PageLimitItem { limit: page.view.pageLimits[2] }
                                    }
                                }
                            }
                        }

                        // The failed request, with Retry.
                        Rectangle {
                            objectName: "discover-error"
                            visible: page.view.error.length > 0
                            Layout.fillWidth: true
                            implicitHeight: errorColumn.implicitHeight + Theme.rem * 1.5
                            radius: Theme.rem * 0.375
                            color: Theme.dangerBackground
                            ColumnLayout {
                                id: errorColumn
                                x: Theme.rem * 0.75
                                y: Theme.rem * 0.75
                                width: parent.width - Theme.rem * 1.5
                                spacing: Theme.rem * 0.75
                                Text {
                                    objectName: "discover-error-text"
                                    Layout.fillWidth: true
                                    text: page.view.error
                                    wrapMode: Text.Wrap
                                    color: Theme.dangerText
                                    font.pixelSize: Theme.rem * 0.875
                                    font.family: Theme.fontFamily
                                }
                                TextButton {
                                    objectName: "discover-retry"
                                    text: page.texts.retry
                                    Accessible.name: text
                                    onClicked: page.view.retry()
                                }
                            }
                        }
                        Text {
                            objectName: "discover-join-error"
                            visible: page.view.joinError.length > 0
                            Layout.fillWidth: true
                            text: page.view.joinError
                            wrapMode: Text.Wrap
                            color: Theme.dangerText
                            font.pixelSize: Theme.rem * 0.875
                            font.family: Theme.fontFamily
                        }
                        Text {
                            objectName: "discover-empty"
                            visible: page.view.showEmpty
                            Layout.fillWidth: true
                            topPadding: Theme.rem * 2
                            bottomPadding: Theme.rem * 2
                            text: page.texts.empty
                            wrapMode: Text.Wrap
                            color: page.mutedText
                            font.pixelSize: Theme.rem * 0.875
                            font.family: Theme.fontFamily
                        }

                        // The cards.
                        // A positioner, not a layout: the cards' widths are set here and their
                        // heights follow their text, so no size feeds back into the grid.
                        Grid {
                            id: grid
                            visible: !page.view.showEmpty
                            Layout.fillWidth: true
                            columns: page.view.columnCount(page.width + 70)
                            columnSpacing: Theme.rem
                            rowSpacing: Theme.rem
                            readonly property real cardWidth: Math.max(1, (content.width - (columns - 1) * columnSpacing) / columns)
                            Repeater {
                                model: page.view.cards
                                delegate: DirectoryCard {
                                    required property directoryCardItem modelData
                                    card: modelData
                                    width: grid.cardWidth
                                    height: implicitHeight
                                    primaryText: page.primaryText
                                    mutedText: page.mutedText
                                    spaceLabel: page.texts.space
                                    onActivated: id => page.view.activateCard(id)
                                }
                            }
                        }

                        RowLayout {
                            objectName: "discover-paging"
                            visible: page.view.showPaging
                            Layout.fillWidth: true
                            spacing: Theme.rem * 0.75
                            TextButton {
                                objectName: "discover-previous"
                                text: page.texts.previous
                                Accessible.name: text
                                enabled: page.view.previousEnabled
                                onClicked: page.view.previousPage()
                            }
                            Item { Layout.fillWidth: true }
                            TextButton {
                                objectName: "discover-next"
                                text: page.texts.next
                                Accessible.name: text
                                enabled: page.view.nextEnabled
                                onClicked: page.view.nextPage()
                            }
                        }
                    }
                }
            }
        }
    }
}
