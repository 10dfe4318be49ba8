/*
 * Shows the replacement history as a scrolling column of fixed-height rows, driven by the view
 * model through its delegate calls. setRecords replaces the column and appendRecords adds to it.
 * Reaching the bottom of the scroll bar asks the model for the next page. Until records arrive, a
 * centred placeholder fills the column.
 */
#include "DeviceReplacementReplaceRecordView.h"

#include <utility>

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "DeviceServiceWidgets.h"
#include "ViewHelpers.h"

ReplaceRecordItem::ReplaceRecordItem(ReplaceRecordRow row)
    : m_row(std::move(row))
{
    // Each row is 55 px tall: a device line above a time line.
    setFixedHeight(55);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(0);
    layout->addWidget(
        newPlainLabel(tr("Replace Device:") + QString::fromStdString(m_row.deviceName), this, "deviceLbl"));
    layout->addWidget(newPlainLabel(tr("Replace Time:") + QString::fromStdString(m_row.replaceTime), this, "timeLbl"));
}

DeviceReplacementReplaceRecordView::DeviceReplacementReplaceRecordView(QWidget* parent)
    : ZorBaseView(parent, OpenParams())
    , m_viewModel(std::make_shared<DeviceReplacementReplaceRecordViewModel>(this))
{
    setupUi();
    m_viewModel->init(OpenParams());
}

DeviceReplacementReplaceRecordView::~DeviceReplacementReplaceRecordView() = default;

void DeviceReplacementReplaceRecordView::setupUi()
{
    loadStyleSheet(QStringLiteral(":/style/devicereplacementreplacerecordview.qss"));
    QVBoxLayout* layout = newVBoxLayout();
    setLayout(layout);
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("contentwi"));
    m_list = newVBoxLayout();
    m_list->setSpacing(14);
    m_list->setAlignment(Qt::AlignTop);
    content->setLayout(m_list);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(content);
    layout->addWidget(m_scroll);
    // The scroll bar's value drives paging; see onScrolled.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &DeviceReplacementReplaceRecordView::onScrolled);
    showNoRecords();
}

void DeviceReplacementReplaceRecordView::refreshRecords()
{
    m_viewModel->refreshRecords();
}

void DeviceReplacementReplaceRecordView::onScrolled(int value)
{
    // Each change that lands on the maximum calls loadMoreRecord. Scrolling up and back down to
    // the bottom calls it again.
    if (value >= m_scroll->verticalScrollBar()->maximum())
        m_viewModel->loadMoreRecord();
}

void DeviceReplacementReplaceRecordView::clearList()
{
    // Takes items until none remain, deleting the row widgets and the placeholder label. A stretch
    // has no widget, so for it the widget delete does nothing and only the item is freed.
    while (QLayoutItem* item = m_list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

void DeviceReplacementReplaceRecordView::showNoRecords()
{
    clearList();
    // The stretches above and below centre the label vertically in the column.
    m_list->addStretch();
    QLabel* empty = newPlainLabel(tr("No Replace Records"), m_scroll->widget(), "noRecordLbl");
    empty->setAlignment(Qt::AlignCenter);
    m_list->addWidget(empty);
    m_list->addStretch();
}

void DeviceReplacementReplaceRecordView::addRecordItem(const ReplaceRecordRow& row)
{
    m_list->addWidget(new ReplaceRecordItem(row));
}

void DeviceReplacementReplaceRecordView::showLoading(bool show)
{
    showLoadingOver(this, show, tr("Loading"));
}

void DeviceReplacementReplaceRecordView::setRecords(std::vector<ReplaceRecordRow> rows)
{
    // Clearing also removes the placeholder and its stretches before the new rows are added.
    clearList();
    appendRecords(std::move(rows));
}

void DeviceReplacementReplaceRecordView::appendRecords(std::vector<ReplaceRecordRow> rows)
{
    for (const auto& row : rows)
        addRecordItem(row);
}

QList<ReplaceRecordItem*> DeviceReplacementReplaceRecordView::items() const
{
    QList<ReplaceRecordItem*> out;
    for (int i = 0; i < m_list->count(); ++i) {
        // The cast skips anything that is not a record row, such as the placeholder label.
        if (auto* item = qobject_cast<ReplaceRecordItem*>(m_list->itemAt(i)->widget()))
            out << item;
    }
    return out;
}
