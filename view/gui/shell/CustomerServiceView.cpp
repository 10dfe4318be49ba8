/*
 * Hosts the customer-service web page and a failure panel side by side, and swaps which one is
 * visible as each load starts and finishes. The view model supplies the address through visitUrl,
 * which binds the bridge to the page and that address before loading it. Page calls to the
 * bridge's uploadClientLog come back as a signal and are passed to the view model. The failure
 * panel's Refresh button and the right-click menu both ask the view model to load again, and the
 * destructor undoes the channel registration.
 */
#include "CustomerServiceView.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QUrl>
#include <QWebChannel>

#include "BaseWebEnginePage.h"
#include "BaseWebEngineView.h"
#include "BridgeObject.h"
#include "Log.h"
#include "UxDefaultButton.h"
#include "ViewHelpers.h"
#include "WebEngineUtil.h"

CustomerServiceView::CustomerServiceView(QWidget* parent)
    : ZorBaseView(parent, OpenParams())
    , m_viewModel(std::make_shared<CustomerServiceViewModel>(this))
{
    setupUi();
    m_viewModel->init(OpenParams());
}

CustomerServiceView::~CustomerServiceView()
{
    // The channel and the bridge are both children of this view, so the bridge is taken off the
    // channel here while both still exist.
    if (m_channel && m_bridge)
        m_channel->deregisterObject(m_bridge);
}

void CustomerServiceView::setupUi()
{
    loadStyleSheet(":/style/customerserviceview.qss");
    QHBoxLayout* layout = newHBoxLayout();
    setLayout(layout);

    m_webView = new BaseWebEngineView(nullptr);
    // Right clicks reach this view's own menu, never the browser's.
    m_webView->setContextMenuPolicy(Qt::NoContextMenu);
    layout->addWidget(m_webView);
    setupFailureState();
    layout->addWidget(m_failure);

    // The shared default profile carries the bridge script; without it the
    // view keeps its private page and the page simply has no bridge.
    if (QWebEngineProfile* profile = Util::uxDefaultProfile()) {
        // Parented to this view, not to the web view.
        m_page = new BaseWebEnginePage(profile, this);
        m_webView->setPage(m_page);
        // A new load hides the failure panel; a finished one shows it only when the load failed.
        connect(m_page, &QWebEnginePage::loadStarted, this, [this] { showFailure(false); });
        connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) { showFailure(!ok); });
    }

    m_bridge = new BridgeObject(this);
    connect(m_bridge, &BridgeObject::sigUploadClientLog, this, &CustomerServiceView::onUploadClientLog);

    m_channel = new QWebChannel(this);
    m_channel->registerObject(QStringLiteral("Bridge"), m_bridge);
    // Without m_page the channel is still built, but no page uses it.
    if (m_page)
        m_page->setWebChannel(m_channel);
}

void CustomerServiceView::setupFailureState()
{
    // The page's own failure look, without the address (it holds the token).
    m_failure = new QWidget(this);
    m_failure->setObjectName("loadFailure");
    QVBoxLayout* column = newVBoxLayout();
    m_failure->setLayout(column);
    auto* text = new QLabel(CustomerServiceViewModel::loadFailureText(), m_failure);
    text->setObjectName("failureText");
    text->setAlignment(Qt::AlignCenter);
    auto* refresh = new UxDefaultButton(m_failure);
    refresh->setObjectName("refreshBtn");
    refresh->setText(tr("Refresh"));
    connect(refresh, &QPushButton::clicked, this, [this] { m_viewModel->loadCustomerService(); });
    column->addStretch();
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(refresh, 0, Qt::AlignHCenter);
    column->addStretch();
    m_failure->hide();
}

void CustomerServiceView::showFailure(bool failed)
{
    m_webView->setVisible(!failed);
    m_failure->setVisible(failed);
}

void CustomerServiceView::visitUrl(std::string url)
{
    const QUrl address(QString::fromStdString(url));
    // The address carries the session token: only its origin is logged.
    LOG_DEBUG("visitUrl {}", Util::originText(address));
    // With no page on the default profile, the address is logged but never loaded.
    if (!m_page)
        return;
    // Binding before setUrl means the guard already knows the loaded address by the time the page
    // can call.
    m_bridge->bind(m_page, address);
    m_page->setUrl(address);
}

void CustomerServiceView::onUploadClientLog()
{
    m_viewModel->uploadClientLog();
}

void CustomerServiceView::contextMenuEvent(QContextMenuEvent* event)
{
    auto* menu = new QMenu(this);
    // Each right click builds a new menu, which deletes itself when closed; popup returns at once,
    // without waiting for a choice.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* refresh = menu->addAction(tr("Refresh"));
    connect(refresh, &QAction::triggered, this, [this] { m_viewModel->loadCustomerService(); });
    menu->popup(event->globalPos());
}
