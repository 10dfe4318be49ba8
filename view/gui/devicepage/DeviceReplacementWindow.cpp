/*
 * Builds a tabbed dialog whose stacked pages hold the replace view first and the record view
 * second, so each tab id is also its page index. The window is the delegate of its view model,
 * which is initialised only after the pages exist.
 */
#include "DeviceReplacementWindow.h"

#include <utility>

#include <QButtonGroup>
#include <QStackedWidget>

#include "DeviceReplacementReplaceRecordView.h"
#include "DeviceReplacementReplaceView.h"
#include "ViewHelpers.h"

namespace {
// Tab ids double as page indexes, so they follow the order in which setupUi adds the two views.
constexpr int kReplaceTab = 0;
constexpr int kRecordTab = 1;
}

DeviceReplacementWindow::DeviceReplacementWindow(OpenParams params)
    : ZorBaseWindow(std::move(params), false)
    , m_viewModel(std::make_shared<DeviceReplacementViewModel>(this))
{
    setupUi();
    // Runs after setupUi, so both pages exist by the time the view model starts.
    m_viewModel->init(initParams());
}

DeviceReplacementWindow::~DeviceReplacementWindow() = default;

void DeviceReplacementWindow::setupUi()
{
    loadStyleSheet(QStringLiteral(":/style/devicereplacementwindow.qss"));
    const TabbedDialog dialog = buildTabbedDialog(this, tr("Device Replacement"),
                                                  { tr("Replace Device"), tr("Replace Record") });
    m_tabs = dialog.tabs;
    m_pages = dialog.pages;
    m_replaceView = new DeviceReplacementReplaceView(m_pages, initParams());
    m_pages->addWidget(m_replaceView);
    m_recordView = new DeviceReplacementReplaceRecordView(nullptr);
    m_pages->addWidget(m_recordView);
    m_pages->setCurrentIndex(kReplaceTab);
    connect(m_tabs, &QButtonGroup::idClicked, this, &DeviceReplacementWindow::onTabClicked);
}

void DeviceReplacementWindow::onTabClicked(int id)
{
    // Every click on the history, also on its own tab, loads it afresh.
    if (id == kRecordTab)
        m_recordView->refreshRecords();
    // This works because the tab id and the page index agree.
    m_pages->setCurrentIndex(id);
}
