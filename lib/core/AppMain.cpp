#include "AppMain.h"

#include <cstdio>
#include <cstdlib>

#include <QMessageBox>

#include "AppSingleton.h"
#include "Log.h"
#include "PlatformProcess.h"
#include "ZorApplication.h"

namespace {
constexpr const char* kAppVersion = "1.6.31.1335";
constexpr const char* kAppId = "45";
}

int zorMain(int argc, char** argv, const std::function<void(ZorApplication&)>& attachViewLayer)
{
    QCoreApplication::setApplicationName("taldrix");
    QCoreApplication::setApplicationVersion(kAppVersion);
    QCoreApplication::setOrganizationName("Korvane");

    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    qputenv("QML_DISABLE_DISTANCEFIELD", "1");

    auto* app = new ZorApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (attachViewLayer)
        attachViewLayer(*app);
    app->init();
    // A terminating signal (session end, kill) quits through the event loop
    // so the shut-down sequence still runs.
    Platform::installQuitOnTerminate();

    auto* guard = new ApplicationSingleton(nullptr);
    int exitCode = 0;
    if (guard->isSecondary()) {
        // Bringing the first instance forward is left to the window system
        // here. A guard that could not be taken says why, not that another
        // instance runs.
        const QString text = guard->failure().isEmpty() ? QObject::tr("An app instance is running") : guard->failure();
        QMessageBox::information(nullptr, QObject::tr("Can't run"), text, QMessageBox::Ok, QMessageBox::NoButton);
        exitCode = 0;
    } else {
        LOG_INFO("app startup, [{}], appid=[{}], pid={}", kAppVersion, kAppId,
                 QCoreApplication::applicationPid());
        app->start();
        exitCode = QApplication::exec();
        // What a new start relies on is settled before the lock goes, and
        // such a start may run while this one finishes its last requests.
        app->releaseProfile();
    }
    delete guard;
    app->uninit();
    if (!app->poolStopped()) {
        // A pool task still runs past every bound: the objects it uses stay,
        // and the process ends here rather than wait for it.
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
    delete app;
    return exitCode;
}
