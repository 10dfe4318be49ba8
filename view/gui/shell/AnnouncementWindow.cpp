/*
 * Shows an announcement's HTML in a web view fixed inside a scroll area with hidden scroll bars,
 * plus an OK button that closes the window. Wheel events from the view are turned into scroll-bar
 * moves here. Link requests from the page and new-window requests from the view go to the view
 * model's openUrl instead of navigating the page.
 */
#include "AnnouncementWindow.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "BaseWebEnginePage.h"
#include "BaseWebEngineView.h"
#include "UxDefaultButton.h"
#include "ViewHelpers.h"
#include "WebEngineUtil.h"

AnnouncementWindow::AnnouncementWindow(OpenParams params)
    : ZorBaseWindow(std::move(params), false)
    , m_viewModel(std::make_shared<AnnouncementViewModel>(this))
{
    setupUi();
    m_viewModel->init(initParams());
}

AnnouncementWindow::~AnnouncementWindow() = default;

void AnnouncementWindow::setupUi()
{
    loadStyleSheet(":/style/announcementwindow.qss");
    setFixedWidth(462);
    QVBoxLayout* layout = newVBoxLayout();
    layout->setSpacing(24);
    setLayout(layout);

    layout->addWidget(newDialogTitleBar(this, tr("Annoucement"), { QStringLiteral("title"), QString(), Qt::AlignCenter }));

    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setObjectName("scrollArea");
    m_scrollArea->setFixedSize(438, 198);
    m_scrollArea->setContentsMargins(0, 0, 0, 0);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setWidgetResizable(true);

    // Created without a parent; setWidget below hands its ownership to the scroll area.
    m_webView = new BaseWebEngineView(nullptr);
    m_webView->setContentsMargins(0, 0, 0, 0);
    m_webView->setFixedWidth(418);
    m_webView->setContextMenuPolicy(Qt::NoContextMenu);
    m_webView->setMouseTracking(true);
    m_webView->setEmitNewWindowRequests(true);
    // With the default profile, the view gets a new page on it that forwards link requests;
    // otherwise the view's own page is set to forward them.
    if (QWebEngineProfile* profile = Util::uxDefaultProfile()) {
        auto* page = new BaseWebEnginePage(profile, m_webView);
        page->setEmitLinkRequests(true);
        m_webView->setPage(page);
        connect(page, &BaseWebEnginePage::sigUrlRequest, this, &AnnouncementWindow::onUrlRequest);
    } else if (BaseWebEnginePage* own = m_webView->basePage()) {
        // Without the default profile the view's private page still keeps
        // links out of the notice.
        own->setEmitLinkRequests(true);
        connect(own, &BaseWebEnginePage::sigUrlRequest, this, &AnnouncementWindow::onUrlRequest);
    }
    connect(m_webView, &BaseWebEngineView::onWheel, this, &AnnouncementWindow::onViewScroll);
    // New-window requests come from the view itself and take the same route as link requests.
    connect(m_webView, &BaseWebEngineView::sigUrlRequest, this, &AnnouncementWindow::onUrlRequest);
    m_scrollArea->setWidget(m_webView);
    layout->addWidget(m_scrollArea, 0, Qt::AlignHCenter);

    auto* ok = new UxDefaultButton(this);
    ok->setObjectName("ok");
    ok->setText(tr("OK"));
    ok->setFixedSize(96, 24);
    connect(ok, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    layout->addSpacing(24);
}

void AnnouncementWindow::setAnnouncement(std::string content, std::string)
{
    m_webView->setHtmlBody(content);
}

void AnnouncementWindow::onViewScroll(int delta)
{
    QScrollBar* bar = m_scrollArea->verticalScrollBar();
    // Half the wheel delta is subtracted: a delta of 120 moves the bar up by 60, and integer
    // division turns a delta of 1 into no movement.
    bar->setValue(bar->value() - delta / 2);
}

void AnnouncementWindow::onUrlRequest(QString url)
{
    // The URL is passed as UTF-8 bytes in a std::string.
    m_viewModel->openUrl(url.toUtf8().toStdString());
}
