#include "ViewModule.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLibrary>

#include "Log.h"

ViewModule::ViewModule(const char* fileName, const char* what, bool (*provided)())
    : m_fileName(fileName)
    , m_what(what)
    , m_provided(provided)
{
}

QString ViewModule::path() const
{
    if (!m_path.isEmpty())
        return m_path;
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(m_fileName);
}

void ViewModule::setPath(const QString& path)
{
    m_path = path;
    m_tried = false;
}

bool ViewModule::load()
{
    if (loaded())
        return true;
    if (m_tried)
        return false;
    m_tried = true;
    QElapsedTimer timer;
    timer.start();
    // Never unloaded: its classes live as long as the process. Every symbol
    // is bound now, so a missing one shows here and not on first use.
    QLibrary module(path());
    module.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!module.load()) {
        LOG_ERROR("{} unavailable: {}", m_what, module.errorString());
        return false;
    }
    if (!loaded()) {
        LOG_ERROR("{} module {} provided no views", m_what, path());
        return false;
    }
    LOG_INFO("{} loaded in {} ms", m_what, timer.elapsed());
    return true;
}
