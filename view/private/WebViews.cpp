/*
 * Keeps one set of web-view factories and one module record for the whole process. The creation
 * functions load the module on demand, then call a factory that the module's code stored through
 * provide. The module counts as loaded once the announcement factory is set.
 */
#include "WebViews.h"

#include "ViewModule.h"
#include "ViewTypes.h"

namespace WebViews {

namespace {

// Function-local: the web views' code may provide its factories from a static
// initialiser of another translation unit.
Factories& factories()
{
    static Factories f;
    return f;
}

ViewModule& module()
{
    // Only the announcement factory is tested, so that one pointer decides whether load() has
    // anything left to do.
    static ViewModule m("taldrix-webviews.so", "web views", [] { return factories().announcementWindow != nullptr; });
    return m;
}

}

void provide(const Factories& f)
{
    factories() = f;
}

bool loaded()
{
    return module().loaded();
}

QString modulePath()
{
    return module().path();
}

bool load()
{
    return module().load();
}

ZorBaseWindow* createWindow(int viewType, const OpenParams& params)
{
    // Other types return null before any load is attempted, so asking for them never brings in the
    // web engine.
    if (viewType != ViewType::Announcement && viewType != ViewType::Feedback && viewType != ViewType::Location)
        return nullptr;
    if (!load())
        return nullptr;
    const Factories& f = factories();
    if (viewType == ViewType::Location)
        return f.locationWindow ? f.locationWindow(params) : nullptr;
    return viewType == ViewType::Announcement ? f.announcementWindow(params) : f.feedbackWindow(params);
}

QWidget* createCustomerServicePage()
{
    if (!load())
        return nullptr;
    return factories().customerServicePage();
}

} // namespace WebViews
