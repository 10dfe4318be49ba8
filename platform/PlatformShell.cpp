#include "PlatformShell.h"

#include <utility>

#include <QDesktopServices>
#include <QUrl>

namespace Platform {

namespace {
UrlOpener& opener()
{
    static UrlOpener current;
    return current;
}
}

void setUrlOpener(UrlOpener newOpener)
{
    opener() = std::move(newOpener);
}

bool openUrl(const QUrl& url)
{
    const UrlOpener& current = opener();
    if (current)
        return current(url);
    return QDesktopServices::openUrl(url);
}

}
