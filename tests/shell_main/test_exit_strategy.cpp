// The exit-strategy window: its question, each answer carried out, and what
// "Remember the current selection" stores.
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QSystemTrayIcon>
#include <string>

#include "AppModel.h"
#include "ExitStrategyWindow.h"
#include "MainWindow.h"
#include "SettingWindow.h"
#include "ShellMainSupport.h"
#include "UxDefaultButton.h"

using namespace ShellMain;

namespace {

// Fixture for the exit-strategy window. Its helpers open and inspect windows through the
// application's view manager, so every window a test opens here is closed again by
// ShellFixture::TearDown together with the stored strategy.
class ExitStrategyTest : public ShellFixture {
protected:
    ExitStrategyWindow* openWindow()
    {
        // View 23 is the one findView returns as an ExitStrategyWindow. On a failed cast the test
        // records a failure but still gets null back, so each caller can decide to ASSERT on it.
        manager->Route(23, {}, 0, false);
        auto* window = qobject_cast<ExitStrategyWindow*>(manager->findView(23));
        EXPECT_TRUE(window);
        return window;
    }

    template <class T>
    static T* child(QWidget* window, const char* name)
    {
        // Looks up any widget type by object name; the name goes into the failure message, so a
        // missing widget says which one it was.
        auto* w = window->findChild<T*>(name);
        EXPECT_TRUE(w) << name;
        return w;
    }

    // Only presence is checked, so any stored value counts as remembered, even one that is no
    // valid strategy.
    static bool stored() { return QSettings().contains("setting/exitStrategy"); }

    // Records "setting/exitStrategy" at the first hide or minimise of the
    // watched window.
    struct StoredWhenHidden : QObject {
        // Latches at the first hide or minimise, so later events in the same case cannot overwrite
        // the captured value.
        bool seen = false;
        // Stays an invalid QVariant when nothing was stored at that moment, which the test
        // compares against QVariant().
        QVariant stored;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            auto* w = qobject_cast<QWidget*>(watched);
            // A minimise arrives as WindowStateChange rather than Hide, so both are watched. The
            // cast keeps non-widget objects from counting.
            const bool left = event->type() == QEvent::Hide
                || (event->type() == QEvent::WindowStateChange && w && w->isMinimized());
            if (left && !seen) {
                seen = true;
                stored = QSettings().value("setting/exitStrategy");
            }
            // Returning false passes every event on, so the watch never changes how the window
            // behaves.
            return false;
        }
    };
};

}

TEST_F(ExitStrategyTest, AsksWithWhatWillHappenPreselectedAndNothingRemembered)
{
    ExitStrategyWindow* window = openWindow();
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->isResizable());
    EXPECT_EQ(window->size(), QSize(448, 273));
    // Equal minimum and maximum sizes are what pin the window at 448x273, alongside isResizable.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(window->windowModality(), Qt::ApplicationModal);
    // With no parent the window is a top-level of its own, and application modality blocks the
    // main window too.
    EXPECT_EQ(window->parentWidget(), nullptr);
    ASSERT_TRUE(window->titleWidget());
    EXPECT_EQ(window->titleWidget()->height(), 32);

    auto* label = child<QLabel>(window, "lbl");
    auto* tray = child<QRadioButton>(window, "totraybtn");
    auto* exit = child<QRadioButton>(window, "exitappbtn");
    auto* remember = child<QRadioButton>(window, "rememberbtn");
    auto* ok = child<UxDefaultButton>(window, "okbtn");
    auto* cancel = child<UxDefaultButton>(window, "cancelbtn");
    // child() only records failures, so this stops the test before any null pointer is used below.
    ASSERT_TRUE(label && tray && exit && remember && ok && cancel);
    EXPECT_EQ(label->text(), ExitStrategyWindow::tr("Please select what to do when clicking close button"));
    EXPECT_EQ(tray->text(), ExitStrategyWindow::tr("Minimize to system tray"));
    EXPECT_EQ(exit->text(), ExitStrategyWindow::tr("Exit application"));
    EXPECT_EQ(remember->text(), ExitStrategyWindow::tr("Remember the current selection"));
    EXPECT_EQ(ok->text(), ExitStrategyWindow::tr("OK"));
    EXPECT_EQ(cancel->text(), ExitStrategyWindow::tr("Return"));
    EXPECT_EQ(ok->size(), QSize(98, 26));
    EXPECT_EQ(cancel->size(), QSize(98, 26));
    EXPECT_EQ(child<QFrame>(window, "rememberwi")->height(), 36);

    // The tray answer is offered and checked at start, tray or not.
    EXPECT_TRUE(tray->isChecked());
    EXPECT_FALSE(exit->isChecked());
    EXPECT_FALSE(remember->isChecked());
    // isVisibleTo(window) checks that the button is not hidden inside the dialog, whether or not
    // the dialog itself is on screen.
    EXPECT_TRUE(tray->isVisibleTo(window));

    // The two choices exclude each other; the remember box toggles alone.
    exit->click();
    EXPECT_TRUE(exit->isChecked());
    EXPECT_FALSE(tray->isChecked());
    remember->click();
    EXPECT_TRUE(remember->isChecked());
    EXPECT_TRUE(exit->isChecked());
    remember->click();
    EXPECT_FALSE(remember->isChecked());
    EXPECT_TRUE(exit->isChecked());
    EXPECT_FALSE(stored()) << "choosing stores nothing";
}

TEST_F(ExitStrategyTest, EachAnswerIsCarriedOutAndRememberedOnlyWhenAsked)
{
    // OK on the preselected answer (the tray) does what that answer says.
    // Without a system tray (offscreen has none) the tray answer quits.
    const bool hasTray = QSystemTrayIcon::isSystemTrayAvailable();
    // With a tray, OK on the tray answer keeps the loop running (42); without one it quits (0).
    const int trayExit = hasTray ? 42 : 0;
    const struct {
        const char* name;
        const char* choice; // the radio button clicked, or null for the preselected one
        bool exitApp;
        int rememberClicks; // 0 unchecked, 1 checked, 2 checked and unchecked again
        int exitCode;       // 0 quit, 42 still running
        int storedValue;    // -1 nothing stored
    } cases[] = {
        { "tray", "totraybtn", !hasTray, 0, trayExit, -1 },
        { "tray remembered", "totraybtn", !hasTray, 1, trayExit, 1 },
        { "tray remember undone", "totraybtn", !hasTray, 2, trayExit, -1 },
        { "exit", "exitappbtn", true, 0, 0, -1 },
        { "exit remembered", "exitappbtn", true, 1, 0, 2 },
        { "exit remember undone", "exitappbtn", true, 2, 0, -1 },
        { "preselected", nullptr, !hasTray, 0, trayExit, -1 },
        { "preselected remembered", nullptr, !hasTray, 1, trayExit, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with nothing stored, because the previous case may have remembered a
        // choice.
        QSettings().remove("setting/exitStrategy");
        // The main window stands for the windows the tray would take.
        manager->Route(7, {}, 0, false);
        QPointer<MainWindow> main = qobject_cast<MainWindow*>(manager->findView(7));
        ASSERT_TRUE(main);
        // The main window must be visible, so that a later hide or minimise is a real change the
        // filter sees.
        main->showNormal();
        QPointer<ExitStrategyWindow> window = openWindow();
        ASSERT_TRUE(window);
        // A null choice leaves the preselected tray answer untouched.
        if (c.choice)
            child<QRadioButton>(window, c.choice)->click();
        // Two clicks check and then uncheck the box; the table expects those rows to end with
        // nothing stored.
        for (int i = 0; i < c.rememberClicks; ++i)
            child<QRadioButton>(window, "rememberbtn")->click();

        // What the store holds when the main window leaves the screen (hidden
        // to the tray, or minimised where there is none): a remembered choice
        // must already be there.
        StoredWhenHidden watch;
        main->installEventFilter(&watch);

        auto* ok = child<UxDefaultButton>(window, "okbtn");
        // exitCodeOf runs the click and reports whether it ended the event loop: 0 for quit, 42
        // when the loop kept running.
        EXPECT_EQ(exitCodeOf([&] { ok->click(); }), c.exitCode);
        // Runs the deferred deletions; without this the QPointer would still hold the closed
        // window.
        ViewTest::flushDeletes();
        EXPECT_TRUE(window.isNull()) << "closed after every answer";
        if (c.storedValue < 0) {
            EXPECT_FALSE(stored());
        } else {
            EXPECT_TRUE(stored());
            EXPECT_EQ(QSettings().value("setting/exitStrategy").toInt(), c.storedValue);
            // The model reads the same key, for example 2 after "exit remembered" and 1 after
            // "tray remembered".
            EXPECT_EQ(getModel<AppModel>()->exitStrategy(), c.storedValue);
        }
        // Only tray rows on a system with a tray get here; every other row quits.
        if (!c.exitApp) {
            ASSERT_TRUE(main);
            // Removed before the window is shown again, so the next hide does not reach the watch.
            main->removeEventFilter(&watch);
            EXPECT_FALSE(main->isVisible());
            ASSERT_TRUE(watch.seen) << "the main window left the screen";
            // The value was already stored when the window left the screen: "tray remembered" sees
            // QVariant(1), and rows that store nothing see an invalid QVariant.
            EXPECT_EQ(watch.stored, c.storedValue < 0 ? QVariant() : QVariant(c.storedValue));

            // The next close of the main window asks again unless the tray
            // was remembered.
            main->showNormal();
            // Whether the close hides the window to the tray or opens the question again, the loop
            // keeps running.
            EXPECT_EQ(exitCodeOf([&] { main->close(); }), 42);
            ViewTest::flushDeletes();
            ASSERT_TRUE(main);
            // The question window exists only when nothing was stored: "tray" asks again, "tray
            // remembered" does not.
            EXPECT_EQ(manager->findView(23) != nullptr, c.storedValue < 0);
        }
        drain();
        // Both windows are closed, so the next case opens fresh ones through Route.
        manager->closeAllViews();
        ViewTest::flushDeletes();
    }
}

TEST_F(ExitStrategyTest, RememberedExitMakesTheNextCloseQuitWithoutAsking)
{
    ExitStrategyWindow* window = openWindow();
    ASSERT_TRUE(window);
    child<QRadioButton>(window, "exitappbtn")->click();
    child<QRadioButton>(window, "rememberbtn")->click();
    auto* ok = child<UxDefaultButton>(window, "okbtn");
    // Remembered exit quits at once and stores 2.
    EXPECT_EQ(exitCodeOf([&] { ok->click(); }), 0);
    ViewTest::flushDeletes();

    manager->Route(7, {}, 0, false);
    auto* main = qobject_cast<MainWindow*>(manager->findView(7));
    ASSERT_TRUE(main);
    // With 2 stored, the close quits straight away and view 23 is never opened.
    EXPECT_EQ(exitCodeOf([&] { main->close(); }), 0);
    EXPECT_FALSE(manager->findView(23));

    // The settings window shows the remembered close behaviour.
    manager->Route(8, {}, 7, false);
    QWidget* settings = manager->findView(8);
    ASSERT_TRUE(qobject_cast<SettingWindow*>(settings));
    auto* combo = settings->findChild<QComboBox*>();
    ASSERT_TRUE(combo);
    // The combo's item data holds the strategy number, here the stored 2.
    EXPECT_EQ(combo->currentData().toInt(), 2);
    EXPECT_EQ(combo->currentText(), QCoreApplication::translate("SettingWindow", "Exit application"));
}

TEST_F(ExitStrategyTest, ReturnChangesNothing)
{
    manager->Route(7, {}, 0, false);
    QPointer<QWidget> main = manager->findView(7);
    ASSERT_TRUE(main);
    QPointer<ExitStrategyWindow> window = openWindow();
    ASSERT_TRUE(window);
    child<QRadioButton>(window, "exitappbtn")->click();
    child<QRadioButton>(window, "rememberbtn")->click();
    auto* cancel = child<UxDefaultButton>(window, "cancelbtn");
    // Return does not end the loop, even with exit and remember chosen.
    EXPECT_EQ(exitCodeOf([&] { cancel->click(); }), 42);
    ViewTest::flushDeletes();
    EXPECT_TRUE(window.isNull());
    // Nothing is stored although remember was checked: choices take effect only through OK.
    EXPECT_FALSE(stored());
    ASSERT_TRUE(main);
    EXPECT_TRUE(main->isVisible());
    // The main window is neither hidden nor minimised.
    EXPECT_FALSE(main->isMinimized());
}
