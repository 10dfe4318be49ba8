#pragma once
#include "ZorBaseWindow.h"

// Contact customer service dialog, view type 27 (placeholder until its screen is built).
class NavigateToCustomerServiceWindow : public ZorBaseWindow {
    Q_OBJECT
public:
    explicit NavigateToCustomerServiceWindow(OpenParams params);
};
