/*
 * Builds the device-replacement window: a 650 by 400 frame with a dialog title bar above a row.
 * The row holds a column of checkable tabs beside a stack of two pages. A tab's button id equals
 * its page's stack index, so onTabClicked switches pages by passing the id straight through. Each
 * choice of the record tab reloads the records.
 */
#include "DeviceReplacementWindow.h"

#include <utility>

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "DeviceReplacementReplaceRecordView.h"
#include "DeviceReplacementReplaceView.h"
#include "UxDefaultButton.h"
#include "ViewHelpers.h"

namespace {
// Each constant is both a button id in the tab group and the index of its page in the stack; the
// pages are added in this same order.
constexpr int kReplaceTab = 0;
constexpr int kRecordTab = 1;
}

DeviceReplacementWindow::DeviceReplacementWindow(OpenParams params)
    : ZorBaseWindow(std::move(params), false)
{
    setupUi();
}

DeviceReplacementWindow::~DeviceReplacementWindow() = default;

void DeviceReplacementWindow::setupUi()
{
    loadStyleSheet(QStringLiteral(":/style/devicereplacementwindow.qss"));
    setFixedSize(650, 400);
    QVBoxLayout* layout = newVBoxLayout();
    setLayout(layout);
    layout->addWidget(newDialogTitleBar(this, tr("Device Replacement")));

    auto* content = new QWidget(this);
    QHBoxLayout* contentLayout = newHBoxLayout();
    contentLayout->setContentsMargins(20, 15, 20, 15);
    content->setLayout(contentLayout);
    contentLayout->addWidget(buildTabColumn(content));
    contentLayout->addSpacing(20);

    m_pages = new QStackedWidget(this);
    m_replaceView = new DeviceReplacementReplaceView(m_pages, initParams());
    m_pages->addWidget(m_replaceView);
    // Created without a parent; adding it to the stack reparents it.
    m_recordView = new DeviceReplacementReplaceRecordView(nullptr);
    m_pages->addWidget(m_recordView);
    m_pages->setCurrentIndex(kReplaceTab);
    contentLayout->addWidget(m_pages);
    layout->addWidget(content);
}

QWidget* DeviceReplacementWindow::buildTabColumn(QWidget* parent)
{
    auto* column = new QFrame(parent);
    column->setFixedWidth(82);
    QVBoxLayout* layout = newVBoxLayout();
    layout->setSpacing(10);
    column->setLayout(layout);

    m_tabs = new QButtonGroup(this);
    int id = kReplaceTab;
    for (const QString& text : { tr("Replace Device"), tr("Replace Record") }) {
        auto* tab = new UxDefaultButton(column);
        tab->setObjectName(QStringLiteral("tab"));
        tab->setText(text);
        tab->setFixedHeight(28);
        tab->setCheckable(true);
        // Ids run 0 then 1 in the order of the texts, matching kReplaceTab and kRecordTab.
        m_tabs->addButton(tab, id++);
        layout->addWidget(tab);
    }
    layout->addStretch();
    // The replace tab starts checked to match the stack's first page; the exclusive button group
    // then keeps exactly one tab checked.
    m_tabs->button(kReplaceTab)->setChecked(true);
    connect(m_tabs, &QButtonGroup::idClicked, this, &DeviceReplacementWindow::onTabClicked);
    return column;
}

void DeviceReplacementWindow::onTabClicked(int id)
{
    // Every click on the history, also on its own tab, loads it afresh.
    if (id == kRecordTab)
        m_recordView->refreshRecords();
    m_pages->setCurrentIndex(id);
}
