#include "ZorQuickBaseWindow.h"

#include <nlohmann/json.hpp>

#include "Log.h"
#include "QuickViews.h"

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
    if (QWidget* container = QuickViews::createPage(this, source, nullptr, &m_quickView))
        return container;
    // Without the QML views the window keeps its frame; whoever opens it
    // checks QuickViews::load() first and tells the user.
    return new QWidget();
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
