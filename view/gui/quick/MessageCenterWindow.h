#pragma once
#include "ZorQuickBaseWindow.h"

// Message centre, view type 29 (placeholder until its screen is built).
class MessageCenterWindow : public ZorQuickBaseWindow {
    Q_OBJECT
public:
    explicit MessageCenterWindow(OpenParams params);
};
