#pragma once
#include "ZorBaseWindow.h"

// The sign-in window (view type 6; first window when no session is stored).
class LoginWindow : public ZorBaseWindow {
    Q_OBJECT
public:
    explicit LoginWindow(OpenParams params);
};
