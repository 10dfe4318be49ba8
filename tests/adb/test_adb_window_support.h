/*
 * Wraps whatever gtest fixture is given as the template argument so that the ADB window can be
 * opened through the application's view manager and read back by its labels and button. SetUp
 * stretches the toast close interval and takes the manager. TearDown stops any running debugging
 * session, closes every view and toast, and then restores the interval, in that order. The
 * AdbWindowTexts helpers build the expected strings by translating the same source texts under the
 * AdbWindow and AdbViewModel contexts, so the comparisons hold in whatever language is loaded.
 */
#pragma once
// The ADB window opened through the view manager over a stand-in fixture,
// with readers for its labels and button, and the texts it shows.
#include <memory>
#include <ostream>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include "../view/ViewTestSupport.h"
#include "AdbModel.h"
#include "AdbWindow.h"
#include "LoadingWindow.h"
#include "ToastWindow.h"
#include "ViewTypes.h"
#include "ZorApplication.h"
#include "ZorViewManagerImpl.h"

namespace AdbWindowTexts {

// A source string with no translation loaded comes back from translate unchanged.
inline QString win(const char* source)
{
    return QCoreApplication::translate("AdbWindow", source);
}

inline QString vm(const char* source)
{
    return QCoreApplication::translate("AdbViewModel", source);
}

// A device name as the window puts it into its rich text: escaped and in a
// direction isolate.
inline QString isolated(const QString& escapedName)
{
    // U+2068 opens a first-strong isolate and U+2069 closes it; nothing here escapes the name, so
    // callers pass it already escaped.
    return QChar(0x2068) + escapedName + QChar(0x2069);
}

inline QString connected(const QString& name)
{
    return win("%1 connect success.").arg(isolated(name));
}

inline QString failed(const QString& name)
{
    return win("<font color=\"red\">%1 connect fail.</font>").arg(isolated(name));
}

inline QString header()
{
    return win("Start Adb done. if part of devices connect fail, you can reconnect them or contact us.");
}

inline QString lentNotice(const QString& name)
{
    return vm("%1 is an authorized device and does not currently support ADB").arg(isolated(name));
}

}

template <class Fixture>
class AdbWindowHarness : public Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        // One minute keeps a toast on screen long enough for a test to find it; TearDown puts the
        // default back.
        ToastWindow::setCloseInterval(60000);
        manager = std::static_pointer_cast<ZorViewManagerImpl>(ZorApplication::instance()->viewManager());
        ASSERT_TRUE(manager);
    }

    void TearDown() override
    {
        // Debugging is stopped before the windows close, so no session outlives the test.
        if (auto adb = getModel<AdbModel>(); adb && adb->isDebugging())
            adb->stopDebugging();
        closeWindows();
        ToastWindow::setCloseInterval(ToastWindow::kDefaultCloseInterval);
        Fixture::TearDown();
    }

    // Every window and toast, gone for good.
    void closeWindows()
    {
        manager->closeAllViews();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<ToastWindow*>(w))
                w->close();
        // Deferred deletions are run here so closed widgets are really destroyed before the next
        // test starts.
        ViewTest::flushDeletes();
    }

    AdbWindow* open()
    {
        manager->Route(ViewType::Adb, OpenParams(), 0, false);
        return window();
    }

    // Yields null when the manager finds no Adb view, because qobject_cast of null is null; the
    // readers below dereference it unchecked, so they need an open window.
    AdbWindow* window() const { return qobject_cast<AdbWindow*>(manager->findView(ViewType::Adb)); }
    QString content() const { return window()->template findChild<QLabel*>("content")->text(); }
    QString results() const { return window()->template findChild<QLabel*>("partyerrorlbl")->text(); }
    QPushButton* button() const { return window()->template findChild<QPushButton*>("btn"); }
    bool loading() const { return window()->loadingWindow() != nullptr; }

    std::shared_ptr<ZorViewManagerImpl> manager;
};
