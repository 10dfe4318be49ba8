#pragma once
#include "ZorBaseWindow.h"

// Exclusive customer service dialog, view type 28 (placeholder until its screen is built).
class ObtainExclusiveCustomerServiceWindow : public ZorBaseWindow {
    Q_OBJECT
public:
    explicit ObtainExclusiveCustomerServiceWindow(OpenParams params);
};
