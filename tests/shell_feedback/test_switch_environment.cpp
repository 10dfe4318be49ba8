// The environment switch: the environments listed with the one in use
// current, the choice stored under "setting/environment", and the client
// ended after the restart notice.
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <gtest/gtest.h>

#include "../view/ViewTestSupport.h"
#include "AppEnvironment.h"
#include "ConfirmDialog.h"
#include "SwitchEnvironmentWindow.h"
#include "ViewTypes.h"
#include "ZorApplication.h"
#include "ZorViewManager.h"

namespace {

// Settings key that OK writes the chosen environment name under. SetUp and TearDown both remove
// it, so `stored().isValid()` is false unless the code under test wrote it during the current
// test.
const char kKey[] = "setting/environment";

using TestEnv::exitCodeOf;

// Returns the ConfirmDialog now on screen, or null when there is none; a null result is how the
// tests show that no notice was raised.
ConfirmDialog* openDialog()
{
    return ViewTest::visibleConfirmDialog();
}

// Every test starts with the key absent. Teardown puts environment 0 back in use, closes any
// switch windows and confirm dialogs, flushes deletions and removes the key again, so no test sees
// another's windows or stored choice.
class SwitchEnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override { QSettings().remove(kKey); }

    void TearDown() override
    {
        // The listing test makes the last index the one in use, while the OK test expects
        // environment 0 to still be running afterwards, so the reset has to happen after every
        // test.
        AppEnvironment::instance()->setEnvironment(0);
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<SwitchEnvironmentWindow*>(w) || qobject_cast<ConfirmDialog*>(w))
                w->close();
        }
        ViewTest::flushDeletes();
        QSettings().remove(kKey);
    }

    // Routes to the switch view through the view manager, then finds the window by scanning the
    // visible top-level widgets. On a miss it records a non-fatal failure and returns null, and
    // each caller's ASSERT_TRUE turns that into a stop.
    SwitchEnvironmentWindow* open()
    {
        ZorApplication::instance()->viewManager()->Route(ViewType::SwitchEnvironment, {}, nullptr, false);
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // Only a visible window counts, so one that is closed but not yet deleted is not
            // returned.
            if (auto* window = qobject_cast<SwitchEnvironmentWindow*>(w); window && window->isVisible())
                return window;
        }
        ADD_FAILURE() << "no switch environment window";
        return nullptr;
    }

    // Reads the key fresh on each call; an invalid QVariant means nothing was stored.
    static QVariant stored() { return QSettings().value(kKey); }
};

}

// Both ends of the list are tried as the one in use, so a box that always selects item 0 would
// fail on the second pass.
TEST_F(SwitchEnvironmentTest, ListsTheEnvironmentsInTableOrderWithTheOneInUseCurrent)
{
    const std::vector<std::string> names = AppEnvironment::instance()->environmentNames();
    ASSERT_GE(names.size(), 2u);
    // With two names this yields {0, 1}; the ASSERT_GE above guarantees the two cases differ.
    for (int inUse : { 0, int(names.size()) - 1 }) {
        SCOPED_TRACE(inUse);
        AppEnvironment::instance()->setEnvironment(inUse);
        SwitchEnvironmentWindow* window = open();
        ASSERT_TRUE(window);
        QComboBox* box = window->environmentBox();
        ASSERT_EQ(box->count(), int(names.size()));
        for (int i = 0; i < box->count(); ++i) {
            EXPECT_EQ(box->itemText(i), QString::fromStdString(names[size_t(i)]));
            // Each item's user data is its own index, so the box order matches the order of
            // environmentNames().
            EXPECT_EQ(box->itemData(i, Qt::UserRole), QVariant(i));
        }
        EXPECT_EQ(box->currentIndex(), inUse);
        EXPECT_EQ(window->size(), QSize(320, 220));
        EXPECT_FALSE(window->isResizable());
        EXPECT_EQ(window->okButton()->objectName(), "btn");
        EXPECT_EQ(window->okButton()->size(), QSize(97, 25));
        ASSERT_TRUE(window->titleWidget());
        EXPECT_EQ(window->titleWidget()->objectName(), "title");
        EXPECT_EQ(window->titleWidget()->height(), 32);
        auto* caption = window->titleWidget()->findChild<QLabel*>("title");
        ASSERT_TRUE(caption);
        EXPECT_EQ(caption->text(), QCoreApplication::translate("SwitchEnvironmentWindow", "Switch Environment"));
        auto* closeButton = window->titleWidget()->findChild<QPushButton*>("closebtn");
        ASSERT_TRUE(closeButton);
        EXPECT_EQ(closeButton->size(), QSize(13, 13));
        // The body's prompt, and OK, in the window's own context.
        bool prompted = false;
        // The prompt is found by its text among all labels, because it has no object name to look
        // up.
        for (QLabel* label : window->findChildren<QLabel*>())
            prompted |= label->text() == QCoreApplication::translate("SwitchEnvironmentWindow", "Select Environment");
        EXPECT_TRUE(prompted);
        EXPECT_EQ(window->okButton()->text(), QCoreApplication::translate("SwitchEnvironmentWindow", "OK"));
        // Closing and flushing inside the loop makes the next open() find a new window rather than
        // this one.
        window->close();
        ViewTest::flushDeletes();
    }
    // Two showings and two closes must still leave the key unset.
    EXPECT_FALSE(stored().isValid()) << "showing stores nothing";
}

TEST_F(SwitchEnvironmentTest, OkStoresTheChosenNameAndEndsTheClientAfterTheNotice)
{
    const std::vector<std::string> names = AppEnvironment::instance()->environmentNames();
    struct Case {
        const char* name;
        int choose;
    };
    // Choosing the environment in use still stores it and still ends the client.
    for (const Case& c : { Case { "another environment", 2 }, Case { "the one in use", 0 } }) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the check on the stored name sees only this case's write.
        QSettings().remove(kKey);
        SwitchEnvironmentWindow* window = open();
        ASSERT_TRUE(window);
        // Index 2 needs at least three environments; the list is not re-checked here.
        window->environmentBox()->setCurrentIndex(c.choose);

        QString content;
        // Starts true, so the cancel check fails if the lambda stops before it looks for the
        // button.
        bool cancelShown = true;
        // The click and the answer to the notice run inside exitCodeOf. A result of 0 shows that
        // accepting the notice ended the client.
        const int code = exitCodeOf([&] {
            window->okButton()->click();
            ConfirmDialog* dialog = openDialog();
            ASSERT_TRUE(dialog);
            // The notice blocks every window in the application, not only the switch window.
            EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
            content = dialog->findChild<QLabel*>("content")->text();
            cancelShown = dialog->findChild<QPushButton*>("cancel") != nullptr;
            dialog->findChild<QPushButton*>("ok")->click();
        });
        EXPECT_EQ(code, 0);
        EXPECT_EQ(content, QCoreApplication::translate("SwitchEnvironmentViewModel",
                                                       "Environment changed, please reboot app"));
        EXPECT_FALSE(cancelShown);
        EXPECT_EQ(stored().toString(), QString::fromStdString(names[size_t(c.choose)]));
        // The choice only takes effect after a restart; the running AppEnvironment stays at 0.
        EXPECT_EQ(AppEnvironment::instance()->environment(), 0) << "the running client keeps its environment";
        window->close();
        ViewTest::flushDeletes();
    }
}

// Rejecting the notice also yields 0, so after OK there is no way to keep the client running.
TEST_F(SwitchEnvironmentTest, ClosingTheDialogAnyWayEndsTheClient)
{
    SwitchEnvironmentWindow* window = open();
    ASSERT_TRUE(window);
    window->environmentBox()->setCurrentIndex(1);
    const int code = exitCodeOf([&] {
        window->okButton()->click();
        ConfirmDialog* dialog = openDialog();
        ASSERT_TRUE(dialog);
        dialog->reject();
    });
    EXPECT_EQ(code, 0);
}

TEST_F(SwitchEnvironmentTest, CloseButtonStoresNothing)
{
    SwitchEnvironmentWindow* window = open();
    ASSERT_TRUE(window);
    // The QPointer goes null once the window is deleted, which shows that the close button
    // destroys the window.
    QPointer<SwitchEnvironmentWindow> guard(window);
    // A non-default item is selected first, to show that choosing alone writes nothing.
    window->environmentBox()->setCurrentIndex(1);
    auto* close = window->titleWidget()->findChild<QPushButton*>("closebtn");
    ASSERT_TRUE(close);
    close->click();
    ViewTest::flushDeletes();
    EXPECT_TRUE(guard.isNull());
    EXPECT_FALSE(stored().isValid());
    EXPECT_EQ(openDialog(), nullptr);
}

// The window is closed while the notice is still open. The name is already stored by the click,
// and accepting the orphaned notice then yields 42 instead of 0, which this test treats as the
// client still running.
TEST_F(SwitchEnvironmentTest, WindowClosedBeforeTheNoticeFinishesLeavesTheClientRunning)
{
    SwitchEnvironmentWindow* window = open();
    ASSERT_TRUE(window);
    window->environmentBox()->setCurrentIndex(3);
    window->okButton()->click();
    // The dialog could be deleted along with its window; the QPointer lets the lambda check for
    // that before it calls accept().
    QPointer<ConfirmDialog> dialog(openDialog());
    ASSERT_TRUE(dialog);
    window->close();
    ViewTest::flushDeletes();
    EXPECT_EQ(stored().toString(), "cm-03") << "the name is stored at once";

    const int code = exitCodeOf([&] {
        ASSERT_TRUE(dialog);
        dialog->accept();
    });
    EXPECT_EQ(code, 42);
}

// With the box cleared, OK must neither store a value, show a notice nor end the client.
TEST_F(SwitchEnvironmentTest, IndexOutsideTheListDoesNothing)
{
    SwitchEnvironmentWindow* window = open();
    ASSERT_TRUE(window);
    window->environmentBox()->clear(); // no current item: index -1
    const int code = exitCodeOf([&] { window->okButton()->click(); });
    EXPECT_EQ(code, 42);
    EXPECT_FALSE(stored().isValid());
    EXPECT_EQ(openDialog(), nullptr);
}
