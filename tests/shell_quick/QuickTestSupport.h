#pragma once
// Shared by the QML screen tests: Qt warnings collected while a page loads
// and runs, and a few lookups into a loaded page.
#include <QObject>
#include <QQuickItem>
#include <QQuickView>
#include <QStringList>
#include <QtGlobal>

#include "TestEnv.h"

namespace QuickTest {

// Collects every Qt message above info level while alive (QML load and
// binding errors arrive as warnings). The offscreen platform's notes on what
// it cannot do are not faults.
class WarningCollector {
public:
    WarningCollector()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&WarningCollector::handle);
    }
    ~WarningCollector()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    WarningCollector(const WarningCollector&) = delete;
    WarningCollector& operator=(const WarningCollector&) = delete;

    const QStringList& warnings() const { return m_warnings; }
    std::string text() const { return m_warnings.join("\n").toStdString(); }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& msg)
    {
        if (!s_current || type == QtDebugMsg || type == QtInfoMsg)
            return;
        if (msg.startsWith(QLatin1String("This plugin does not support")))
            return;
        s_current->m_warnings << msg;
    }

    static inline WarningCollector* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    QStringList m_warnings;
};

// A named object of the page (items, timers, the view model).
template <class T = QObject>
T* find(QQuickView* view, const char* objectName)
{
    if (!view || !view->rootObject())
        return nullptr;
    return view->rootObject()->findChild<T*>(QString::fromLatin1(objectName));
}

}
