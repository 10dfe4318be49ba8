#pragma once
#include "ZorBaseWindow.h"

// Announcement window, view type 3 (placeholder until its screen is built).
class AnnouncementWindow : public ZorBaseWindow {
    Q_OBJECT
public:
    explicit AnnouncementWindow(OpenParams params);
};
