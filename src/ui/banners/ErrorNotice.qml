import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovren

// An error notification in the window's top right corner: the root's pending notice, kept until
// the user closes it.
Rectangle {
    id: notice
    required property ErrorNoticeView view
    objectName: "error-notice"
    visible: view.text.length > 0
    width: 360
    implicitHeight: row.implicitHeight + 24
    radius: 6
    color: Theme.noticeBackground
    border.width: 1
    border.color: Theme.danger
    Accessible.role: Accessible.AlertMessage
    Accessible.name: view.text

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        Text {
            objectName: "error-notice-text"
            Layout.fillWidth: true
            text: notice.view.text
            wrapMode: Text.Wrap
            color: Theme.text
            font.pixelSize: 13
            font.family: Theme.fontFamily
        }
        Button {
            objectName: "dismiss-error-notice"
            text: "×"
            flat: true
            Accessible.name: "Close notification"
            onClicked: notice.view.dismiss()
        }
    }
}
