#include "MarqueeNewsView.h"

#include <QQmlContext>
#include <QQuickView>
#include <QVBoxLayout>

#include "Log.h"
#include "ViewHelpers.h"
#include "ZorQuickBaseWindow.h"

MarqueeNewsView::MarqueeNewsView(QWidget* parent)
    : ZorBaseView(parent, OpenParams())
{
    loadStyleSheet(QStringLiteral(":/style/marqueenewsview.qss"));
    QVBoxLayout* layout = newVBoxLayout();
    setLayout(layout);

    m_quickView = new QQuickView();
    m_quickView->setResizeMode(QQuickView::SizeRootObjectToView);
    // Set before the source so that the page's code finds it.
    m_quickView->rootContext()->setContextProperty(QStringLiteral("zorview"), this);
    m_quickView->setSource(QUrl(QStringLiteral("qrc:/qml/MarqueeNews/MarqueeNewsView.qml")));
    // The container takes the view over.
    layout->addWidget(QWidget::createWindowContainer(m_quickView, this));
}

MarqueeNewsView::~MarqueeNewsView() = default;

QString MarqueeNewsView::zorInitParams()
{
    try {
        return openParamsJson(initParams());
    } catch (const std::exception& e) {
        LOG_AS("MarqueeNewsView::zorInitParams", spdlog::level::err, "{}", e.what());
        return QStringLiteral("{}");
    }
}
