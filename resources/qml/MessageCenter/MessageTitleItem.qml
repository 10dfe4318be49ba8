import QtQuick 2.15
import QtQuick.Layouts 1.15
import "../style"

// One row of the message list: unread dot, title and age.
Item {
    id: item
    clip: true

    required property string msg_id
    required property string msg_title
    required property string msg_time
    required property bool msg_is_read

    signal listItemClick(string msg_id)

    RowLayout {
        anchors.fill: parent
        spacing: 6

        Item {
            Layout.preferredWidth: 20
        }
        // The dot's place stays when it hides, so titles stay aligned.
        Item {
            Layout.preferredWidth: 10
            Layout.preferredHeight: 10
            Layout.alignment: Qt.AlignVCenter

            Rectangle {
                objectName: "unreadDot"
                anchors.fill: parent
                radius: 5
                color: "#D43030"
                visible: !item.msg_is_read
            }
        }
        Text {
            objectName: "titleText"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: item.msg_title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: ZorStyle.fontFamily
            font.pixelSize: 14
            opacity: mouseArea.containsMouse ? 1.0 : 0.7
        }
        Text {
            objectName: "timeText"
            Layout.alignment: Qt.AlignVCenter
            text: item.msg_time
            textFormat: Text.PlainText
            font.family: ZorStyle.fontFamily
            font.pixelSize: 12
            color: "#A6A6A6"
        }
        Item {
            Layout.preferredWidth: 20
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: "#FFF4F5F9"
    }

    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: true
        onClicked: item.listItemClick(item.msg_id)
    }
}
