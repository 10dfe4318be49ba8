#include "BaseWebEngineView.h"

#include <QApplication>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWheelEvent>

#include "BaseWebEnginePage.h"
#include "OutsideHtml.h"
#include "WebEngineUtil.h"
#include "utils.h"

void BaseWebEngineUrlRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo&) { }

const char* BaseWebEngineView::htmlStyleBlock()
{
    return "<style type=\"text/css\">"
           "::-webkit-scrollbar {  width: 8px;}"
           "::-webkit-scrollbar-track {  background:transparent;}"
           "::-webkit-scrollbar-thumb {  background: rgba(255,255,255,0.1);  border-radius: 4px;}"
           "::-webkit-scrollbar-thumb:hover {  background: rgba(255,255,255,0.2);}"
           "::-webkit-scrollbar-thumb:active{  background: rgba(255,255,255,0.2);}"
           "a{  color: #03c47e;}"
           "img{  max-width: 400px;}"
           "div{  color:black;  font-size:14px;}"
           "</style>";
}

BaseWebEngineView::BaseWebEngineView(QWidget* parent)
    : QWebEngineView(parent)
{
    // Sees the wheel events of the browser's inner render widget.
    qApp->installEventFilter(this);
    setAttribute(Qt::WA_MouseTracking);
    // No storage name: off the record, nothing survives the view.
    m_profile = new QWebEngineProfile();
    auto* interceptor = new BaseWebEngineUrlRequestInterceptor(m_profile);
    m_profile->setUrlRequestInterceptor(interceptor);
    m_ownPage = new BaseWebEnginePage(m_profile, this);
    setPage(m_ownPage);
}

BaseWebEngineView::~BaseWebEngineView()
{
    // Pages must go before the profile they run in.
    delete m_popup.data();
    QWebEnginePage* current = page();
    if (current && current->parent() == this)
        delete current;
    delete m_ownPage.data();
    delete m_profile;
}

void BaseWebEngineView::setHtmlBody(const std::string& body)
{
    // The server's HTML: none of its scripts run, and it stays the only
    // document of the main frame (a refresh or a form goes nowhere).
    page()->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    if (auto* own = qobject_cast<BaseWebEnginePage*>(page()))
        own->setKeepsItsDocument(true);
    const QString document = Util::outsideHtmlDocument(
        QStringLiteral("<div>%1</div>").arg(QString::fromStdString(body)), QString::fromLatin1(htmlStyleBlock()),
        Util::OutsideImages::Https);
    setContent(document.toUtf8(), "text/html;charset=UTF-8", QUrl());
}

bool BaseWebEngineView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel && watched->parent() == this)
        wheelEvent(static_cast<QWheelEvent*>(event));
    return false;
}

void BaseWebEngineView::wheelEvent(QWheelEvent* event)
{
    const QPoint angle = event->angleDelta();
    emit onWheel(angle.y() != 0 ? angle.y() : angle.x());
    QWidget::wheelEvent(event);
}

QWebEngineView* BaseWebEngineView::createWindow(QWebEnginePage::WebWindowType)
{
    if (m_popup)
        m_popup->deleteLater();
    auto* popup = new BaseWebEngineView(nullptr);
    // A plain page: the popup's first address is all we want from it, and
    // its own off-the-record profile keeps the page away from the default
    // profile and its bridge script.
    auto* page = new QWebEnginePage(popup->privateProfile(), popup);
    Util::confineRemoteContent(page->settings());
    popup->setPage(page);
    connect(popup, &QWebEngineView::urlChanged, this, &BaseWebEngineView::openPopupUrl);
    m_popup = popup;
    return popup;
}

void BaseWebEngineView::openPopupUrl(const QUrl& url)
{
    if (url.isEmpty())
        return;
    if (m_emitNewWindowRequests)
        emit sigUrlRequest(url.toString(QUrl::DecodeReserved));
    else
        Util::openUrl(url.toString());
    if (m_popup) {
        disconnect(m_popup, nullptr, this, nullptr);
        // Inside the popup's own signal: delete it once that has returned.
        m_popup->deleteLater();
        m_popup = nullptr;
    }
}
