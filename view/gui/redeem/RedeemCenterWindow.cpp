/*
 * Builds the redeem centre's tabbed dialog and puts the add, renewal and record pages into its
 * stack at their Tab indices. A tab click reloads the record page or resets the renewal page
 * before showing the chosen page.
 */
#include "RedeemCenterWindow.h"

#include <utility>

#include <QButtonGroup>
#include <QStackedWidget>
#include <QStringList>

#include "RedeemCenterAddNewView.h"
#include "RedeemCenterRedeemRecordView.h"
#include "RedeemCenterRenewalView.h"
#include "ViewHelpers.h"

RedeemCenterWindow::RedeemCenterWindow(OpenParams params)
    : ZorBaseWindow(std::move(params), false)
    , m_viewModel(std::make_shared<RedeemCenterViewModel>(this))
{
    setupUi();
    // init runs after setupUi so the pages exist before the view model starts.
    m_viewModel->init(initParams());
}

RedeemCenterWindow::~RedeemCenterWindow() = default;

void RedeemCenterWindow::setupUi()
{
    loadStyleSheet(QStringLiteral(":/style/redeemcenterwindow.qss"));
    const TabbedDialog dialog
        = buildTabbedDialog(this, tr("Redeem Center"),
                            { tr("Add Devices"), tr("Renewal Devices"), tr("Redemption Record") });
    m_tabs = dialog.tabs;
    m_pages = dialog.pages;
    m_addNewView = new RedeemCenterAddNewView();
    m_renewalView = new RedeemCenterRenewalView();
    m_recordView = new RedeemCenterRedeemRecordView();
    // onTabClicked uses a tab id directly as the page index, so these insert positions must match
    // the ids buildTabbedDialog gives the tabs.
    m_pages->insertWidget(AddNewTab, m_addNewView);
    m_pages->insertWidget(RenewalTab, m_renewalView);
    m_pages->insertWidget(RecordTab, m_recordView);
    m_pages->setCurrentIndex(AddNewTab);
    connect(m_tabs, &QButtonGroup::idClicked, this, &RedeemCenterWindow::onTabClicked);
}

void RedeemCenterWindow::onTabClicked(int id)
{
    // Every click, also on the tab already shown, starts its page over.
    if (id == RecordTab)
        m_recordView->reload();
    else if (id == RenewalTab)
        m_renewalView->reset();
    m_pages->setCurrentIndex(id);
}
