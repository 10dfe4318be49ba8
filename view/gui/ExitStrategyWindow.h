#pragma once
#include "ZorBaseWindow.h"

// Exit strategy question, view type 23 (placeholder until its screen is built).
class ExitStrategyWindow : public ZorBaseWindow {
    Q_OBJECT
public:
    explicit ExitStrategyWindow(OpenParams params);
};
