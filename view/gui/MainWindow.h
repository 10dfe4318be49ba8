#pragma once
#include "ZorBaseWindow.h"

// The main window (first window when a stored session signs in).
class MainWindow : public ZorBaseWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};
