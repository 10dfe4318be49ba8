// Hands the web views' factories to the view layer as soon as this code is
// loaded: at the module's load in the program, at start-up where it is linked.
#include "AnnouncementWindow.h"
#include "CustomerServiceView.h"
#include "FeedbackWindow.h"
#include "LocationDialog.h"
#include "WebViews.h"

namespace {

[[maybe_unused]] const bool g_provided = [] {
    WebViews::Factories f;
    f.announcementWindow = [](const OpenParams& params) -> ZorBaseWindow* { return new AnnouncementWindow(params); };
    f.feedbackWindow = [](const OpenParams& params) -> ZorBaseWindow* {
        return new Feedback::FeedbackWindow(params);
    };
    f.locationWindow = [](const OpenParams& params) -> ZorBaseWindow* { return new LocationDialog(params); };
    f.customerServicePage = []() -> QWidget* { return new CustomerServiceView(nullptr); };
    WebViews::provide(f);
    return true;
}();

}
