#include "CustomerServiceView.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QUrl>
#include <QWebChannel>

#include "BaseWebEnginePage.h"
#include "BaseWebEngineView.h"
#include "BridgeObject.h"
#include "Log.h"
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

    // The shared default profile carries the bridge script; without it the
    // view keeps its private page and the page simply has no bridge.
    if (QWebEngineProfile* profile = Util::uxDefaultProfile()) {
        m_page = new BaseWebEnginePage(profile, this);
        m_webView->setPage(m_page);
    }

    m_bridge = new BridgeObject(this);
    connect(m_bridge, &BridgeObject::sigUploadClientLog, this, &CustomerServiceView::onUploadClientLog);

    m_channel = new QWebChannel(this);
    m_channel->registerObject(QStringLiteral("Bridge"), m_bridge);
    if (m_page)
        m_page->setWebChannel(m_channel);
}

void CustomerServiceView::visitUrl(std::string url)
{
    const QUrl address(QString::fromStdString(url));
    // The address carries the session token: only its origin is logged.
    LOG_DEBUG("visitUrl {}",
              address.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment));
    if (!m_page)
        return;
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
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* refresh = menu->addAction(tr("Refresh"));
    connect(refresh, &QAction::triggered, this, [this] { m_viewModel->loadCustomerService(); });
    menu->popup(event->globalPos());
}
