#pragma once
#include "ZorQuickBaseWindow.h"

class QLabel;
class QPushButton;

// Message centre, view type 29: a fixed-size window with a title strip over
// the QML page (qrc:/qml/MessageCenter/MessageCenterWindow.qml) that lists
// the account's messages and shows the selected one. The page creates its
// own view model (MessageCenterViewModel).
class MessageCenterWindow : public ZorQuickBaseWindow {
    Q_OBJECT
public:
    explicit MessageCenterWindow(OpenParams params);

    static constexpr int kWidth = 770;
    static constexpr int kHeight = 508;
    static constexpr int kTitleHeight = 32;

private:
    void setupUi();

    QLabel* m_titleLabel = nullptr;
    QPushButton* m_closeButton = nullptr;
};
