#pragma once
// Shared by the settings-window and upgrade tests: windows of other screens
// stood in for in the application's view manager, and the toasts on screen.
#include <QApplication>
#include <QLabel>
#include <QStringList>
#include <QWidget>

#include "ToastWindow.h"
#include "../view/ViewTestSupport.h"
#include "ZorApplication.h"
#include "ZorBaseWindow.h"
#include "ZorViewManagerImpl.h"

namespace ShellTest {

// A plain window in place of a screen that these tests only route to.
class ProbeWindow : public ZorBaseWindow {
public:
    explicit ProbeWindow(OpenParams params)
        : ZorBaseWindow(std::move(params), false)
    {
    }
};

inline ZorViewManagerImpl* viewManager()
{
    return dynamic_cast<ZorViewManagerImpl*>(ZorApplication::instance()->viewManager().get());
}

// Types whose windows are probes from now on in this process.
inline void useProbesFor(std::initializer_list<int> viewTypes)
{
    for (int type : viewTypes)
        viewManager()->registerFactory(type, [](const OpenParams& p) { return new ProbeWindow(p); });
}

// Types that open nothing from now on in this process, as if their window
// class were not part of the build.
inline void withoutWindowFor(std::initializer_list<int> viewTypes)
{
    for (int type : viewTypes)
        viewManager()->registerFactory(type, [](const OpenParams&) -> ZorBaseWindow* { return nullptr; });
}

// The toast telling that a window is not part of this build yet.
inline QString notAvailableText()
{
    return QCoreApplication::translate("QObject", "This function is not available yet");
}

// The texts of every toast on screen, oldest first.
inline QStringList toastTexts()
{
    QStringList out;
    for (QWidget* w : QApplication::allWidgets()) {
        if (auto* toast = qobject_cast<ToastWindow*>(w)) {
            if (auto* label = toast->findChild<QLabel*>("lbl"))
                out << label->text();
        }
    }
    return out;
}

// Closes every open window and toast and runs the deletions.
inline void closeEverything()
{
    viewManager()->closeAllViews();
    for (QWidget* w : QApplication::allWidgets()) {
        if (qobject_cast<ToastWindow*>(w))
            w->close();
    }
    ViewTest::flushDeletes();
}

}
