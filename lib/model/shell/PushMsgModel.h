#pragma once
// The account's messages: whether there are any and how many are unread (for
// the title bar), one page of the list at a time (for the message centre),
// marking a message read, and the short age text of a message.
#include <cstdint>
#include <string>
#include <vector>

#include <QObject>

#include "Model.h"
#include "ModelResult.h"
#include "ModelType.h"
#include "NoticeRecords.h"
#include "PushDataType.h"

namespace PushMsg {
namespace QueryMsgs {
struct Res {
    std::vector<CommonDataType::PushMsg> messages; // in the server's order
};
}
}

class PushMsgModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = PushMsgModelType;
    // Messages asked for per page.
    static constexpr int kPageSize = 20;

    explicit PushMsgModel(QObject* parent = nullptr);
    void init() override;
    void uninit() override;

    bool hasMessages() const { return m_hasMessages; }
    int unreadCount() const { return m_unreadCount; }

    // The page after the message beforeId, or the first page when it is
    // empty. The callback runs on the GUI thread, on failure too, unless the
    // model is gone by then.
    void queryMsgs(std::string beforeId, ModelCallback<PushMsg::QueryMsgs::Res> callback);
    // Tells the server that one message was read; the new unread count
    // arrives through sigPushMsgStatusChanged.
    void markMsgsRead(std::string msgId);

    // "just now", "%1 minutes ago", "%1 hours ago", or a local date
    // ("MM-dd" within a year, else "yyyy-MM-dd"; future times too).
    static std::string formatMsgTime(int64_t createTime);
    static std::string formatMsgTime(int64_t createTime, int64_t now);

Q_SIGNALS:
    // After every update of hasMessages() and unreadCount(), changed or not.
    void sigPushMsgStatusChanged();

public Q_SLOTS:
    void onUserInfoUpdated();
    void onPushMessage(PushDataType::Message msg);
    void onPushReadMsgs(PushDataType::ReadMsgs readMsg);

private:
    void setStatus(bool hasMessages, int unreadCount);

    bool m_hasMessages = false;
    int m_unreadCount = 0;
};
