#include "WebViews.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLibrary>

#include "Log.h"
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

bool& tried()
{
    static bool t = false;
    return t;
}

}

void provide(const Factories& f)
{
    factories() = f;
}

bool loaded()
{
    return factories().announcementWindow != nullptr;
}

QString modulePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/taldrix-webviews.so");
}

bool load()
{
    if (loaded())
        return true;
    if (tried())
        return false;
    tried() = true;
    QElapsedTimer timer;
    timer.start();
    // Never unloaded: its classes live as long as the process. Every symbol
    // is bound now, so a missing one shows here and not on first use.
    QLibrary module(modulePath());
    module.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!module.load()) {
        LOG_ERROR("web views unavailable: {}", module.errorString());
        return false;
    }
    if (!loaded()) {
        LOG_ERROR("web views module {} provided no views", modulePath());
        return false;
    }
    LOG_INFO("web views loaded in {} ms", timer.elapsed());
    return true;
}

ZorBaseWindow* createWindow(int viewType, const OpenParams& params)
{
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
