#pragma once
#include "ZorBaseWindow.h"

// Settings window, view type 8 (placeholder until its screen is built).
class SettingWindow : public ZorBaseWindow {
    Q_OBJECT
public:
    explicit SettingWindow(OpenParams params);
};
