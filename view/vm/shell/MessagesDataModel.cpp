/*
 * Keeps the message pages in m_items in arrival order. The view calls canFetchMore, and fetchMore
 * raises m_fetching and emits sigFetchMore with the last row's id. The owner answers with
 * appendMsgs, then setFetching(false), and setNoMore when a page comes back empty. Lookups by id
 * scan the rows one by one through rowOf.
 */
#include "MessagesDataModel.h"

#include "Log.h"

MessagesDataModel::MessagesDataModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int MessagesDataModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent has no children.
    return parent.isValid() ? 0 : m_items.size();
}

QVariant MessagesDataModel::data(const QModelIndex& index, int role) const
{
    // An out-of-range row gives an invalid QVariant instead of failing.
    if (index.row() < 0 || index.row() >= m_items.size()) {
        LOG_WARN("MessageDataModel::data index out of range");
        return {};
    }
    const MessageItem& item = m_items.at(index.row());
    switch (role) {
    case MsgIdRole:
        return item.msgId;
    case MsgTitleRole:
        return item.title;
    case MsgTimeRole:
        return item.time;
    case MsgIsReadRole:
        return item.isRead;
    default:
        // The content is exposed through no role; it is read only through getMsgContent.
        return {};
    }
}

bool MessagesDataModel::canFetchMore(const QModelIndex& /*parent*/) const
{
    const bool can = !m_noMore && !m_fetching;
    LOG_DEBUG("MessagesDataModel::canFetchMore, {}", can);
    return can;
}

void MessagesDataModel::fetchMore(const QModelIndex& /*parent*/)
{
    // An empty list sends an empty id, which asks for the first page. Rows a, b, c send "c".
    const std::string beforeId = m_items.isEmpty() ? std::string() : m_items.last().msgId.toStdString();
    LOG_DEBUG("MessagesDataModel::fetchMore, beforeId={}", beforeId);
    m_fetching = true;
    Q_EMIT sigFetchMore(beforeId);
}

QHash<int, QByteArray> MessagesDataModel::roleNames() const
{
    return {
        { MsgIdRole, "msg_id" },
        { MsgTitleRole, "msg_title" },
        { MsgTimeRole, "msg_time" },
        { MsgIsReadRole, "msg_is_read" },
    };
}

int MessagesDataModel::rowOf(const QString& msgId) const
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).msgId == msgId)
            return i;
    }
    return -1;
}

void MessagesDataModel::appendMsgs(const QList<MessageItem>& items)
{
    if (items.isEmpty())
        return;
    // Only the first item is checked, so a repeated id later in a page is kept.
    if (rowOf(items.first().msgId) >= 0) {
        LOG_WARN("MessagesDataModel::appendMsgs, already exist, id={}", items.first().msgId);
        return;
    }
    const int first = m_items.size();
    // For example, with 10 rows and 5 new items the inserted range is rows 10 to 14.
    beginInsertRows(QModelIndex(), first, first + items.size() - 1);
    m_items.append(items);
    endInsertRows();
}

QString MessagesDataModel::getMsgContent(const QString& msgId) const
{
    const int row = rowOf(msgId);
    if (row < 0) {
        LOG_WARN("MessageDataModel::getMsgContent not found, msgId={}", msgId);
        return {};
    }
    return m_items.at(row).content;
}

bool MessagesDataModel::isMsgRead(const QString& msgId) const
{
    const int row = rowOf(msgId);
    return row >= 0 && m_items.at(row).isRead;
}

void MessagesDataModel::setMsgRead(const QString& msgId)
{
    const int row = rowOf(msgId);
    if (row < 0)
        return;
    m_items[row].isRead = true;
    const QModelIndex changed = index(row);
    // Only the read role of that one row is announced.
    Q_EMIT dataChanged(changed, changed, { MsgIsReadRole });
}

void MessagesDataModel::setFetching(bool fetching)
{
    // No signal is sent; the view learns of the change only when it next calls canFetchMore.
    m_fetching = fetching;
}

void MessagesDataModel::setNoMore()
{
    // Nothing in this class clears the flag once it is set.
    m_noMore = true;
}
