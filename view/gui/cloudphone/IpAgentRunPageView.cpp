#include "IpAgentRunPageView.h"

#include <utility>

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "ConfirmDialog.h"
#include "RepositoryModel.h"
#include "SlideSwitchControl.h"
#include "UINotificationModel.h"
#include "UxDefaultButton.h"
#include "ViewHelpers.h"
#include "ZorApplication.h"
#include "ZorEventBus.h"

namespace {

// A confirm dialog with OK highlighted; null without a view layer.
ConfirmDialog* confirm(const QString& content, const QString& title, const QString& ok, const QString& cancel,
                 bool noMoreRemind)
{
    auto notification = getModel<UINotificationModel>();
    if (!notification)
        return nullptr;
    return notification->showConfirmDialog(content.toStdString(), true, title.toStdString(), ok.toStdString(),
                                           cancel.toStdString(), noMoreRemind, true);
}

// A row of fixed height 56 with the inner margins of the page's boxes.
QWidget* newRow(QWidget* parent, const QString& name, QHBoxLayout** layout)
{
    auto* row = new QWidget(parent);
    row->setObjectName(name);
    row->setAttribute(Qt::WA_StyledBackground);
    row->setFixedHeight(56);
    *layout = newHBoxLayout();
    (*layout)->setContentsMargins(12, 0, 12, 0);
    row->setLayout(*layout);
    return row;
}

// A 64 x 28 button at the right end of a row.
QPushButton* addRowButton(QHBoxLayout* row, QWidget* parent, const QString& name, const QString& text)
{
    auto* button = new UxDefaultButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setFixedSize(64, 28);
    row->addWidget(button, 0, Qt::AlignVCenter);
    return button;
}

}

IpAgentRunPageView::IpAgentRunPageView(QWidget* parent, OpenParams params)
    : ZorBaseView(parent, OpenParams())
    , m_viewModel(std::make_shared<IpAgentRunPageViewModel>(this))
{
    setupUi();
    m_viewModel->init(std::move(params));
    connect(this, &IpAgentRunPageView::sigBuy, this, [] {
        if (ZorApplication* app = ZorApplication::instance())
            Q_EMIT app->eventBus()->sigOnZorEvent(ZorEventDataType::ShowIpAgentService {});
    });
}

IpAgentRunPageView::~IpAgentRunPageView() = default;

void IpAgentRunPageView::setupUi()
{
    loadStyleSheet(QStringLiteral(":/style/ipagentrunpageview.qss"));
    QVBoxLayout* layout = newVBoxLayout();
    layout->setContentsMargins(12, 0, 12, 0);
    setLayout(layout);

    // Header: the title centred, the close button at the right.
    auto* header = new QWidget(this);
    header->setFixedHeight(42);
    QHBoxLayout* headerLayout = newHBoxLayout();
    header->setLayout(headerLayout);
    auto* title = new QLabel(tr("IP Proxy"), header);
    title->setObjectName(QStringLiteral("title"));
    auto* closeBtn = new UxDefaultButton(header);
    closeBtn->setObjectName(QStringLiteral("closebtn"));
    closeBtn->setFixedSize(12, 12);
    headerLayout->addSpacing(12);
    headerLayout->addStretch();
    headerLayout->addWidget(title, 0, Qt::AlignCenter);
    headerLayout->addStretch();
    headerLayout->addWidget(closeBtn, 0, Qt::AlignVCenter);
    connect(closeBtn, &QPushButton::clicked, this, &IpAgentRunPageView::closeView);
    layout->addWidget(header);

    // State box: remaining time and "buy".
    QHBoxLayout* stateLayout = nullptr;
    QWidget* stateWig = newRow(this, QStringLiteral("stateWig"), &stateLayout);
    QVBoxLayout* timeColumn = newVBoxLayout();
    auto* timeTips = new QLabel(tr("IP agent Remaining time"), stateWig);
    timeTips->setObjectName(QStringLiteral("timeTipsLbl"));
    m_timeValueLbl = new QLabel(stateWig);
    m_timeValueLbl->setObjectName(QStringLiteral("timeValueLbl"));
    timeColumn->addStretch();
    timeColumn->addWidget(timeTips);
    timeColumn->addWidget(m_timeValueLbl);
    timeColumn->addStretch();
    stateLayout->addLayout(timeColumn);
    stateLayout->addStretch();
    m_buyBtn = addRowButton(stateLayout, stateWig, QStringLiteral("buyBtn"), tr("buy"));
    connect(m_buyBtn, &QPushButton::clicked, this, &IpAgentRunPageView::sigBuy);
    layout->addWidget(stateWig);
    layout->addSpacing(8);

    // The switch row and the current-IP row in one box.
    auto* container = new QWidget(this);
    container->setObjectName(QStringLiteral("containerWig"));
    container->setAttribute(Qt::WA_StyledBackground);
    QVBoxLayout* containerLayout = newVBoxLayout();
    container->setLayout(containerLayout);

    QHBoxLayout* opLayout = nullptr;
    m_opWig = newRow(container, QStringLiteral("opWig"), &opLayout);
    opLayout->addWidget(new QLabel(tr("open ip proxy"), m_opWig), 0, Qt::AlignVCenter);
    opLayout->addStretch();
    const QColor purple(135, 86, 255);
    auto withAlpha = [purple](int alpha) {
        QColor c = purple;
        c.setAlpha(alpha);
        return c;
    };
    m_switch = new SlideSwitchControl(false, withAlpha(38), withAlpha(255), withAlpha(178), Qt::white, 10, 40, 20,
                                      m_opWig);
    m_switch->setFixedSize(40, 20);
    opLayout->addWidget(m_switch, 0, Qt::AlignVCenter);
    connect(m_switch, &SlideSwitchControl::toggled, this, &IpAgentRunPageView::onEnableAgent);
    containerLayout->addWidget(m_opWig);

    QHBoxLayout* ipLayout = nullptr;
    m_currentIpWig = newRow(container, QStringLiteral("currentIPWig"), &ipLayout);
    m_currentIpLbl = new QLabel(m_currentIpWig);
    m_currentIpLbl->setTextFormat(Qt::PlainText);
    ipLayout->addWidget(m_currentIpLbl, 0, Qt::AlignVCenter);
    ipLayout->addStretch();
    m_changeBtn = addRowButton(ipLayout, m_currentIpWig, QStringLiteral("changeIPBtn"), tr("change"));
    connect(m_changeBtn, &QPushButton::clicked, this, &IpAgentRunPageView::onChangeIpAddress);
    containerLayout->addWidget(m_currentIpWig);

    layout->addWidget(container);
    layout->addStretch();
}

void IpAgentRunPageView::openView()
{
    updateRemainingTime();
    refreshProxyState();
    // A lent device only informs: nothing that changes or buys a proxy.
    const bool lent = m_viewModel->isAccreditedDevice();
    m_opWig->setVisible(!lent);
    m_changeBtn->setVisible(!lent);
    m_buyBtn->setVisible(!lent);
    show();
    raise();
}

void IpAgentRunPageView::refreshProxyState()
{
    const bool enabled = m_viewModel->isEnabled();
    m_currentIpWig->setVisible(enabled);
    updateCurrentIp(m_viewModel->currentIp());
    setSwitchSilently(enabled);
}

void IpAgentRunPageView::setSwitchSilently(bool on)
{
    const QSignalBlocker block(m_switch);
    m_switch->setToggle(on);
}

void IpAgentRunPageView::onIpProxyDisabled(bool)
{
    refreshProxyState();
}

void IpAgentRunPageView::onIpProxyEnabled(bool)
{
    refreshProxyState();
}

void IpAgentRunPageView::updateRemainingTime()
{
    m_timeValueLbl->setText(m_viewModel->remainingTimeText());
}

void IpAgentRunPageView::updateCurrentIp(QString)
{
    m_currentIpLbl->setText(tr("Current IP:") + m_viewModel->currentIp());
}

void IpAgentRunPageView::closeView()
{
    hide();
}

void IpAgentRunPageView::onEnableAgent(bool enable)
{
    const QString interruption = enable
        ? tr("When enabling the proxy service on the cloud phone, there will be a brief interruption of the network.")
        : tr("When disabling the proxy service on the cloud phone, there will be a brief interruption of the network.");
    QDialog* dialog = confirm(interruption, enable ? tr("Whether to enable IP proxy") : tr("Whether to disable IP proxy"),
                              enable ? tr("Activate now") : tr("Stop now"), tr("Later please"), false);
    if (!dialog) {
        setSwitchSilently(!enable);
        return;
    }
    std::weak_ptr<IpAgentRunPageViewModel> weak = m_viewModel;
    connect(dialog, &QDialog::accepted, this, [weak, enable] {
        auto vm = weak.lock();
        if (!vm)
            return;
        if (enable)
            vm->openIpProxy();
        else
            vm->stopIpProxy();
    });
    connect(dialog, &QDialog::rejected, this, [this, enable] { setSwitchSilently(!enable); });
}

void IpAgentRunPageView::onChangeIpAddress()
{
    auto repository = getModel<RepositoryModel>();
    if (repository && repository->noMoreIpAgentRemind()) {
        m_viewModel->changeIpAddress();
        return;
    }
    ConfirmDialog* dialog
        = confirm(tr("After changing the IP, the cloud phone will experience a brief network interruption. "
                     "Do you want to update the IP immediately?"),
                  QString(), tr("sure"), tr("cancel"), true);
    if (!dialog)
        return;
    connect(dialog, &ConfirmDialog::sigNoMoreRemind, this, [this](bool checked) { m_noMoreRemind = checked; });
    // Cancelling with the box ticked also stops the question.
    auto remember = [this] {
        if (auto repo = getModel<RepositoryModel>())
            repo->setNoMoreIpAgentRemind(m_noMoreRemind);
    };
    connect(dialog, &QDialog::accepted, this, [this, remember] {
        m_viewModel->changeIpAddress();
        remember();
    });
    connect(dialog, &QDialog::rejected, this, remember);
}
