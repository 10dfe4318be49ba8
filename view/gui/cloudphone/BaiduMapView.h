#pragma once
#include <functional>

#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include "BaseWebEnginePage.h"
#include "BaseWebEngineView.h"
#include "VirtualLocation.h"

class BaiduMapView;
class QWebChannel;

// What the map page reaches as "jsObject" on its web channel. Every call is
// handed to the view, which decides whether it is expected.
class BaiduMapJsObject : public QObject {
    Q_OBJECT
public:
    explicit BaiduMapJsObject(BaiduMapView* view);

    Q_INVOKABLE void mapDrag();
    Q_INVOKABLE void mapClicked(double lng, double lat);
    Q_INVOKABLE void searchCompleted(QVariantList searchResult);
    Q_INVOKABLE void getLocationPositionCompleted(double lng, double lat);

private:
    BaiduMapView* m_view;
};

// The web map of the virtual-location dialog: the shipped map page (which
// loads the vendor's map library when an access key is configured), the
// program's calls into it and the page's answers through "jsObject". Search
// answers and position answers count only while the view waits for one;
// points from the page count only when they are finite and in range. Search
// results come with the extra places that match the search text first.
class BaiduMapView : public BaseWebEngineView {
    Q_OBJECT
public:
    using Place = VirtualLocation::Place;

    explicit BaiduMapView(QWidget* parent);
    ~BaiduMapView() override;

    void getLocalPosition();
    void markOn(QPointF point);
    void moveTo(QPointF point);
    void markAndMoveTo(QPointF point);
    void scaleToFit(const QList<QPointF>& points);
    void search(const QString& text);
    // done(true) when the map could not be created (or the page cannot say);
    // not called once the view is gone.
    void checkError(std::function<void(bool)> done);

    // The script argument for a point: "new BMap.Point(lng, lat)", six
    // decimals each.
    static QString pointScript(QPointF point);
    // The base address the page is shown under: none, so that it runs in an
    // opaque origin and never in a local (file or resource) one.
    static QUrl mapPageUrl();

    bool searchPending() const { return m_searchPending; }
    bool pageFailed() const { return m_pageFailed; }

Q_SIGNALS:
    void mapClicked(QPointF point);
    void getLocationPositionCompleted(QPointF point);
    void mapDrag();
    void searchCompleted(QList<BaiduMapView::Place> searchResult);

public Q_SLOTS:
    void onMapDrag();
    void onMapClicked(double lng, double lat);
    void onSearchCompleted(QVariantList searchResult);
    void onLoadFinished(bool ok);
    void onGetLocationPositionCompleted(double lng, double lat);

private:
    void loadMapPage();
    void run(const QString& script);
    // A call that needs the vendor's map: dropped once the map is known to
    // be missing.
    void runOnMap(const QString& script);
    // A pending search is answered from the extra places alone (the page
    // cannot answer).
    void answerSearchWithoutPage();

    BaiduMapJsObject* m_bridge = nullptr;
    QWebChannel* m_channel = nullptr;
    QString m_lastSearch;
    bool m_searchPending = false;
    bool m_positionPending = false;
    bool m_pageFailed = false;
};
