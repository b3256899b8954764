import QtQuick
import QtQuick.Controls.Basic
import Tovren

// The thread browser's list, typed: its footer (loading, the error with Retry, the empty texts and
// "Load more threads") reaches the threads view and the browser's colours through `ListView.view`.
ListView {
    property ThreadsView view: null
    property color muted
    property color strong
    footer: Column {
        id: foot
        readonly property ThreadList list: ListView.view as ThreadList
        readonly property ThreadsView view: list ? list.view : null
        readonly property color muted: list ? list.muted : Theme.mutedText
        readonly property color strong: list ? list.strong : Theme.text
        width: foot.list ? foot.list.width : 0
        padding: Theme.rem
        spacing: Theme.spacingM
        Text {
            objectName: "thread-list-loading"
            visible: foot.view && foot.view.loading
            text: foot.view ? foot.view.loadingText : ""
            color: foot.muted
            font.pixelSize: Theme.fontSize
            font.family: Theme.fontFamily
        }
        Text {
            objectName: "thread-list-error"
            visible: foot.view && !foot.view.loading && foot.view.error.length > 0
            width: foot.width - 2 * Theme.rem
            wrapMode: Text.Wrap
            text: foot.view ? foot.view.error : ""
            color: Theme.dangerText
            font.pixelSize: Theme.fontSize
            font.family: Theme.fontFamily
        }
        Button {
            objectName: "retry-thread-list"
            visible: foot.view && !foot.view.loading && foot.view.error.length > 0
            text: "Retry"
            onClicked: foot.view.retryList()
        }
        Text {
            objectName: "thread-list-empty-title"
            visible: text.length > 0
            text: foot.view ? foot.view.emptyTitle : ""
            color: foot.strong
            font.pixelSize: Theme.fontSize
            font.weight: Font.DemiBold
            font.family: Theme.fontFamily
        }
        Text {
            objectName: "thread-list-empty-text"
            visible: text.length > 0
            text: foot.view ? foot.view.emptyText : ""
            color: foot.muted
            font.pixelSize: Theme.rem * 0.875
            font.family: Theme.fontFamily
        }
        Button {
            objectName: "more-threads"
            visible: foot.view && foot.view.hasMore
            enabled: foot.view && !foot.view.loading
            text: "Load more threads"
            onClicked: foot.view.loadMore()
        }
    }
}
