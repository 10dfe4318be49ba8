#include "ZorQuickBaseWindow.h"

#include <QQmlContext>
#include <QQuickView>
#include <nlohmann/json.hpp>

#include "Log.h"
#include "OutsideHtml.h"

QString openParamsJson(const OpenParams& params)
{
    // nlohmann's objects keep their members sorted by key, byte-wise.
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, value] : params)
        object[key] = value;
    return QString::fromStdString(object.dump());
}

ZorQuickBaseWindow::ZorQuickBaseWindow(OpenParams params)
    : ZorBaseWindow(std::move(params), false)
{
}

ZorQuickBaseWindow::~ZorQuickBaseWindow() = default;

QWidget* ZorQuickBaseWindow::createQuickContainer(const QUrl& source)
{
    m_quickView = new QQuickView();
    m_quickView->setResizeMode(QQuickView::SizeRootObjectToView);
    m_quickView->rootContext()->setContextProperty("zorview", this);
    // Views that show the server's HTML build its document with the client's.
    static Util::OutsideHtmlDocuments documents;
    m_quickView->rootContext()->setContextProperty("outsideHtml", &documents);
    m_quickView->setSource(source);
    // The container takes the view over.
    return QWidget::createWindowContainer(m_quickView);
}

void ZorQuickBaseWindow::closeView()
{
    close();
}

QString ZorQuickBaseWindow::zorInitParams()
{
    try {
        return openParamsJson(initParams());
    } catch (const std::exception& e) {
        LOG_AS("ZorQuickBaseWindow::zorInitParams", spdlog::level::err, "{}", e.what());
        return QStringLiteral("{}");
    }
}

void ZorQuickBaseWindow::displayLoading(bool show)
{
    if (show)
        showLoadingWindow(tr("Loading"));
    else
        hideLoadingWindow();
}
