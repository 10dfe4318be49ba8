/*
 * Holds the news banner's text for its QML page. Each line the marquee model shows becomes
 * msgContent, which is announced only when it differs. The close button hands the drop back to
 * that model.
 */
#include "MarqueeNewsViewModel.h"

#include <nlohmann/json.hpp>

#include "Log.h"
#include "MarqueeModel.h"
#include "ZorApplication.h"

MarqueeNewsViewModel::MarqueeNewsViewModel(QObject* parent)
    : QObject(parent)
{
    // Hiding is not followed: the text stays while the device page hides the
    // whole banner.
    if (auto model = getModel<MarqueeModel>())
        connect(model.get(), &MarqueeModel::sigShowMarquee, this, &MarqueeNewsViewModel::onShowMarquee);
}

MarqueeNewsViewModel::~MarqueeNewsViewModel() = default;

void MarqueeNewsViewModel::setMsgContent(const QString& msgContent)
{
    if (m_msgContent == msgContent)
        return;
    m_msgContent = msgContent;
    Q_EMIT msgContentChanged(m_msgContent);
}

void MarqueeNewsViewModel::onShowMarquee(std::string msg)
{
    setMsgContent(QString::fromStdString(msg));
}

void MarqueeNewsViewModel::onAttached(QString initParams)
{
    try {
        // Only checks that the text parses: the result is discarded, and a parse error is logged
        // instead of thrown.
        const nlohmann::json parsed = nlohmann::json::parse(initParams.toStdString());
        (void)parsed;
    } catch (const std::exception& e) {
        LOG_AS("MarqueeNewsViewModel::onAttached", spdlog::level::err, "{}", e.what());
    }
}

void MarqueeNewsViewModel::hideMarquee()
{
    if (auto model = getModel<MarqueeModel>())
        model->hideMarquee(false);
}
