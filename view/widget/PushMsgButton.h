#pragma once
#include "UxDefaultButton.h"

class QLabel;

// The title bar's message button: an icon with a red dot at its top-right
// corner while there are unread messages.
class PushMsgButton : public UxDefaultButton {
    Q_OBJECT
public:
    explicit PushMsgButton(QWidget* parent = nullptr);

    void setRedDotVisible(bool visible);
    QLabel* redDot() const { return m_redDot; }

private:
    QLabel* m_redDot = nullptr;
};
