pragma Singleton
import QtQuick 2.12

// Shared look of the QML pages; pages import it as "../style".
QtObject {
    property int titleAlignment: Text.AlignHCenter
    property int titleFontSize: 50
    property color titleColor: "green"
    property string fontFamily: "Microsoft Yahei"
}
