#include "PlatformShell.h"

#include <utility>

#include <QDesktopServices>
#include <QFileInfo>
#include <QString>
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

OpenResult openLocalPath(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return OpenResult::NotFound;
    return openUrl(QUrl::fromLocalFile(info.absoluteFilePath())) ? OpenResult::Opened : OpenResult::Refused;
}

const char* describe(OpenResult result)
{
    switch (result) {
    case OpenResult::Opened: return "opened";
    case OpenResult::NotFound: return "no such file";
    case OpenResult::Refused: return "refused by the desktop";
    }
    return "unknown";
}

}
