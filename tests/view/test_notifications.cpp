// Confirm dialogs and toasts raised through the notification model (model
// type 5) and the two shortcuts.
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "ConfirmDialog.h"
#include "ToastWindow.h"
#include "UINotificationModel.h"
#include "UxDefaultButton.h"
#include "ViewHelpers.h"
#include "ViewTestSupport.h"
#include "ZorApplication.h"

namespace {

// Each test fetches the shared notification model; teardown restores the toast interval, closes
// any confirm dialog or toast still open and flushes deferred deletes so no window leaks into the
// next test.
class Notifications : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = getModel<UINotificationModel>();
        ASSERT_TRUE(model);
    }
    void TearDown() override
    {
        // Some tests shorten the interval to 60 ms; the setting is static, so it is put back to
        // the default here.
        ToastWindow::setCloseInterval(ToastWindow::kDefaultCloseInterval);
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<ConfirmDialog*>(w) || qobject_cast<ToastWindow*>(w))
                w->close();
        }
        // The dialogs are delete-on-close, so closing only schedules deletion; flushing makes them
        // go now.
        ViewTest::flushDeletes();
    }

    // Looks texts up in the ConfirmDialog translation context, so expectations follow whichever
    // translator the environment installed.
    static QString tr(const char* text) { return QCoreApplication::translate("ConfirmDialog", text); }
    static QPushButton* button(QWidget* dialog, const char* name) { return dialog->findChild<QPushButton*>(name); }
    static QString labelText(QWidget* w, const char* name)
    {
        auto* label = w->findChild<QLabel*>(name);
        // A missing label yields "<missing>", so the comparison fails with a readable value
        // instead of dereferencing null.
        return label ? label->text() : QString("<missing>");
    }

    std::shared_ptr<UINotificationModel> model;
};

}

TEST_F(Notifications, ModelTypeFive)
{
    EXPECT_EQ(UINotificationModel::kModelType, 5);
    EXPECT_EQ(ZorApplication::instance()->getModel(UINotificationModelType), model);
    ConfirmDialogParam defaults;
    EXPECT_TRUE(defaults.title.isEmpty() && defaults.content.isEmpty());
    EXPECT_TRUE(defaults.showCancel);
    EXPECT_FALSE(defaults.showNoMoreRemind);
    EXPECT_TRUE(defaults.highlightOk);
}

TEST_F(Notifications, EmptyTextsShowTheTranslatedDefaults)
{
    // The arguments, as these tests use them: content, showCancel, title, ok text, cancel text,
    // showNoMoreRemind, highlightOk; an empty title or button text falls back to a translated
    // default.
    ConfirmDialog* dialog = model->showConfirmDialog("Delete the group?", true, "", "", "", false, true);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    // Checked both as the literal translation and through tr, so the test fails if the translator
    // is not installed.
    EXPECT_EQ(labelText(dialog, "titlebar"), QString::fromUtf8("确认"));
    EXPECT_EQ(labelText(dialog, "titlebar"), tr("Confirm"));
    EXPECT_EQ(labelText(dialog, "content"), "Delete the group?");
    EXPECT_EQ(button(dialog, "ok")->text(), QString::fromUtf8("确定"));
    EXPECT_EQ(button(dialog, "cancel")->text(), QString::fromUtf8("取消"));
    EXPECT_EQ(dialog->findChild<QCheckBox*>("noMoreCkb"), nullptr);
    EXPECT_TRUE(dialog->findChild<QLabel*>("content")->wordWrap());
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(int(dialog->windowFlags()), 0x0801);
    EXPECT_GE(dialog->width(), 300);
    EXPECT_GE(dialog->height(), 200);
}

TEST_F(Notifications, GivenTextsAndTheButtonRow)
{
    ConfirmDialog* dialog = model->showConfirmDialog("content", true, "Title", "Yes", "No", false, false);
    EXPECT_EQ(labelText(dialog, "titlebar"), "Title");
    QPushButton* ok = button(dialog, "ok");
    QPushButton* cancel = button(dialog, "cancel");
    ASSERT_TRUE(ok && cancel);
    EXPECT_EQ(ok->text(), "Yes");
    EXPECT_EQ(cancel->text(), "No");
    EXPECT_TRUE(qobject_cast<UxDefaultButton*>(ok) && qobject_cast<UxDefaultButton*>(cancel));
    EXPECT_EQ(ok->size(), QSize(97, 25));
    EXPECT_EQ(cancel->size(), QSize(97, 25));
    // Cancel sits left of ok in the button row; both are compared in dialog coordinates, since
    // their parents may differ.
    EXPECT_LT(cancel->mapTo(dialog, QPoint()).x(), ok->mapTo(dialog, QPoint()).x());
    EXPECT_EQ(ok->property("highlight"), QVariant(false));
}

TEST_F(Notifications, ServerTextIsShownAsTextNotMarkup)
{
    // Title and content carry tags, and both labels must be in plain-text format so the tags show
    // literally; the toast call makes no assertion here.
    ConfirmDialog* dialog = model->showConfirmDialog("<b>bold</b><img src=x>", true, "<i>t</i>", "", "", false, true);
    EXPECT_EQ(dialog->findChild<QLabel*>("content")->textFormat(), Qt::PlainText);
    EXPECT_EQ(dialog->findChild<QLabel*>("titlebar")->textFormat(), Qt::PlainText);
    model->showToast("<b>x</b>", false);
}

TEST_F(Notifications, OkAcceptsCancelRejects)
{
    struct Case {
        const char* button;
        int accepted, rejected, result;
    };
    // Each case gives the button clicked and the expected counts: ok emits accepted and finished
    // with 1, cancel emits rejected and finished with 0, QDialog's Accepted and Rejected codes.
    for (const Case& c : { Case { "ok", 1, 0, 1 }, Case { "cancel", 0, 1, 0 } }) {
        // A QPointer becomes null once the dialog is deleted, which is how deletion on close is
        // checked after flushDeletes.
        QPointer<ConfirmDialog> dialog = model->showConfirmDialog("?", true, "", "", "", false, true);
        QSignalSpy accepted(dialog.data(), &QDialog::accepted);
        QSignalSpy rejected(dialog.data(), &QDialog::rejected);
        QSignalSpy finished(dialog.data(), &QDialog::finished);
        button(dialog, c.button)->click();
        EXPECT_EQ(accepted.count(), c.accepted) << c.button;
        EXPECT_EQ(rejected.count(), c.rejected) << c.button;
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).toInt(), c.result);
        ViewTest::flushDeletes();
        EXPECT_TRUE(dialog.isNull()) << "deleted on close";
    }
}

// Models see the dialog's class only declared: they reach its QDialog
// signals through asDialog.
TEST_F(Notifications, ModelsReachTheDialogAsItsQDialog)
{
    ConfirmDialog* dialog = model->showConfirmDialog("?", true, "", "", "", false, true);
    // asDialog converts to the QDialog base; the same pointer comes back, and nullptr maps to
    // nullptr.
    QDialog* base = UINotificationModel::asDialog(dialog);
    EXPECT_EQ(base, static_cast<QDialog*>(dialog));
    EXPECT_EQ(UINotificationModel::asDialog(nullptr), nullptr);
    QSignalSpy accepted(base, &QDialog::accepted);
    button(dialog, "ok")->click();
    EXPECT_EQ(accepted.count(), 1);
}

TEST_F(Notifications, OnlyOkStillRejectsOnEscape)
{
    // showCancel false leaves a single push button, yet Escape still rejects, as QDialog does.
    ConfirmDialog* dialog = model->showConfirmDialog("?", false, "", "", "", false, false);
    EXPECT_EQ(button(dialog, "cancel"), nullptr);
    EXPECT_EQ(dialog->findChildren<QPushButton*>().size(), 1);
    QSignalSpy rejected(dialog, &QDialog::rejected);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(dialog, &esc);
    EXPECT_EQ(rejected.count(), 1);
}

TEST_F(Notifications, NoMoreRemindBoxReportsEachClick)
{
    ConfirmDialog* dialog = model->showConfirmDialog("?", true, "", "", "", true, true);
    auto* box = dialog->findChild<QCheckBox*>("noMoreCkb");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QString::fromUtf8("不再提醒"));
    QSignalSpy remind(dialog, &ConfirmDialog::sigNoMoreRemind);
    QSignalSpy accepted(dialog, &QDialog::accepted);
    // Each click toggles the box and emits sigNoMoreRemind with the new checked state, true,
    // false, true, without closing the dialog.
    box->click();
    box->click();
    box->click();
    ASSERT_EQ(remind.count(), 3);
    EXPECT_TRUE(remind.at(0).at(0).toBool());
    EXPECT_FALSE(remind.at(1).at(0).toBool());
    EXPECT_TRUE(remind.at(2).at(0).toBool());
    EXPECT_EQ(accepted.count(), 0);
    button(dialog, "ok")->click();
    EXPECT_EQ(accepted.count(), 1);
}

TEST_F(Notifications, ModalDialogBlocksOtherWindows)
{
    QWidget other;
    other.show();
    // The dialog is application modal, so it becomes the active modal widget even with another
    // window shown.
    model->showConfirmDialog("?", true, "", "", "", false, true);
    EXPECT_TRUE(QApplication::activeModalWidget() != nullptr);
    EXPECT_TRUE(qobject_cast<ConfirmDialog*>(QApplication::activeModalWidget()));
}

TEST_F(Notifications, ToastClosesItselfAfterItsInterval)
{
    EXPECT_EQ(ToastWindow::closeInterval(), 2000);
    // The default is 2000 ms; 60 ms lets both toasts close well inside the 3000 ms wait.
    ToastWindow::setCloseInterval(60);
    model->showToast("Saved", true);
    model->showToast("Saved again", false);
    QList<ToastWindow*> toasts;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* t = qobject_cast<ToastWindow*>(w))
            toasts << t;
    }
    // Each showToast call opens its own top-level window rather than reusing one.
    ASSERT_EQ(toasts.size(), 2) << "two toasts are two windows";
    QPointer<ToastWindow> a(toasts[0]), b(toasts[1]);
    EXPECT_TRUE(a->isVisible() && b->isVisible());
    // Deletes are flushed inside the condition, so a toast that has closed is destroyed before its
    // QPointer is checked.
    EXPECT_TRUE(TestEnv::waitFor([&] {
        ViewTest::flushDeletes();
        return a.isNull() && b.isNull();
    }, 3000));
}

TEST_F(Notifications, ToastLookAndParent)
{
    QWidget owner;
    owner.show();
    owner.activateWindow();
    // With owner as the active window, the toast is created as its child, which findChild relies
    // on.
    QApplication::setActiveWindow(&owner);
    getModel<UINotificationModel>()->showToast("ok", true);
    auto* toast = owner.findChild<ToastWindow*>();
    ASSERT_TRUE(toast) << "a tool window of the active window";
    // A frameless tool window, unframed by the window manager, that lets
    // every click through and takes no focus.
    EXPECT_EQ(int(toast->windowFlags()),
              int(Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint
                  | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(toast->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(toast->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(toast->width(), 300);
    EXPECT_GE(toast->height(), 49);
    EXPECT_EQ(labelText(toast, "lbl"), "ok");
    EXPECT_TRUE(toast->findChild<QLabel*>("icongreen")->isVisibleTo(toast));
    EXPECT_FALSE(toast->findChild<QLabel*>("icon")->isVisibleTo(toast));
    // setSuccess swaps which icon is visible: the green one for success, the other for failure.
    toast->setSuccess(false);
    EXPECT_FALSE(toast->findChild<QLabel*>("icongreen")->isVisibleTo(toast));
    EXPECT_TRUE(toast->findChild<QLabel*>("icon")->isVisibleTo(toast));

    // Long text wraps in the 232-pixel label, so the toast grows taller than its one-line height.
    const int oneLine = toast->height();
    toast->setText(QString("A long message that certainly needs more than one line of 232 pixels to be shown. ")
                       .repeated(3));
    EXPECT_GT(toast->height(), oneLine);
    EXPECT_EQ(toast->findChild<QLabel*>("lbl")->width(), 232);
}

TEST_F(Notifications, ToastWithoutActiveWindowIsAWindowOfItsOwn)
{
    // With no active window, the toast has no parent widget and still closes and is deleted on its
    // own.
    QApplication::setActiveWindow(nullptr);
    ToastWindow::setCloseInterval(60);
    model->showToast("alone", false);
    ToastWindow* toast = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Only a parentless toast is picked, so a toast parented to some window is ignored.
        if (auto* t = qobject_cast<ToastWindow*>(w); t && !t->parentWidget())
            toast = t;
    }
    ASSERT_TRUE(toast);
    QPointer<ToastWindow> guard(toast);
    EXPECT_TRUE(TestEnv::waitFor([&] {
        ViewTest::flushDeletes();
        return guard.isNull();
    }, 3000));
}

TEST_F(Notifications, Shortcuts)
{
    // The showMessageBox shortcut opens a confirm dialog with the default title, a cancel button,
    // a highlighted ok and no no-more-remind box.
    QObject* box = showMessageBox("Really?");
    auto* dialog = qobject_cast<ConfirmDialog*>(box);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(labelText(dialog, "content"), "Really?");
    EXPECT_EQ(labelText(dialog, "titlebar"), tr("Confirm"));
    EXPECT_NE(button(dialog, "cancel"), nullptr);
    EXPECT_EQ(button(dialog, "ok")->property("highlight"), QVariant(true));
    EXPECT_EQ(dialog->findChild<QCheckBox*>(), nullptr);

    // The showToast shortcut is checked by finding a toast window whose label holds the text.
    showToast(QString::fromUtf8("已保存"), true);
    bool found = false;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* t = qobject_cast<ToastWindow*>(w))
            found = found || labelText(t, "lbl") == QString::fromUtf8("已保存");
    }
    EXPECT_TRUE(found);
}
