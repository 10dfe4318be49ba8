/*
 * Builds the batch progress page and connects it to its view model. The view model receives the
 * open parameters and the package name through the two setters, and it reports back through the
 * delegate methods setHintText and setProgress, which update the labels and the bar. setupUi runs
 * before the view model's init, so the widgets already exist for any delegate call.
 */
#include "BatchOpProgressView.h"

#include <utility>

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "Log.h"
#include "UxDefaultButton.h"
#include "ViewHelpers.h"

BatchOpProgressView::BatchOpProgressView(QWidget* parent)
    : ZorBaseView(parent, OpenParams())
    , m_viewModel(std::make_shared<BatchOpProgressViewModel>(this))
{
    setupUi();
    m_viewModel->init(OpenParams());
}

BatchOpProgressView::~BatchOpProgressView() = default;

void BatchOpProgressView::setupUi()
{
    loadStyleSheet(QStringLiteral(":/style/batchopprogressview.qss"));
    QVBoxLayout* outer = newVBoxLayout();
    setLayout(outer);
    auto* inner = new QWidget(this);
    outer->addWidget(inner);

    QVBoxLayout* layout = newVBoxLayout();
    layout->setContentsMargins(50, 26, 50, 12);
    layout->setSpacing(14);
    inner->setLayout(layout);
    layout->addStretch();

    m_hint = new QLabel(inner);
    m_hint->setObjectName(QStringLiteral("hint"));
    layout->addWidget(m_hint);
    layout->addSpacing(20);

    m_bar = new QProgressBar(inner);
    m_bar->setFixedHeight(20);
    m_bar->setTextVisible(false);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    layout->addWidget(m_bar);

    m_count = new QLabel(QStringLiteral("0/0"), inner);
    m_count->setObjectName(QStringLiteral("count"));
    m_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m_count);

    layout->addStretch();

    m_ok = new UxDefaultButton(inner);
    m_ok->setObjectName(QStringLiteral("btn"));
    m_ok->setText(tr("OK"));
    m_ok->setFixedHeight(24);
    // The OK button's click is forwarded straight to sigClose, so the page itself never closes
    // anything.
    connect(m_ok, &QPushButton::clicked, this, &BatchOpProgressView::sigClose);
    layout->addWidget(m_ok, 0, Qt::AlignHCenter);
}

void BatchOpProgressView::setBatchOpData(OpenParams params)
{
    m_viewModel->setBatchOpData(std::move(params));
}

void BatchOpProgressView::setPackageName(std::string packageName)
{
    m_viewModel->setPackageName(std::move(packageName));
}

void BatchOpProgressView::setHintText(QString text)
{
    m_hint->setText(text);
}

void BatchOpProgressView::setProgress(int cur, int total)
{
    // A zero or negative total is logged and ignored, which also keeps the division below from
    // dividing by zero.
    if (total <= 0) {
        LOG_WARN("invalid total={}, cur={}", total, cur);
        return;
    }
    m_count->setText(QStringLiteral("%1/%2").arg(cur).arg(total));
    // The percentage uses integer division, so it rounds down: cur 3 of total 8 gives 300 / 8 =
    // 37.
    m_bar->setValue(cur * 100 / total);
}
