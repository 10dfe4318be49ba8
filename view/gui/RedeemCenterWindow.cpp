/*
 * Builds the redeem center dialog: a title bar above a column of three checkable tab buttons
 * beside a stack of three pages, which are add devices, renewal and redemption record. Each tab
 * button's id is also its page's index in the stack, so onTabClicked hands the clicked id straight
 * to the stack. The window owns a RedeemCenterViewModel created with itself, and initializes it
 * only after every widget is built.
 */
#include "RedeemCenterWindow.h"

#include <utility>

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "RedeemCenterAddNewView.h"
#include "RedeemCenterRedeemRecordView.h"
#include "RedeemCenterRenewalView.h"
#include "UxDefaultButton.h"
#include "ViewHelpers.h"

RedeemCenterWindow::RedeemCenterWindow(OpenParams params)
    : ZorBaseWindow(std::move(params), false)
    , m_viewModel(std::make_shared<RedeemCenterViewModel>(this))
{
    // setupUi runs before init, so the pages and tabs exist when the view model starts.
    setupUi();
    m_viewModel->init(initParams());
}

RedeemCenterWindow::~RedeemCenterWindow() = default;

void RedeemCenterWindow::setupUi()
{
    // The style sheet is loaded before the widgets are made, so they come up styled.
    loadStyleSheet(QStringLiteral(":/style/redeemcenterwindow.qss"));
    setFixedSize(650, 400);
    QVBoxLayout* layout = newVBoxLayout();
    setLayout(layout);
    layout->addWidget(newDialogTitleBar(this, tr("Redeem Center")));

    auto* content = new QWidget(this);
    QHBoxLayout* contentLayout = newHBoxLayout();
    contentLayout->setContentsMargins(20, 15, 20, 15);
    content->setLayout(contentLayout);
    contentLayout->addWidget(buildTabColumn(content));
    contentLayout->addSpacing(20);

    m_pages = new QStackedWidget(content);
    // The pages are made without a parent; insertWidget makes the stack their parent.
    m_addNewView = new RedeemCenterAddNewView();
    m_renewalView = new RedeemCenterRenewalView();
    m_recordView = new RedeemCenterRedeemRecordView();
    // Pages are inserted in the same order as the tab buttons in buildTabColumn, so each button id
    // matches its page index.
    m_pages->insertWidget(AddNewTab, m_addNewView);
    m_pages->insertWidget(RenewalTab, m_renewalView);
    m_pages->insertWidget(RecordTab, m_recordView);
    m_pages->setCurrentIndex(AddNewTab);
    contentLayout->addWidget(m_pages);
    layout->addWidget(content);
}

QWidget* RedeemCenterWindow::buildTabColumn(QWidget* parent)
{
    auto* column = new QFrame(parent);
    column->setFixedWidth(82);
    QVBoxLayout* layout = newVBoxLayout();
    layout->setSpacing(10);
    column->setLayout(layout);

    // A QButtonGroup is exclusive by default, so checking one tab unchecks the other two.
    m_tabs = new QButtonGroup(this);
    int id = AddNewTab;
    for (const QString& text : { tr("Add Devices"), tr("Renewal Devices"), tr("Redemption Record") }) {
        auto* tab = new UxDefaultButton(column);
        tab->setObjectName(QStringLiteral("tab"));
        tab->setText(text);
        tab->setFixedHeight(28);
        tab->setCheckable(true);
        // Ids count up from AddNewTab in the loop's order (add, renewal, record), the same order
        // the pages are inserted.
        m_tabs->addButton(tab, id++);
        layout->addWidget(tab);
    }
    layout->addStretch();
    // The first tab starts checked to match the stack's first page.
    m_tabs->button(AddNewTab)->setChecked(true);
    // idClicked fires on user clicks only, not on the setChecked call above, so no page is reset
    // while the window is being built.
    connect(m_tabs, &QButtonGroup::idClicked, this, &RedeemCenterWindow::onTabClicked);
    return column;
}

void RedeemCenterWindow::onTabClicked(int id)
{
    // Every click, also on the tab already shown, starts its page over.
    if (id == RecordTab)
        m_recordView->refreshRecords();
    else if (id == RenewalTab)
        m_renewalView->reset();
    // The page switches only after its refresh or reset call has run.
    m_pages->setCurrentIndex(id);
}
