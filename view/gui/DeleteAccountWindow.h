#pragma once
#include "ZorBaseWindow.h"

// Account deletion, view type 30 (placeholder until its screen is built).
class DeleteAccountWindow : public ZorBaseWindow {
    Q_OBJECT
public:
    explicit DeleteAccountWindow(OpenParams params);
};
