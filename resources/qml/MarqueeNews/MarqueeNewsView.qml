import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "../style"
import zor.view.viewmodels 1.0

// The news banner: one line that scrolls from right to left when it does not
// fit, and a close button.
Item {
    id: root

    MarqueeNewsViewModel {
        id: viewModel
        objectName: "viewModel"
    }

    Component.onCompleted: viewModel.onAttached(zorview.zorInitParams())

    Rectangle {
        id: frame
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        radius: 4
        color: "#148756FF"
        border.color: "#268756FF"
        border.width: 1
        clip: true

        Item {
            id: area
            objectName: "scrollArea"
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            clip: true

            property int position: 0

            // A line that fits stands still at the left; a longer one scrolls.
            function reset() {
                scrollTimer.running = label.width > area.width
                position = 0
                label.x = 0
            }

            onWidthChanged: reset()

            Text {
                id: label
                objectName: "newsText"
                anchors.verticalCenter: parent.verticalCenter
                font.family: ZorStyle.fontFamily
                font.pixelSize: 12
                color: "#FF6F4ACA"
                text: viewModel.msgContent
                textFormat: Text.PlainText
                onTextChanged: area.reset()
            }

            Timer {
                id: scrollTimer
                objectName: "scrollTimer"
                interval: 30
                repeat: true
                onTriggered: {
                    area.position -= 1
                    label.x = area.position
                    // Gone past the left edge: the next tick brings it back
                    // in from the right.
                    if (area.position < -label.width)
                        area.position = area.width
                }
            }
        }

        Item {
            objectName: "closeButton"
            width: 12
            height: 12
            anchors.top: parent.top
            anchors.right: parent.right

            Image {
                anchors.fill: parent
                source: closeArea.containsMouse ? "qrc:///img/btn_news_close_hover.png"
                                                : "qrc:///img/btn_news_close_normal.png"
            }
            MouseArea {
                id: closeArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: viewModel.hideMarquee()
            }
        }
    }
}
