/*
 * Joins the message centre page to the push-message model. The list model's sigFetchMore lands in
 * onFetchMore, which queries messages before the given id and turns each into a MessageItem. Every
 * path clears the list's fetching flag so the view can ask again. The first page to arrive while
 * nothing is shown opens its first message through loadMsg. loadMsg copies the HTML into
 * msgContent and marks the message read both locally and on the server.
 */
#include "MessageCenterViewModel.h"

#include <QPointer>
#include <nlohmann/json.hpp>

#include "Log.h"
#include "PushMsgModel.h"
#include "ZorApplication.h"
#include "http.h"
#include "utils.h"

MessageCenterViewModel::MessageCenterViewModel(QObject* parent)
    : QObject(parent)
    , m_dataModel(new MessagesDataModel(this))
{
    connect(m_dataModel, &MessagesDataModel::sigFetchMore, this, &MessageCenterViewModel::onFetchMore);
}

MessageCenterViewModel::~MessageCenterViewModel() = default;

void MessageCenterViewModel::setMsgContent(const QString& msgContent)
{
    if (m_msgContent == msgContent)
        return;
    m_msgContent = msgContent;
    Q_EMIT msgContentChanged(m_msgContent);
}

void MessageCenterViewModel::setIsShowLoading(bool isShowLoading)
{
    if (m_isShowLoading == isShowLoading)
        return;
    m_isShowLoading = isShowLoading;
    Q_EMIT isShowLoadingChanged(m_isShowLoading);
}

void MessageCenterViewModel::onAttached(QString initParams)
{
    // The parameters carry nothing the page uses yet; a broken text is noted.
    try {
        const nlohmann::json parsed = nlohmann::json::parse(initParams.toStdString());
        (void)parsed;
    } catch (const std::exception& e) {
        LOG_AS("MessageCenterViewModel::onAttached", spdlog::level::err, "{}", e.what());
    }
    setIsShowLoading(true);
}

void MessageCenterViewModel::onFetchMore(std::string beforeId)
{
    auto model = getModel<PushMsgModel>();
    if (!model) {
        // Clearing the flag lets canFetchMore return true again on the view's next check.
        m_dataModel->setFetching(false);
        return;
    }
    // The answer may come after the page is destroyed. The QPointer turns null once this QObject
    // is deleted, and the callback then returns at once.
    QPointer<MessageCenterViewModel> self(this);
    model->queryMsgs(std::move(beforeId), [self](ModelResult result, PushMsg::QueryMsgs::Res res) {
        if (!self)
            return;
        // The loading state ends at the first answer of any kind, success or failure.
        self->setIsShowLoading(false);
        MessagesDataModel* list = self->m_dataModel;
        if (!result.success) {
            // The list view may ask again later.
            list->setFetching(false);
            return;
        }
        if (res.messages.empty()) {
            list->setFetching(false);
            // An empty page ends the paging for good.
            list->setNoMore();
            return;
        }
        QList<MessageItem> items;
        items.reserve(static_cast<int>(res.messages.size()));
        for (const auto& msg : res.messages) {
            MessageItem item;
            item.msgId = QString::fromStdString(msg.id);
            item.title = QString::fromStdString(msg.title);
            item.time = QString::fromStdString(PushMsgModel::formatMsgTime(msg.create_time));
            // Only status 1 counts as read; any other value is unread.
            item.isRead = msg.status == 1;
            item.content = QString::fromStdString(msg.content);
            items.append(item);
        }
        list->appendMsgs(items);
        list->setFetching(false);
        // items is never empty here, because an empty page returned above.
        if (self->m_msgContent.isEmpty())
            self->loadMsg(items.first().msgId);
    });
}

void MessageCenterViewModel::loadMsg(QString msgId)
{
    setMsgContent(m_dataModel->getMsgContent(msgId));
    if (m_dataModel->isMsgRead(msgId))
        return;
    // An id that is not listed counts as unread: the server is still told.
    m_dataModel->setMsgRead(msgId);
    if (auto model = getModel<PushMsgModel>())
        model->markMsgsRead(msgId.toStdString());
}

void MessageCenterViewModel::openUrl(QUrl url)
{
    const QString scheme = url.scheme();
    // Any other scheme, for example file or javascript, is logged and not opened.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        LOG_WARN("MessageCenterViewModel::openUrl: unsupported scheme: {}", scheme);
        return;
    }
    // Not from inside the page's navigation handler: the browser call waits
    // for the event loop.
    const QString text = url.toString();
    runOnMain([text] { Util::openUrl(text); });
}
