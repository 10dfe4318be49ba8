/*
 * Hosts the virtual-location map page in a web view and carries calls in both directions. The
 * program sends script strings to the page through runJavaScript. The page answers through the
 * BaiduMapJsObject bridge on a QWebChannel, which hands each call to the matching view slot. Three
 * flags shared by these methods control that traffic. m_searchPending and m_positionPending let
 * through only answers the view asked for. m_pageFailed is set when the page file cannot be
 * opened, the load fails or the page reports no map, and it turns map calls into no-ops. A search
 * made after that is still answered one event-loop turn later, from the extra places alone.
 */
#include "BaiduMapView.h"

#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebChannel>
#include <QWebEnginePage>

#include "BaseWebEnginePage.h"
#include "Log.h"
#include "WebEngineUtil.h"

// The bridge is parented to the view, so it is deleted with it.
BaiduMapJsObject::BaiduMapJsObject(BaiduMapView* view)
    : QObject(view)
    , m_view(view)
{
}

void BaiduMapJsObject::mapDrag()
{
    m_view->onMapDrag();
}

void BaiduMapJsObject::mapClicked(double lng, double lat)
{
    m_view->onMapClicked(lng, lat);
}

void BaiduMapJsObject::searchCompleted(QVariantList searchResult)
{
    m_view->onSearchCompleted(std::move(searchResult));
}

void BaiduMapJsObject::getLocationPositionCompleted(double lng, double lat)
{
    m_view->onGetLocationPositionCompleted(lng, lat);
}

BaiduMapView::BaiduMapView(QWidget* parent)
    : BaseWebEngineView(parent)
{
    // The bridge is registered under "jsObject" and attached to the page before any page is
    // loaded, so the bootstrap script finds it once the channel opens.
    m_bridge = new BaiduMapJsObject(this);
    m_channel = new QWebChannel(this);
    m_channel->registerObject(QStringLiteral("jsObject"), m_bridge);
    page()->setWebChannel(m_channel);
    // Connected before loadMapPage, so a failing load still reaches onLoadFinished.
    connect(this, &QWebEngineView::loadFinished, this, &BaiduMapView::onLoadFinished);
    loadMapPage();
}

BaiduMapView::~BaiduMapView()
{
    // Takes the bridge off the channel before the view's children are torn down.
    m_channel->deregisterObject(m_bridge);
}

void BaiduMapView::loadMapPage()
{
    QString bootstrap;
    // qwebchannel.js from Qt's resources defines QWebChannel. The appended lines open the channel
    // over qt.webChannelTransport and keep the bridge in the page-global jsObject.
    QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (channelScript.open(QIODevice::ReadOnly)) {
        const QString script = QString::fromLatin1(channelScript.readAll())
            + QStringLiteral("\n\n"
                             "var jsObject;\n"
                             "new QWebChannel(qt.webChannelTransport, function (channel) {\n"
                             "    jsObject = channel.objects.jsObject;\n"
                             "});\n");
        bootstrap = QStringLiteral("<script type=\"text/javascript\">\n") + script + QStringLiteral("\n</script>\n");
    } else {
        // Without the script the page still loads, but nothing in it can call back into the view;
        // m_pageFailed stays unset.
        LOG_ERROR("map page without bridge: {}", channelScript.errorString());
    }

    QFile pageFile(QStringLiteral(":/html/baidumap.html"));
    // Without the page file nothing is handed to the view. Setting m_pageFailed here turns later
    // map calls into no-ops and makes searches answer from the extra places.
    if (!pageFile.open(QIODevice::ReadOnly)) {
        LOG_ERROR("map page missing: {}", pageFile.errorString());
        m_pageFailed = true;
        return;
    }
    // An empty key is only logged; the page is still filled and shown.
    const QString key = VirtualLocation::mapAccessKey();
    if (key.isEmpty())
        LOG_INFO("no map access key configured: the map page shows no map");
    // The page bytes, key and script host go through fillMapPage. Its result, decoded as UTF-8,
    // gets the bridge bootstrap appended after the page's own markup.
    const QByteArray page = VirtualLocation::fillMapPage(pageFile.readAll(), key, VirtualLocation::mapScriptHost());
    // Without a base address the page has an opaque origin of its own, not
    // file:// (nor qrc:, which may still read files): whatever runs in it,
    // the vendor's script included, can read no local file.
    setHtml(QString::fromUtf8(page) + bootstrap, mapPageUrl());
}

QUrl BaiduMapView::mapPageUrl()
{
    return QUrl();
}

void BaiduMapView::run(const QString& script)
{
    // The script is sent without a result callback, so its errors are never seen here.
    page()->runJavaScript(script);
}

void BaiduMapView::runOnMap(const QString& script)
{
    // Without the vendor's library a call into the map only raises script
    // errors in the page.
    if (m_pageFailed)
        return;
    run(script);
}

// Example: QPointF(116.4, 39.9) gives "new BMap.Point(116.400000, 39.900000)". x is the longitude
// and y the latitude.
QString BaiduMapView::pointScript(QPointF point)
{
    return QStringLiteral("new BMap.Point(%1, %2)")
        .arg(VirtualLocation::coordinateText(point.x()), VirtualLocation::coordinateText(point.y()));
}

void BaiduMapView::getLocalPosition()
{
    // The flag is set before the call even when runOnMap drops it, and it stays set until a valid
    // position answer arrives.
    m_positionPending = true;
    runOnMap(QStringLiteral("getLocalPosition()"));
}

void BaiduMapView::markOn(QPointF point)
{
    // Points that fail validPoint are dropped without a log message.
    if (!VirtualLocation::validPoint(point))
        return;
    runOnMap(QStringLiteral("markOn(") + pointScript(point) + ')');
}

void BaiduMapView::moveTo(QPointF point)
{
    if (!VirtualLocation::validPoint(point))
        return;
    runOnMap(QStringLiteral("moveTo(") + pointScript(point) + ')');
}

void BaiduMapView::markAndMoveTo(QPointF point)
{
    // Moves first, then marks. Each call checks the point on its own, so an invalid point does
    // neither.
    moveTo(point);
    markOn(point);
}

void BaiduMapView::scaleToFit(const QList<QPointF>& points)
{
    // Invalid points are left out; with none left, the page still receives scaleToFit([]).
    QStringList parts;
    for (const QPointF& p : points) {
        if (VirtualLocation::validPoint(p))
            parts << pointScript(p);
    }
    runOnMap(QStringLiteral("scaleToFit([") + parts.join(',') + QStringLiteral("])"));
}

void BaiduMapView::search(const QString& text)
{
    // The text is kept so it can be merged with the page's answer, or answered from the extra
    // places alone.
    m_lastSearch = text;
    m_searchPending = true;
    if (m_pageFailed) {
        // The page cannot answer: the extra places still can, on the next
        // turn, as an answer from the page would come.
        QPointer<BaiduMapView> self(this);
        // Both the timer's context and the QPointer keep the deferred call from reaching a view
        // deleted in the meantime.
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->answerSearchWithoutPage();
        });
        return;
    }
    // The user's text goes in as a JSON string, never as script text.
    run(Util::jsCall(QStringLiteral("search"), { text }));
}

void BaiduMapView::answerSearchWithoutPage()
{
    // The flag is cleared before emitting, so a search is answered only once, by whichever of this
    // path and the page answers first.
    if (!m_searchPending)
        return;
    m_searchPending = false;
    // The page's result is passed as empty, so the answer holds only the extra places that match
    // m_lastSearch.
    emit searchCompleted(VirtualLocation::mergeSearchResults(m_lastSearch, {}));
}

void BaiduMapView::checkError(std::function<void(bool)> done)
{
    // A page already known to have failed is answered at once, synchronously, without asking the
    // page.
    if (m_pageFailed) {
        done(true);
        return;
    }
    QPointer<BaiduMapView> self(this);
    // The result callback can run after the view is gone, which the QPointer check guards against.
    page()->runJavaScript(QStringLiteral("error()"), [self, done = std::move(done)](const QVariant& result) {
        if (!self)
            return;
        // Only the page's plain "false" says the map is there; a script error
        // (no page function, no answer) counts as a failed map.
        const bool mapThere = result.type() == QVariant::Bool && !result.toBool();
        if (!mapThere) {
            // Failure is marked before the pending search is answered, so that answer and every
            // later call take the no-page path.
            self->m_pageFailed = true;
            self->answerSearchWithoutPage();
        }
        done(!mapThere);
    });
}

void BaiduMapView::onMapDrag()
{
    emit mapDrag();
}

void BaiduMapView::onMapClicked(double lng, double lat)
{
    const QPointF point(lng, lat);
    // x is the longitude and y the latitude, as in pointScript.
    if (!VirtualLocation::validPoint(point)) {
        LOG_WARN("map click with an invalid point ignored");
        return;
    }
    emit mapClicked(point);
}

void BaiduMapView::onSearchCompleted(QVariantList searchResult)
{
    // This also drops a second answer to the same search, since the first one clears the flag.
    if (!m_searchPending) {
        LOG_WARN("search answer from the map page ignored: no search pending");
        return;
    }
    m_searchPending = false;
    // The page's list goes through mergeSearchResults with the text the search was made with.
    emit searchCompleted(VirtualLocation::mergeSearchResults(m_lastSearch, searchResult));
}

void BaiduMapView::onLoadFinished(bool ok)
{
    // A successful load changes nothing; whether the map itself exists is only known through
    // checkError.
    if (!ok) {
        LOG_WARN("map page failed to load");
        m_pageFailed = true;
        answerSearchWithoutPage();
    }
}

void BaiduMapView::onGetLocationPositionCompleted(double lng, double lat)
{
    if (!m_positionPending) {
        LOG_WARN("position answer from the map page ignored: none asked for");
        return;
    }
    const QPointF point(lng, lat);
    // An invalid point leaves m_positionPending set, so a later valid answer still counts.
    if (!VirtualLocation::validPoint(point)) {
        LOG_WARN("position answer from the map page with an invalid point ignored");
        return;
    }
    m_positionPending = false;
    emit getLocationPositionCompleted(point);
}
