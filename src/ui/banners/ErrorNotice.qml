import QtQuick
import QtQuick.Layouts
import Tovren

// An error notification in the window's top right corner: a failed call join's notice (a title and
// one action) or the root's pending notice, kept until the user closes it.
Rectangle {
    id: notice
    required property ErrorNoticeView view
    objectName: "error-notice"
    visible: view.text.length > 0 || view.title.length > 0
    width: Theme.errorNoticeWidth
    implicitHeight: row.implicitHeight + Theme.spacingXxl
    radius: Theme.radiusM
    color: Theme.noticeBackground
    border.width: Theme.borderWidth
    border.color: Theme.danger
    Accessible.role: Accessible.AlertMessage
    Accessible.name: view.title.length > 0 ? view.title + ": " + view.text : view.text

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: Theme.spacingL
        spacing: Theme.spacingM

        ColumnLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingS

            Text {
                objectName: "error-notice-title"
                Layout.fillWidth: true
                visible: text.length > 0
                text: notice.view.title
                wrapMode: Text.Wrap
                color: Theme.text
                font.pixelSize: Theme.fontSizeSPlus
                font.bold: true
                font.family: Theme.fontFamily
            }
            Text {
                objectName: "error-notice-text"
                Layout.fillWidth: true
                text: notice.view.text
                wrapMode: Text.Wrap
                color: Theme.text
                font.pixelSize: Theme.fontSizeSPlus
                font.family: Theme.fontFamily
            }
            TextButton {
                // Named by its action, so that each notice's action is found by its own name.
                objectName: notice.view.actionId.length > 0 ? notice.view.actionId : "error-notice-action"
                visible: notice.view.actionId.length > 0
                text: notice.view.actionLabel
                Accessible.name: notice.view.actionLabel
                onClicked: notice.view.act()
            }
        }
        TextButton {
            // In the theme's colours: the style's own flat button drew its mark dark on the dark notice.
            objectName: "dismiss-error-notice"
            Layout.alignment: Qt.AlignTop
            text: "×"
            look: Theme.Link
            Accessible.name: "Close notification"
            onClicked: notice.view.dismiss()
        }
    }
}
