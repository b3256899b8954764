pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQml.Models
import Tovren

// A choice button: it shows the current choice and opens a menu of the entries (menuEntryItem),
// the checked one marked. Mouse or keyboard (Space or Enter opens, arrows move, Enter chooses,
// Escape closes) alike; `chosen(index)` asks the owner to apply the entry.
AbstractButton {
    id: picker
    // A choice is handed on once the menu's triggering has run to its end.
    property int pendingChoice: -1
    function chooseLater(choice) { pendingChoice = choice; choiceLater.start() }
    Timer { id: choiceLater; interval: 0; onTriggered: picker.chosen(picker.pendingChoice) }
    property string label: ""           // the current choice, shown on the button
    property string accessibleLabel: "" // what the picker chooses
    property var entries: []
    signal chosen(int index)
    readonly property alias menuOpen: menu.opened

    implicitHeight: Theme.controlHeightS
    implicitWidth: row.implicitWidth + leftPadding + rightPadding
    leftPadding: Theme.spacingM
    rightPadding: Theme.spacingS
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    Accessible.role: Accessible.ComboBox
    Accessible.name: accessibleLabel
    Accessible.description: label
    property bool menuMade: false
    function openMenu() {
        menuMade = true
        menu.open()
    }
    onClicked: openMenu()
    Keys.onReturnPressed: openMenu()
    Keys.onEnterPressed: openMenu()

    background: Rectangle {
        radius: Theme.rem * 0.375
        color: picker.hovered || menu.opened ? Theme.highlightBackground : Theme.inputBackground
        border.width: picker.visualFocus ? Theme.focusRingWidth : 0
        border.color: Theme.accent
    }
    contentItem: contentRow
    Item {
        id: contentRow
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.spacingXs
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: picker.label
                textFormat: Text.PlainText
                color: Theme.text
                font.pixelSize: Theme.rem * 0.8125
                font.family: Theme.fontFamily
            }
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: menu.opened ? "chevron-up" : "chevron-down"
                size: Theme.iconSizeXs
                color: Theme.mutedText
            }
        }
    }

    Menu {
        id: menu
        objectName: picker.objectName + "-menu"
        y: picker.height + Theme.spacingXs
        // The entries' items are made when the menu first opens and kept: a picker on screen
        // seldom opens, and each item is a whole control.
        Instantiator {
            active: picker.menuMade
            model: picker.entries
            delegate: MenuItem {
                required property menuEntryItem modelData
                required property int index
                objectName: picker.objectName + "-option-" + index
                text: modelData.label
                checkable: true
                checked: modelData.checked
                Accessible.name: modelData.label
                // The mark follows the owner's choice, not the click. The menu closes first: the
                // owner's new entries replace this item, which must not go while it is triggered.
                onTriggered: {
                    checked = Qt.binding(() => modelData.checked)
                    const choice = index
                    menu.close()
                    picker.chooseLater(choice)
                }
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }
}
