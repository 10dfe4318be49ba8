#pragma once
#include "ZorBaseWindow.h"

// The main window (view type 7; first window when a stored session signs in).
class MainWindow : public ZorBaseWindow {
    Q_OBJECT
public:
    explicit MainWindow(OpenParams params);
};
