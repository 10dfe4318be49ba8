#pragma once
// Shared by the login and account-deletion tests: a signed-in client pointed
// at the stand-in, windows opened through the real view manager, and the
// toasts and dialogs those windows raise.
#include <functional>
#include <memory>
#include <string>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include "../view/ViewTestSupport.h"
#include "ConfirmDialog.h"
#include "StandInFixture.h"
#include "TestEnv.h"
#include "ToastWindow.h"
#include "ZorApplication.h"
#include "ZorViewManagerImpl.h"

namespace ShellLogin {

inline ZorViewManagerImpl* manager()
{
    return static_cast<ZorViewManagerImpl*>(ZorApplication::instance()->viewManager().get());
}

// Texts of the toasts now on screen.
using ViewTest::toastTexts;

inline ConfirmDialog* openConfirmDialog()
{
    return ViewTest::visibleConfirmDialog();
}

inline void closeToastsAndDialogs()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<ConfirmDialog*>(w) || qobject_cast<ToastWindow*>(w))
            w->close();
    }
    ViewTest::flushDeletes();
}

// Keeps the GUI thread turning, for checks that something did NOT happen.
inline void settle(int ms = 300)
{
    TestEnv::waitFor([] { return false; }, ms);
}

// Runs the application's event loop as the program does, starts `action`
// from it and returns the loop's exit code: 0 when the program quit,
// 42 once `done` holds (the program still running), -1 on timeout.
inline int runApplication(const std::function<void()>& action, const std::function<bool()>& done,
                          int timeoutMs = 15000)
{
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done())
            QCoreApplication::exit(42);
    });
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    QTimer::singleShot(0, [&] {
        action();
        poll.start();
        timeout.start(timeoutMs);
    });
    return QCoreApplication::exec();
}

}

// A signed-in client against the stand-in; every window, toast and dialog
// is gone after each test.
class ShellLoginFixture : public StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        server.clearRequests();
    }

    void TearDown() override
    {
        ShellLogin::manager()->closeAllViews();
        ShellLogin::closeToastsAndDialogs();
        ViewTest::flushDeletes();
        StandInFixture::TearDown();
    }

    // Requests the stand-in received for a path, after letting answers and
    // stray requests arrive.
    size_t countTo(const std::string& path) { return server.requestsTo(path).size(); }
};
