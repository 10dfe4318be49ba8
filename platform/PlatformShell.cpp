#include "PlatformShell.h"

#include <utility>

#include <QDesktopServices>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>
#include <QUrl>

#include "PlatformProcess.h"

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
    // The desktop's opener (and the browser it starts) outlives us: started
    // here it takes none of our descriptors, which would keep the web
    // engine's helper processes alive after we end.
    if (!QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        return startDetached(QStringLiteral("xdg-open"), { url.toString(QUrl::FullyEncoded) });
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
