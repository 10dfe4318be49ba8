#pragma once
// The message centre's list: pages of messages in arrival order, fetched on
// demand by the list view (canFetchMore / fetchMore), with each row's read
// state and HTML content.
#include <string>

#include <QAbstractListModel>
#include <QList>
#include <QString>

// One row of the list. The time text is made once, when the row's page
// arrives.
struct MessageItem {
    QString msgId;
    QString title;
    QString time;
    bool isRead = false;
    QString content; // HTML
};

class MessagesDataModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        MsgIdRole = Qt::UserRole + 1, // "msg_id"
        MsgTitleRole,                 // "msg_title"
        MsgTimeRole,                  // "msg_time"
        MsgIsReadRole,                // "msg_is_read"
    };

    explicit MessagesDataModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // True unless the list is complete or a page request is outstanding.
    bool canFetchMore(const QModelIndex& parent) const override;
    // Asks for the page after the last row (sigFetchMore) and marks the
    // request outstanding.
    void fetchMore(const QModelIndex& parent) override;
    QHash<int, QByteArray> roleNames() const override;

    // Adds a page after the last row. A page whose first message is already
    // listed (a server that ignored the paging id) is dropped whole.
    void appendMsgs(const QList<MessageItem>& items);
    // The HTML of the message; empty for an id that is not listed.
    QString getMsgContent(const QString& msgId) const;
    // False for an id that is not listed.
    bool isMsgRead(const QString& msgId) const;
    // Marks the row read and announces the change of its read role only.
    void setMsgRead(const QString& msgId);
    void setFetching(bool fetching);
    // An empty page arrived: the list is complete, nothing more is asked.
    void setNoMore();

    bool isFetching() const { return m_fetching; }
    bool noMore() const { return m_noMore; }

Q_SIGNALS:
    void sigFetchMore(std::string beforeId);

private:
    int rowOf(const QString& msgId) const;

    QList<MessageItem> m_items;
    bool m_noMore = false;
    bool m_fetching = false;
};
