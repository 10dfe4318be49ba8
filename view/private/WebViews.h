#pragma once
// The windows and pages that show web pages (the notice, feedback and
// customer-service screens) are reached through factories. In the program
// they live in a module of their own, loaded once the first window is on
// screen or when one of them is first asked for: the web engine under them
// takes long to load and to set up its graphics context, and neither the
// sign-in window nor the main window needs it to appear. Test binaries link
// the same code directly, which provides the factories at start-up.
#include <QString>

#include "OpenParams.h"

class QWidget;
class ZorBaseWindow;

namespace WebViews {

struct Factories {
    ZorBaseWindow* (*announcementWindow)(const OpenParams& params) = nullptr;
    ZorBaseWindow* (*feedbackWindow)(const OpenParams& params) = nullptr;
    // The virtual-location dialog of a device window (its map is a web page).
    ZorBaseWindow* (*locationWindow)(const OpenParams& params) = nullptr;
    // The main window's customer-service page.
    QWidget* (*customerServicePage)() = nullptr;
};

// Called by the web views' code when it is loaded (or linked).
void provide(const Factories& factories);

// Loads the module beside the executable unless the factories are there
// already; tries once per process and logs the outcome. GUI thread only: the
// web engine sets up its graphics context as it loads. True when the
// factories are there.
bool load();
bool loaded();

// The module's file: "taldrix-webviews.so" in the executable's folder.
QString modulePath();

// The window of a web view type (announcement, feedback, virtual location),
// loading the module
// when needed; null for any other type or when the module cannot be loaded.
ZorBaseWindow* createWindow(int viewType, const OpenParams& params);
// The customer-service page, loading the module when needed; null when it
// cannot be loaded.
QWidget* createCustomerServicePage();

} // namespace WebViews
