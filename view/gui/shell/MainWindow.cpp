/*
 * Builds the main window: a navigation bar beside a title bar and a stack of four pages, of which
 * only the device page exists from the start. onTabChanged reports each tab click to
 * MainViewModel, makes or resets the purchase, IP-proxy and customer-service pages as needed, and
 * then shows the tab. Event-bus events can also reload the purchase and IP-proxy pages. Closing
 * goes through the view model's exit strategy unless closeWindow started it.
 */
#include "MainWindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "CouponsPromptDialog.h"
#include "DeviceMgtView.h"
#include "ExpandServicesView.h"
#include "Log.h"
#include "NavigateBar.h"
#include "PaymentView.h"
#include "TitlebarView.h"
#include "ViewHelpers.h"
#include "WebViews.h"
#include "ZorApplication.h"

namespace {
constexpr int kNavigateBarWidth = 81;
constexpr int kTitlebarHeight = 54;

// Tab ids from NavigateBar are used directly as stack indices, so these values must match both the
// bar's ids and the insertion order in setupUi.
enum PageIndex : int { kDevicePage = 0, kPurchasePage = 1, kIpAgentPage = 2, kCustomerServicePage = 3 };

// Replaces the stack's widget at index with a new one.
void replacePage(QStackedWidget* stack, int index, QWidget* page)
{
    // An index past the end gives null here, and insertWidget then appends the page instead.
    QWidget* old = stack->widget(index);
    if (old) {
        stack->removeWidget(old);
        // The old page is deleted at once, so no pointer to it may be kept elsewhere.
        delete old;
    }
    stack->insertWidget(index, page);
}
}

MainWindow::MainWindow(OpenParams params)
    : ZorBaseWindow(std::move(params), true)
    , m_viewModel(std::make_shared<MainViewModel>(this))
{
    setupUi();
    m_viewModel->init(initParams());
    // Without an application instance, the window runs with no event-bus connections.
    if (ZorApplication* app = ZorApplication::instance()) {
        ZorEventBus* bus = app->eventBus().get();
        connect(bus, qOverload<ZorEventDataType::ReloadPurchasePage>(&ZorEventBus::sigOnZorEvent), this,
                qOverload<ZorEventDataType::ReloadPurchasePage>(&MainWindow::onZorEvent));
        connect(bus, qOverload<ZorEventDataType::ReloadIpAgentService>(&ZorEventBus::sigOnZorEvent), this,
                qOverload<ZorEventDataType::ReloadIpAgentService>(&MainWindow::onZorEvent));
    }
    // Runs after init, since whether to remind is asked of the view model.
    setupCouponRemind();
}

MainWindow::~MainWindow() = default;

void MainWindow::setupUi()
{
    loadStyleSheet(":/style/mainwindow.qss");
    setMinimumSize(600, 400);
    resize(1160, 790);
    setObjectName("root");

    QHBoxLayout* mainLayout = newHBoxLayout();
    setLayout(mainLayout);

    m_navigateBar = new NavigateBar(this);
    m_navigateBar->setFixedWidth(kNavigateBarWidth);
    mainLayout->addWidget(m_navigateBar);

    QVBoxLayout* right = newVBoxLayout();
    right->setSizeConstraint(QLayout::SetNoConstraint);
    mainLayout->addLayout(right);

    m_titlebar = new TitlebarView(nullptr);
    m_titlebar->setFixedHeight(kTitlebarHeight);
    setTitleWidget(m_titlebar);
    right->addWidget(m_titlebar);
    connect(m_titlebar, &TitlebarView::sigMinimized, this, &QWidget::showMinimized);
    connect(m_titlebar, &TitlebarView::sigMaximized, this, [this]() {
        if (isMaximized())
            showNormal();
        else
            showMaximized();
    });
    connect(m_titlebar, &TitlebarView::sigClosed, this, &QWidget::close);

    // Made without a parent; adding it to the layout reparents it, as with the title bar.
    m_stack = new QStackedWidget();
    // The purchase, IP-proxy and customer-service pages are made on their
    // first visit (the last is a web page: the window needs no web engine to
    // appear).
    m_stack->insertWidget(kDevicePage, new DeviceMgtView(nullptr));
    m_stack->insertWidget(kPurchasePage, new QWidget());
    m_stack->insertWidget(kIpAgentPage, new QWidget());
    m_stack->insertWidget(kCustomerServicePage, new QWidget());
    right->addWidget(m_stack);

    connect(m_navigateBar, &NavigateBar::sigTabChanged, m_stack, [this](int id) { onTabChanged(id); });
    connect(m_navigateBar, &NavigateBar::sigHelpClicked, this, [this]() { m_viewModel->reportFaqTabClick(); });
    connect(m_navigateBar, &NavigateBar::sigSettingClicked, this,
            [this]() { m_viewModel->reportSettingTabClick(); });
}

void MainWindow::onTabChanged(int id)
{
    switch (id) {
    case kDevicePage:
        m_viewModel->reportDeviceTabClick();
        break;
    case kPurchasePage:
        m_viewModel->reportPurchaseTabClick();
        // Only a switch from another tab loads the page, at the tab the bar has pending, and that
        // pending tab is then reset to 0. Clicking the purchase tab while already on it changes
        // nothing.
        if (m_stack->currentIndex() != kPurchasePage) {
            showPaymentPage(m_navigateBar->pendingPurchaseTab());
            m_navigateBar->setPendingPurchaseTab(0);
        }
        break;
    case kIpAgentPage:
        m_viewModel->reportIpagentTabClick();
        // Every visit to the IP-proxy tab resets the page if it exists and makes it otherwise.
        if (auto* page = qobject_cast<ExpandServicesView*>(m_stack->widget(kIpAgentPage)))
            page->reset();
        else
            replacePage(m_stack, kIpAgentPage, new ExpandServicesView(nullptr));
        break;
    case kCustomerServicePage:
        // Made before the event below, which its view model answers.
        if (!m_customerServicePageMade) {
            // A null result keeps the placeholder and leaves the flag false, so the next visit
            // tries again; the tab still switches and the event is still sent.
            if (QWidget* page = WebViews::createCustomerServicePage()) {
                replacePage(m_stack, kCustomerServicePage, page);
                m_customerServicePageMade = true;
            }
        }
        if (ZorApplication* app = ZorApplication::instance())
            Q_EMIT app->eventBus()->sigOnZorEvent(ZorEventDataType::LoadCustomerService {});
        break;
    default:
        // Returns before setCurrentIndex, so an unknown id leaves the shown page unchanged.
        LOG_WARN("unknown tab {}", id);
        return;
    }
    m_stack->setCurrentIndex(id);
}

void MainWindow::showPaymentPage(int tab)
{
    // An existing page is reloaded at tab. The first call instead builds the page with default
    // OpenParams and does not pass tab.
    if (auto* page = qobject_cast<Payment::PaymentView*>(m_stack->widget(kPurchasePage)))
        page->reloadPage(tab);
    else
        replacePage(m_stack, kPurchasePage, new Payment::PaymentView(OpenParams {}, nullptr));
    m_stack->setCurrentIndex(kPurchasePage);
}

void MainWindow::setupCouponRemind()
{
    if (!m_viewModel->shouldShowCouponRemind())
        return;
    auto* dialog = new CouponsPromptDialog(this);
    // With this attribute, the close() in the handler below also deletes the dialog.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &CouponsPromptDialog::sigNeedShow, this, [this, dialog](bool show) {
        if (!show) {
            dialog->close();
            return;
        }
        // A layer over the whole main window; due again after the coming midnight.
        dialog->show();
        m_viewModel->deferCouponRemind();
    });
}

void MainWindow::onZorEvent(ZorEventDataType::ReloadPurchasePage)
{
    // Reloads the purchase page at its first tab and shows it, whichever tab was current.
    showPaymentPage(0);
}

void MainWindow::onZorEvent(ZorEventDataType::ReloadIpAgentService)
{
    // Does nothing while the IP-proxy page is still the placeholder, that is, before its tab was
    // first visited.
    auto* page = qobject_cast<ExpandServicesView*>(m_stack->widget(kIpAgentPage));
    if (!page)
        return;
    page->reset();
    if (ZorApplication* app = ZorApplication::instance())
        Q_EMIT app->eventBus()->sigOnZorEvent(ZorEventDataType::ShowIpAgentService {});
}

void MainWindow::closeWindow()
{
    m_closing = true;
    close();
}

void MainWindow::hideWindow()
{
    hide();
}

void MainWindow::showWindow()
{
    // showNormal brings the window back from a hidden, minimized or maximized state.
    showNormal();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_closing) {
        event->accept();
        return;
    }
    // The event is ignored, so the window stays open and the view model's exit strategy decides
    // what follows; only a close started by closeWindow is accepted.
    event->ignore();
    m_viewModel->applyExitStrategy();
}
