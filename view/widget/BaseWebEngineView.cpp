#include "BaseWebEngineView.h"

#include <QApplication>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWheelEvent>

#include "BaseWebEnginePage.h"
#include "OutsideHtml.h"
#include "WebEngineUtil.h"
#include "utils.h"

void BaseWebEngineUrlRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo&) { }

namespace {

// The page of a pop-up: the handlers of every page of ours (no dialog from
// its script), and nothing loads in it. Its first address is reported and
// refused; the blank document a pop-up starts with is all it ever holds.
class PopupPage : public BaseWebEnginePage {
    Q_OBJECT
public:
    using BaseWebEnginePage::BaseWebEnginePage;

signals:
    void sigFirstUrl(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        if (url.isEmpty() || url.toString() == QLatin1String("about:blank"))
            return true;
        if (isMainFrame && !m_reported) {
            m_reported = true;
            emit sigFirstUrl(url);
        }
        return false;
    }

private:
    bool m_reported = false;
};

}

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
    dropPopup();
    auto* popup = new BaseWebEngineView(nullptr);
    // Its own off-the-record profile keeps the pop-up away from the default
    // profile and its bridge script.
    auto* page = new PopupPage(popup->privateProfile(), popup);
    popup->setPage(page);
    connect(page, &PopupPage::sigFirstUrl, this, &BaseWebEngineView::openPopupUrl);
    // One that never goes anywhere (about:blank, a javascript: address) is
    // dropped after a while; a page may still send it on meanwhile.
    QTimer::singleShot(m_popupLifetimeMs, popup, [self = QPointer<BaseWebEngineView>(this), popup] {
        if (self && self->m_popup == popup)
            self->dropPopup();
    });
    m_popup = popup;
    return popup;
}

void BaseWebEngineView::dropPopup()
{
    if (!m_popup)
        return;
    disconnect(m_popup->page(), nullptr, this, nullptr);
    // Maybe inside the pop-up's own signal: delete it once that has returned.
    m_popup->deleteLater();
    m_popup = nullptr;
}

void BaseWebEngineView::openPopupUrl(const QUrl& url)
{
    if (m_emitNewWindowRequests)
        emit sigUrlRequest(url.toString(QUrl::DecodeReserved));
    else
        Util::openUrl(url.toString());
    dropPopup();
}

#include "BaseWebEngineView.moc"
