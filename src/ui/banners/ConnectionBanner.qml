import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovren

// The one-line banner above the main area while the workspace is not live: title, detail and the
// buttons that lead out of the situation.
Rectangle {
    id: banner
    required property ConnectionBannerView view
    objectName: "connection-banner"
    visible: view.shown
    implicitHeight: visible ? row.implicitHeight + Theme.spacingXl : 0
    color: Theme.panelBackground

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: Theme.hairline
        color: Theme.border
    }

    // The buttons keep their labels whole; the title and the detail give way when the row is short.
    component BannerButton: LabelledButton {
        id: control
        objectName: "button-" + label
        Layout.minimumWidth: implicitWidth
        labelColour: Theme.accentText
        labelSize: 13
        background: Rectangle {
            radius: Theme.radiusS
            color: Theme.accent
            opacity: control.enabled ? 1 : 0.5
        }
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: Theme.spacingM
        spacing: Theme.spacingM

        Text {
            objectName: "connection-title"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            text: banner.view.title
            elide: Text.ElideRight
            color: Theme.text
            font.pixelSize: Theme.fontSizeM
            font.family: Theme.fontFamily
        }
        Text {
            id: detail
            objectName: "connection-detail"
            // Its whole width while the row has room for it, cut with "…" only when it has not.
            Layout.minimumWidth: 0
            Layout.maximumWidth: implicitWidth
            text: banner.view.detail
            elide: Text.ElideRight
            maximumLineCount: 1
            clip: true
            color: Theme.mutedText
            font.pixelSize: Theme.fontSizeS
            font.family: Theme.fontFamily
            HoverHandler { id: detailHover }
            ToolTip.visible: detailHover.hovered && text.length > 0
            ToolTip.text: text
        }
        BannerButton {
            label: "Retry connection"
            visible: banner.view.retryShown
            onClicked: banner.view.retryConnection()
        }
        BannerButton {
            label: "Sign in again"
            visible: banner.view.signInAgainShown
            onClicked: banner.view.signInAgain()
        }
        BannerButton {
            label: "Cancel / Accounts"
            onClicked: banner.view.openSavedAccounts()
        }
        BannerButton {
            label: "Forget account"
            onClicked: banner.view.forgetAccount()
        }
    }
}
