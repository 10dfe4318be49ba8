import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtWebChannel 1.15
import QtWebEngine 1.10
import "../style"
import zor.view.viewmodels 1.0

// The message centre: the list of messages on the left, the selected
// message's HTML on the right.
Item {
    id: root

    MessageCenterViewModel {
        id: viewModel
        objectName: "viewModel"
    }

    Component.onCompleted: viewModel.onAttached(zorview.zorInitParams())

    RowLayout {
        id: layout
        anchors.fill: parent
        spacing: 0

        property string content: viewModel.msgContent
        property bool showLoading: viewModel.isShowLoading

        // A message body is the server's HTML: it is shown in the client's
        // font, and its document lets nothing run and nothing load but the
        // client's own style sheet and images inside the message itself.
        onContentChanged: webView.loadHtml(outsideHtml.messageDocument(content), "")
        onShowLoadingChanged: zorview.displayLoading(showLoading)

        Item {
            Layout.preferredWidth: 230
            Layout.fillHeight: true

            ListView {
                id: listView
                objectName: "messageList"
                anchors.fill: parent
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: viewModel.dataModel
                delegate: MessageTitleItem {
                    width: listView.width
                    height: 40
                    onListItemClick: function(msg_id) { viewModel.loadMsg(msg_id) }
                }
                ScrollBar.vertical: ScrollBar {}
            }

            Rectangle {
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.right: parent.right
                width: 1
                color: "#FFCCCCCC"
            }
        }

        WebEngineView {
            id: webView
            objectName: "messageView"
            Layout.fillWidth: true
            Layout.fillHeight: true
            // The default profile's bridge script needs a channel to talk to.
            webChannel: WebChannel {}
            settings.javascriptEnabled: false
            settings.localContentCanAccessFileUrls: false
            settings.localContentCanAccessRemoteUrls: false
            settings.errorPageEnabled: false

            onContextMenuRequested: function(request) {
                request.accepted = true
                contextMenu.popup()
            }
            onNavigationRequested: function(request) {
                if (request.navigationType === WebEngineNavigationRequest.LinkClickedNavigation) {
                    request.action = WebEngineNavigationRequest.IgnoreRequest
                    viewModel.openUrl(request.url)
                } else if (request.url.toString().indexOf("data:") !== 0) {
                    // Only the message itself is shown here: a refresh or a
                    // form of the message goes nowhere.
                    request.action = WebEngineNavigationRequest.IgnoreRequest
                }
            }
            onNewViewRequested: function(request) {
                viewModel.openUrl(request.requestedUrl)
            }
            onLoadingChanged: function(loadRequest) {
                if (loadRequest.status === WebEngineView.LoadSucceededStatus) {
                    // Outside the page's own world, where script is off.
                    runJavaScript("(function() {"
                                  + " var link = document.createElement('link');"
                                  + " link.rel = 'stylesheet';"
                                  + " link.href = 'qrc:/css/webviewstyle.css';"
                                  + " document.head.appendChild(link);"
                                  + "})();", WebEngineScript.ApplicationWorld)
                }
            }
        }
    }

    Menu {
        id: contextMenu
        objectName: "contextMenu"
        MenuItem {
            text: qsTr("Copy")
            font.pixelSize: 12
            onTriggered: webView.triggerWebAction(WebEngineView.Copy)
        }
    }
}
