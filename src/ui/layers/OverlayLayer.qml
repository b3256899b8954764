import QtQuick
import Tovren

// An overlay layer: a dialog named by its title that keeps Tab inside itself. Its last child is
// the end sentinel "<layer id>-focus-end", which never keeps the focus.
FocusScope {
    id: layer
    property string layerId: ""
    property string title: ""
    default property alias content: body.data
    objectName: layerId
    Accessible.role: Accessible.Dialog
    Accessible.name: title
    Item { id: body; anchors.fill: parent }
    Item {
        objectName: layer.layerId + "-focus-end"
        width: 0
        height: 0
    }
}
