import QtQuick 2.12
import zor.view.viewmodels 1.0
import "qrc:/qml/style"

// Follows the page contract of a QML window: the view model gets the open
// parameters from "zorview" once the page is complete.
Item {
    id: root
    width: 200
    height: 100
    property string params: ""
    property string family: ZorStyle.fontFamily
    property int titleSize: ZorStyle.titleFontSize

    ProbeViewModel {
        id: vm
    }

    function showLoading(show) { zorview.displayLoading(show) }
    function closeNow() { zorview.closeView() }

    Component.onCompleted: {
        root.params = zorview.zorInitParams()
        vm.onAttached(root.params)
    }
}
