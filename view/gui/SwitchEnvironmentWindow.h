#pragma once
#include "ZorBaseWindow.h"

// Server environment switch, view type 22 (placeholder until its screen is built).
class SwitchEnvironmentWindow : public ZorBaseWindow {
    Q_OBJECT
public:
    explicit SwitchEnvironmentWindow(OpenParams params);
};
