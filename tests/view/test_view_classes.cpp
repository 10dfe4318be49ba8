// The rules every view class follows: class names and bases that style
// sheets and casts rely on, the delegate pattern, translation contexts, and
// the framework's own signals and slots.
#include <memory>

#include <QCoreApplication>
#include <QMetaMethod>
#include <gtest/gtest.h>

#include "BaseWebEnginePage.h"
#include "BaseWebEngineView.h"
#include "CheckItemGroup.h"
#include "CheckableItem.h"
#include "ConfirmDialog.h"
#include "ElidedText.h"
#include "HorizontalScrollArea.h"
#include "HoveredButton.h"
#include "ItemGroup.h"
#include "LoadingWidget.h"
#include "LoadingWindow.h"
#include "PushMsgButton.h"
#include "RoundLabel.h"
#include "SlideSwitchControl.h"
#include "ToastWindow.h"
#include "TooltipControls.h"
#include "TooltipWindow.h"
#include "UxDefaultButton.h"
#include "ViewModelSupport.h"
#include "ZorBaseWindow.h"
#include "ZorQuickBaseWindow.h"
#include "ZorViewManagerImpl.h"

// A view model and its window built by the rule, as every later screen is.
class ProbeViewModel : public QObject, public std::enable_shared_from_this<ProbeViewModel> {
    Q_OBJECT
public:
    // The interface the view model calls back into. The window implements it, so the view model
    // holds only this raw pointer and never the window type.
    class Delegate {
    public:
        virtual void showTitle(const QString& title) = 0;
    };
    explicit ProbeViewModel(Delegate* delegate)
        : m_delegate(delegate)
    {
    }
    void init(OpenParams params) { m_delegate->showTitle(QString::fromStdString(params["title"])); }

    // An answer that arrives later, after the screen may have gone.
    std::function<void(int)> laterCallback(int* calls)
    {
        // shared_from_this requires this object to be owned by a shared_ptr, as ProbeWindow's
        // make_shared ensures. The returned callback does nothing once that owner is gone, as the
        // weak-callback test below checks.
        return weakCallback(shared_from_this(), [calls](int n) { *calls += n; });
    }

private:
    // Not owned: the window implementing Delegate owns this view model through m_viewModel.
    Delegate* m_delegate;
};

namespace Probe {
// ZorBaseWindow comes first because moc needs the QObject-derived base first. The Delegate
// interface follows.
class ProbeWindow : public ZorBaseWindow, public ProbeViewModel::Delegate {
    Q_OBJECT
public:
    explicit ProbeWindow(OpenParams params)
        : ZorBaseWindow(std::move(params), false)
        , m_viewModel(std::make_shared<ProbeViewModel>(this))
    {
        // Runs in the constructor body after m_viewModel exists. The dynamic type is already
        // ProbeWindow here, so init's call to showTitle reaches this class's override.
        m_viewModel->init(initParams());
    }
    void showTitle(const QString& title) override { shownTitle = title; }
    // tr takes its context from the meta-object's class name, including the namespace.
    QString translated() const { return tr("Confirm"); }
    std::shared_ptr<ProbeViewModel> m_viewModel;
    QString shownTitle;
};
}

TEST(ViewClasses, DelegatePatternAndCastsByName)
{
    Probe::ProbeWindow window(OpenParams { { "title", "hello" } });
    EXPECT_EQ(window.shownTitle, "hello");

    // moc lists Delegate as a base, so a lookup by that name returns the Delegate subobject's
    // address, adjusted from &window.
    void* delegate = window.qt_metacast("ProbeViewModel::Delegate");
    EXPECT_EQ(delegate, static_cast<ProbeViewModel::Delegate*>(&window));
    EXPECT_EQ(window.qt_metacast("ZorBaseWindow"), static_cast<void*>(static_cast<ZorBaseWindow*>(&window)));
    EXPECT_EQ(window.qt_metacast("NoSuchClass"), nullptr);
    // The meta-object's class name carries the namespace.
    EXPECT_STREQ(window.metaObject()->className(), "Probe::ProbeWindow");

    ProbeViewModel* vm = window.m_viewModel.get();
    // The enable_shared_from_this base is reachable by name through qt_metacast as well.
    EXPECT_EQ(vm->qt_metacast("std::enable_shared_from_this<ProbeViewModel>"),
              static_cast<void*>(static_cast<std::enable_shared_from_this<ProbeViewModel>*>(vm)));
}

TEST(ViewClasses, WeakCallbacksDoNothingOnceTheOwnerIsGone)
{
    int calls = 0;
    std::function<void(int)> later;
    {
        Probe::ProbeWindow window(OpenParams {});
        later = window.m_viewModel->laterCallback(&calls);
        // The first call runs while the window and its view model are alive and adds 1.
        later(1);
    }
    // Window and view model are destroyed by now, so this call must leave calls at 1.
    later(1);
    EXPECT_EQ(calls, 1);
}

TEST(ViewClasses, TranslationContextIsTheFullClassName)
{
    Probe::ProbeWindow window(OpenParams {});
    // No catalogue entry under "Probe::ProbeWindow": the source text stays.
    EXPECT_EQ(window.translated(), "Confirm");
    // The ConfirmDialog context does translate "Confirm". The unchanged result above therefore
    // comes from the class-name context, not from a missing catalogue.
    EXPECT_NE(QCoreApplication::translate("ConfirmDialog", "Confirm"), "Confirm");
}

TEST(ViewClasses, FrameworkClassNamesAndBases)
{
    struct Case {
        const QMetaObject* meta;
        const char* name;
        const char* base;
    };
    const Case cases[] = {
        { &ZorViewManager::staticMetaObject, "ZorViewManager", "QObject" },
        { &ZorViewManagerImpl::staticMetaObject, "ZorViewManagerImpl", "ZorViewManager" },
        { &ZorBaseView::staticMetaObject, "ZorBaseView", "QFrame" },
        { &ZorBaseWindow::staticMetaObject, "ZorBaseWindow", "ZorBaseView" },
        { &ZorQuickBaseWindow::staticMetaObject, "ZorQuickBaseWindow", "ZorBaseWindow" },
        { &LoadingWindow::staticMetaObject, "LoadingWindow", "QFrame" },
        { &ConfirmDialog::staticMetaObject, "ConfirmDialog", "QDialog" },
        { &ToastWindow::staticMetaObject, "ToastWindow", "QFrame" },
        { &BaseWebEngineView::staticMetaObject, "BaseWebEngineView", "QWebEngineView" },
        { &BaseWebEnginePage::staticMetaObject, "BaseWebEnginePage", "QWebEnginePage" },
        { &SlideSwitchControl::staticMetaObject, "SlideSwitchControl", "QWidget" },
        { &HorizontalScrollArea::staticMetaObject, "HorizontalScrollArea", "QFrame" },
        { &CheckableItem::staticMetaObject, "CheckableItem", "QFrame" },
        { &CheckItemGroup::staticMetaObject, "CheckItemGroup", "QObject" },
        { &ItemGroup::staticMetaObject, "ItemGroup", "QObject" },
        { &LoadingWidget::staticMetaObject, "LoadingWidget", "QWidget" },
        { &RoundLabel::staticMetaObject, "RoundLabel", "QLabel" },
        { &PushMsgButton::staticMetaObject, "PushMsgButton", "UxDefaultButton" },
        { &UxDefaultButton::staticMetaObject, "UxDefaultButton", "QPushButton" },
        { &HoveredButton::staticMetaObject, "HoveredButton", "QPushButton" },
        { &TooltipWindow::staticMetaObject, "TooltipWindow", "QWidget" },
        { &TooltipButton::staticMetaObject, "TooltipButton", "QPushButton" },
        { &TooltipLabel::staticMetaObject, "TooltipLabel", "QLabel" },
        { &ElidedLineLabel::staticMetaObject, "ElidedLineLabel", "QLabel" },
        { &ElidedCheckBox::staticMetaObject, "ElidedCheckBox", "QCheckBox" },
    };
    // Compares each class's own name and its direct superclass's name, not any further ancestor.
    for (const Case& c : cases) {
        EXPECT_STREQ(c.meta->className(), c.name);
        // ASSERT so a null superclass stops the test before it is dereferenced.
        ASSERT_TRUE(c.meta->superClass()) << c.name;
        EXPECT_STREQ(c.meta->superClass()->className(), c.base) << c.name;
    }
}

TEST(ViewClasses, FrameworkSignalsAndSlotsInTheirOrder)
{
    struct Case {
        const QMetaObject* meta;
        std::vector<const char*> methods; // own methods, in meta-object order
    };
    const Case cases[] = {
        { &ZorViewManagerImpl::staticMetaObject, { "onViewDestroy(QObject*)" } },
        { &ConfirmDialog::staticMetaObject, { "sigNoMoreRemind(bool)" } },
        { &BaseWebEnginePage::staticMetaObject, { "sigUrlRequest(QString)" } },
        { &BaseWebEngineView::staticMetaObject, { "onWheel(int)", "sigUrlRequest(QString)" } },
        { &SlideSwitchControl::staticMetaObject, { "toggled(bool)", "onTimeout()" } },
        { &CheckableItem::staticMetaObject, { "sigClicked(CheckableItem*)", "sigChecked(bool)" } },
        { &CheckItemGroup::staticMetaObject, { "itemChecked(CheckableItem*)", "onItemChecked(CheckableItem*)" } },
        { &ItemGroup::staticMetaObject, { "itemChecked(CheckableItem*)", "onItemChecked(CheckableItem*)" } },
        { &HorizontalScrollArea::staticMetaObject, { "onCheckShowButtons()" } },
        { &HoveredButton::staticMetaObject, { "sigHovered(bool)" } },
        { &ZorBaseWindow::staticMetaObject, {} },
        { &ToastWindow::staticMetaObject, {} },
    };
    // moc orders own methods as signals, then slots, then invokables. That is why each expected
    // list starts with its signals, such as toggled before onTimeout.
    for (const Case& c : cases) {
        const int offset = c.meta->methodOffset();
        // The count is checked first, so the indexing below stays among the class's own methods.
        ASSERT_EQ(size_t(c.meta->methodCount() - offset), c.methods.size()) << c.meta->className();
        for (size_t i = 0; i < c.methods.size(); ++i)
            EXPECT_EQ(c.meta->method(offset + int(i)).methodSignature(), QByteArray(c.methods[i]))
                << c.meta->className();
    }
    // The second own method of SlideSwitchControl, onTimeout, must be a private slot.
    EXPECT_EQ(SlideSwitchControl::staticMetaObject.method(SlideSwitchControl::staticMetaObject.methodOffset() + 1)
                  .access(),
              QMetaMethod::Private);
    // A non-negative index means the checked property is declared on CheckableItem or a base.
    EXPECT_GE(CheckableItem::staticMetaObject.indexOfProperty("checked"), 0);
}

#include "test_view_classes.moc"
