#pragma once
#include "ZorBaseView.h"

class QQuickView;

// The news banner over the device grid: hosts the QML page
// qrc:/qml/MarqueeNews/MarqueeNewsView.qml, which creates its view model
// (MarqueeNewsViewModel). The page sees this view as "zorview". The device
// page sizes it and shows or hides it. Without the QML views (their module
// missing) it shows the news as a plain line instead (quickView() null).
class MarqueeNewsView : public ZorBaseView {
    Q_OBJECT
public:
    explicit MarqueeNewsView(QWidget* parent = nullptr);
    ~MarqueeNewsView() override;

    // The open parameters as compact JSON text (always "{}" for this view).
    Q_INVOKABLE QString zorInitParams();

    QQuickView* quickView() const { return m_quickView; }

private:
    QQuickView* m_quickView = nullptr;
};
