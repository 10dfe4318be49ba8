#pragma once
#include "ZorBaseWindow.h"

// The sign-in window (first window when no session is stored).
class LoginWindow : public ZorBaseWindow {
    Q_OBJECT
public:
    explicit LoginWindow(QWidget* parent = nullptr);
};
