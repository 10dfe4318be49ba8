/*
 * Shows the redeem history as a scrolling column of fixed-height cards, one per record. The view
 * model fills it through setRecords for a fresh listing and appendRecords for a further page.
 * Scrolling to the bottom asks the view model for more, and an empty list shows a centred notice
 * between stretches. clearList empties the column, deleting its widgets, before each replacement.
 */
#include "RedeemCenterRedeemRecordView.h"

#include <utility>

#include <QLabel>
#include <QLayoutItem>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ViewHelpers.h"

namespace {
// Plain text keeps record fields from being read as rich text.
QLabel* plainLabel(const QString& name, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}
}

// Each card stacks the code, device and time under their captions at a fixed 75-pixel height.
RedeemRecordItem::RedeemRecordItem(RedeemRecord record, QWidget* parent)
    : QFrame(parent)
    , m_record(std::move(record))
{
    setFixedHeight(75);
    QVBoxLayout* layout = newVBoxLayout();
    layout->setContentsMargins(10, 8, 10, 8);
    setLayout(layout);
    layout->addWidget(plainLabel(QStringLiteral("codeLbl"), tr("Redeem Code:") + m_record.code, this));
    layout->addWidget(plainLabel(QStringLiteral("deviceLbl"), tr("Redeem Device:") + m_record.device, this));
    layout->addWidget(plainLabel(QStringLiteral("timeLbl"), tr("Redeem Time:") + m_record.time, this));
}

RedeemCenterRedeemRecordView::RedeemCenterRedeemRecordView(QWidget* parent)
    : ZorBaseView(parent, OpenParams())
    , m_viewModel(std::make_shared<RedeemCenterRedeemRecordViewModel>(this))
{
    setupUi();
    m_viewModel->init(OpenParams());
}

RedeemCenterRedeemRecordView::~RedeemCenterRedeemRecordView() = default;

void RedeemCenterRedeemRecordView::setupUi()
{
    loadStyleSheet(QStringLiteral(":/style/redeemcenterredeemrecordview.qss"));
    QVBoxLayout* layout = newVBoxLayout();
    setLayout(layout);

    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("contentwi"));
    m_listLayout = newVBoxLayout();
    m_listLayout->setSpacing(14);
    // Top alignment keeps a short list at the top instead of spread over the area.
    m_listLayout->setAlignment(Qt::AlignTop);
    content->setLayout(m_listLayout);

    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setWidget(content);
    layout->addWidget(m_scrollArea);

    QScrollBar* bar = m_scrollArea->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        // Each change that lands the bar at its maximum asks for more, so a request can repeat
        // while the user stays at the end.
        if (value >= bar->maximum())
            m_viewModel->loadMoreRecord();
    });
    showEmptyState();
}

void RedeemCenterRedeemRecordView::reload()
{
    m_viewModel->reload();
}

void RedeemCenterRedeemRecordView::clearList()
{
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        // Stretch items carry no widget, so only real widgets are deleted here, while the layout
        // item is deleted for both kinds.
        if (QWidget* w = item->widget())
            delete w;
        delete item;
    }
}

void RedeemCenterRedeemRecordView::showEmptyState()
{
    clearList();
    m_listLayout->addStretch();
    // Parenting the notice to the scrolled content lets clearList delete it later.
    auto* label = plainLabel(QStringLiteral("noRecordLbl"), tr("No Redeem Records"), m_scrollArea->widget());
    label->setAlignment(Qt::AlignCenter);
    m_listLayout->addWidget(label);
    m_listLayout->addStretch();
}

void RedeemCenterRedeemRecordView::showLoading(bool show)
{
    showLoadingOver(this, show, tr("Loading"));
}

void RedeemCenterRedeemRecordView::setRecords(std::vector<RedeemRecord> records)
{
    // A new listing starts at the top; left at the bottom, the shorter list
    // would pull the bar to its end and ask for the next page by itself.
    m_scrollArea->verticalScrollBar()->setValue(0);
    clearList();
    appendRecords(std::move(records));
}

void RedeemCenterRedeemRecordView::appendRecords(std::vector<RedeemRecord> records)
{
    // Each record is moved into its card, parented to the scrolled content.
    for (auto& r : records)
        m_listLayout->addWidget(new RedeemRecordItem(std::move(r), m_scrollArea->widget()));
}

std::vector<RedeemRecordItem*> RedeemCenterRedeemRecordView::items() const
{
    std::vector<RedeemRecordItem*> out;
    for (int i = 0; i < m_listLayout->count(); ++i) {
        // qobject_cast skips stretches and the empty-state notice, keeping only cards, in order.
        if (auto* item = qobject_cast<RedeemRecordItem*>(m_listLayout->itemAt(i)->widget()))
            out.push_back(item);
    }
    return out;
}
