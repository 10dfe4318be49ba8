/*
 * Keeps the unread-message state for the title bar and pages through the message list. The state
 * has three sources: the first page fetched when the user record arrives, pushed messages and read
 * receipts, and the answers to page queries and mark-read requests. Each source goes through
 * setStatus, which emits sigPushMsgStatusChanged. Every request captures a QPointer, so an answer
 * that arrives after the model is destroyed is dropped.
 */
#include "PushMsgModel.h"

#include <utility>

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>

#include "CommonRequest.h"
#include "OutsideNumbers.h"
#include "PushSrv.h"
#include "UserSessionModel.h"
#include "ZorApplication.h"
#include "utils.h"

PushMsgModel::PushMsgModel(QObject* parent)
    : QObject(parent)
{
}

void PushMsgModel::init()
{
    // If there is no session model or push service at init, those updates are never followed,
    // because nothing connects them later.
    if (auto session = getModel<UserSessionModel>())
        connect(session.get(), &UserSessionModel::sigUserInfoUpdated, this, &PushMsgModel::onUserInfoUpdated);
    if (ZorApplication* app = ZorApplication::instance()) {
        if (auto push = app->pushService()) {
            connect(push.get(), &PushSrv::sigPushMessage, this, &PushMsgModel::onPushMessage);
            connect(push.get(), &PushSrv::sigPushReadMsgs, this, &PushMsgModel::onPushReadMsgs);
        }
    }
}

void PushMsgModel::uninit() { }

void PushMsgModel::setStatus(bool hasMessages, int unreadCount)
{
    // Both fields are written before the signal, so slots that read hasMessages() and
    // unreadCount() see the new pair.
    m_unreadCount = unreadCount;
    m_hasMessages = hasMessages;
    Q_EMIT sigPushMsgStatusChanged();
}

void PushMsgModel::onUserInfoUpdated()
{
    QPointer<PushMsgModel> self(this);
    // An empty beforeId asks for the first page. Only its emptiness and the unread count are kept,
    // and the messages themselves are discarded.
    CommonRequest().getPushMsgs(kPageSize, std::string(), [self](const GetPushMsgsResp& resp) {
        if (!self || !resp.ok)
            return;
        self->setStatus(!resp.messages.empty(), resp.no_read_num);
    });
}

void PushMsgModel::onPushMessage(PushDataType::Message msg)
{
    // Only the count is taken: an open message centre shows the new message
    // the next time it is opened.
    setStatus(true, msg.no_read_num);
}

void PushMsgModel::onPushReadMsgs(PushDataType::ReadMsgs readMsg)
{
    // hasMessages is set true whatever the count, even when the count is zero.
    setStatus(true, readMsg.no_read_num);
}

void PushMsgModel::queryMsgs(std::string beforeId, ModelCallback<PushMsg::QueryMsgs::Res> callback)
{
    QPointer<PushMsgModel> self(this);
    CommonRequest().getPushMsgs(kPageSize, std::move(beforeId),
                                [self, callback = std::move(callback)](const GetPushMsgsResp& resp) {
                                    // When the model is gone the caller's callback is skipped too,
                                    // not only the status update.
                                    if (!self)
                                        return;
                                    // The empty page that ends the list says "no messages" too.
                                    if (resp.ok)
                                        self->setStatus(!resp.messages.empty(), resp.no_read_num);
                                    if (callback)
                                        callback(ModelResult(resp), PushMsg::QueryMsgs::Res { resp.messages });
                                });
}

void PushMsgModel::markMsgsRead(std::string msgId)
{
    QPointer<PushMsgModel> self(this);
    CommonRequest().markMsgsRead({ std::move(msgId) }, [self](const MarkMsgsReadResp& resp) {
        if (!self || !resp.ok)
            return;
        self->setStatus(true, resp.has_no_read);
    });
}

std::string PushMsgModel::formatMsgTime(int64_t createTime)
{
    return formatMsgTime(createTime, Util::currentSecs());
}

std::string PushMsgModel::formatMsgTime(int64_t createTime, int64_t now)
{
    constexpr int64_t kMinute = 60;
    constexpr int64_t kHour = 3600;
    constexpr int64_t kDay = 86400;
    constexpr int64_t kYear = 365 * kDay;

    // Worked ages (now minus createTime): 45 gives "just now", 150 gives "2 minutes ago", 7200
    // gives "2 hours ago", 90000 gives a local "MM-dd", and 0 or a negative age gives the full
    // "yyyy-MM-dd".
    const int64_t age = Util::saturatingSub(now, createTime);
    // The timestamp is read as UTC epoch seconds and shown in the local zone, so the date part
    // follows the user's clock.
    const QDateTime local = QDateTime::fromSecsSinceEpoch(createTime, Qt::UTC).toLocalTime();
    QString text;
    if (age <= 0)
        text = local.toString(QStringLiteral("yyyy-MM-dd"));
    else if (age < kMinute)
        text = QCoreApplication::translate("PushMsgModel", "just now");
    else if (age < kHour)
        text = QCoreApplication::translate("PushMsgModel", "%1 minutes ago").arg(age / kMinute);
    else if (age < kDay)
        text = QCoreApplication::translate("PushMsgModel", "%1 hours ago").arg(age / kHour);
    else if (age < kYear)
        text = local.toString(QStringLiteral("MM-dd"));
    else
        text = local.toString(QStringLiteral("yyyy-MM-dd"));
    return text.toStdString();
}
