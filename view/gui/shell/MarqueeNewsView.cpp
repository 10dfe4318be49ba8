#include "MarqueeNewsView.h"

#include <QLabel>
#include <QVBoxLayout>

#include "Log.h"
#include "MarqueeModel.h"
#include "QuickViews.h"
#include "ViewHelpers.h"
#include "ZorApplication.h"
#include "ZorQuickBaseWindow.h"

MarqueeNewsView::MarqueeNewsView(QWidget* parent)
    : ZorBaseView(parent, OpenParams())
{
    loadStyleSheet(QStringLiteral(":/style/marqueenewsview.qss"));
    QVBoxLayout* layout = newVBoxLayout();
    setLayout(layout);

    // Made now, with the main window, so that the page's view model hears
    // the first news (loading the QML views if start-up has not yet).
    if (QWidget* page = QuickViews::createPage(this, QUrl(QStringLiteral("qrc:/qml/MarqueeNews/MarqueeNewsView.qml")),
                                               this, &m_quickView)) {
        layout->addWidget(page);
        return;
    }
    // Without the QML views the news is still shown, as a plain line.
    auto* line = new QLabel(this);
    line->setObjectName(QStringLiteral("plainNews"));
    line->setTextFormat(Qt::PlainText);
    line->setContentsMargins(32, 0, 32, 0);
    layout->addWidget(line);
    if (auto model = getModel<MarqueeModel>()) {
        connect(model.get(), &MarqueeModel::sigShowMarquee, line,
                [line](const std::string& msg) { line->setText(QString::fromStdString(msg)); });
    }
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
