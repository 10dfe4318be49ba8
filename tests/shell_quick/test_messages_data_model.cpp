// The message centre's list model on its own: roles, paging state, page
// insertion, duplicate pages and the read state.
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "MessagesDataModel.h"

// Tests MessagesDataModel on its own, with no server behind it. The helpers build MessageItem
// pages, and each test appends those pages and then checks the model through its roles, signals
// and log lines. LogCapture records the log output so that count, contains and hasLine can assert
// on the warnings and debug traces. The paging test connects to sigFetchMore and plays the
// server's part itself, by appending a page and then clearing the fetching flag.
Q_DECLARE_METATYPE(std::string)

namespace {

// Every text field is derived from the id, so tests can predict the values: item("m2", true) gives
// title "title m2", time "time m2", content "<p>m2</p>" and read true.
MessageItem item(const QString& id, bool read = false)
{
    MessageItem m;
    m.msgId = id;
    m.title = "title " + id;
    m.time = "time " + id;
    m.isRead = read;
    m.content = "<p>" + id + "</p>";
    return m;
}

// Reaches rows that the public index() refuses (a stale or foreign index).
struct IndexProbe : MessagesDataModel {
    using MessagesDataModel::createIndex;
};

// Turns Latin-1 ids into unread items, keeping the given order, which becomes the row order once
// the page is appended.
QList<MessageItem> page(std::initializer_list<const char*> ids)
{
    QList<MessageItem> out;
    for (const char* id : ids)
        out << item(QString::fromLatin1(id));
    return out;
}

}

TEST(MessagesDataModel, RolesAndTheirValues)
{
    MessagesDataModel model;
    const auto names = model.roleNames();
    struct Case {
        int role;
        QByteArray name;
        QVariant value;
    };
    model.appendMsgs({ item("m1", true) });
    // The roles are written as literal numbers: Qt::UserRole is 256, so the four roles are 257 to
    // 260. If the roles are renumbered, this test fails.
    const Case cases[] = {
        { Qt::UserRole + 1, "msg_id", QString("m1") },
        { 258, "msg_title", QString("title m1") },
        { 259, "msg_time", QString("time m1") },
        { 260, "msg_is_read", true },
    };
    EXPECT_EQ(names.size(), 4);
    for (const Case& c : cases) {
        EXPECT_EQ(names.value(c.role), c.name) << c.role;
        const QVariant v = model.data(model.index(0), c.role);
        EXPECT_EQ(v, c.value) << c.role;
        // Equal QVariants can still hold different types, so the type is compared as well; for
        // example, the read role must be a bool.
        EXPECT_EQ(v.userType(), c.value.userType()) << c.role;
    }
    // Any other role, the display role included, has no value.
    EXPECT_FALSE(model.data(model.index(0), Qt::DisplayRole).isValid());
    EXPECT_FALSE(model.data(model.index(0), Qt::UserRole + 5).isValid());
}

TEST(MessagesDataModel, RowCountAndRowsOutOfRange)
{
    IndexProbe model;
    model.appendMsgs(page({ "a", "b" }));
    EXPECT_EQ(model.rowCount(), 2);
    // A list has no children.
    EXPECT_EQ(model.rowCount(model.index(0)), 0);

    LogCapture log;
    // createIndex skips the range check in index(). With two rows, row 2 is one past the end and
    // row 5 is further out. Together with the invalid index below, these three calls make up the
    // count of 3.
    EXPECT_FALSE(model.data(model.createIndex(2, 0), MessagesDataModel::MsgIdRole).isValid());
    EXPECT_FALSE(model.data(model.createIndex(5, 0), MessagesDataModel::MsgIdRole).isValid());
    EXPECT_FALSE(model.data(QModelIndex(), MessagesDataModel::MsgIdRole).isValid());
    EXPECT_EQ(log.count("MessageDataModel::data index out of range"), 3u);
    EXPECT_TRUE(hasLine(log, "warning", "MessageDataModel::data index out of range"));
}

// fetchMore asks for the page after the last row and holds further requests
// until the answer; an empty page ends the list for good.
TEST(MessagesDataModel, PagingState)
{
    MessagesDataModel model;
    std::vector<std::string> asked;
    QObject::connect(&model, &MessagesDataModel::sigFetchMore, [&](std::string beforeId) { asked.push_back(beforeId); });

    LogCapture log;
    EXPECT_TRUE(model.canFetchMore(QModelIndex()));
    EXPECT_TRUE(hasLine(log, "debug", "MessagesDataModel::canFetchMore, true"));
    model.fetchMore(QModelIndex());
    // While a request is open, canFetchMore stays false until setFetching(false), so a scroll
    // cannot send a second request for the same page.
    EXPECT_TRUE(model.isFetching());
    EXPECT_FALSE(model.canFetchMore(QModelIndex()));
    EXPECT_TRUE(hasLine(log, "debug", "MessagesDataModel::canFetchMore, false"));
    EXPECT_TRUE(hasLine(log, "debug", "MessagesDataModel::fetchMore, beforeId="));

    // This is the reply: the page is appended, and then the flag is cleared by hand.
    model.appendMsgs(page({ "m9", "m8", "m7" }));
    model.setFetching(false);
    EXPECT_TRUE(model.canFetchMore(QModelIndex()));
    model.fetchMore(QModelIndex());
    // The before-id is the id of the last row (m9, m8, m7 gives m7). The first request, made on an
    // empty list, carried an empty id, as the asked vector shows.
    EXPECT_TRUE(hasLine(log, "debug", "MessagesDataModel::fetchMore, beforeId=m7"));

    model.setFetching(false);
    // After setNoMore, canFetchMore stays false even though fetching has been cleared.
    model.setNoMore();
    EXPECT_FALSE(model.canFetchMore(QModelIndex()));
    EXPECT_EQ(asked, (std::vector<std::string> { "", "m7" }));
}

TEST(MessagesDataModel, PagesAreInsertedAfterTheLastRow)
{
    MessagesDataModel model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // An empty page inserts nothing and emits no signal.
    model.appendMsgs({});
    EXPECT_EQ(inserted.count(), 0);

    model.appendMsgs(page({ "m9", "m8" }));
    model.appendMsgs(page({ "m7", "m6", "m5" }));
    ASSERT_EQ(inserted.count(), 2);
    // The rowsInserted arguments are parent, first and last. The first page covers rows 0 to 1,
    // and the second follows at rows 2 to 4.
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 0);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 1);
    EXPECT_EQ(inserted.at(1).at(1).toInt(), 2);
    EXPECT_EQ(inserted.at(1).at(2).toInt(), 4);

    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids << model.data(model.index(row), MessagesDataModel::MsgIdRole).toString();
    EXPECT_EQ(ids, QStringList({ "m9", "m8", "m7", "m6", "m5" }));
}

// A server that ignores the paging id sends a page whose first message is
// already listed: the whole page is dropped, also its new messages.
TEST(MessagesDataModel, APageStartingWithAListedMessageIsDropped)
{
    MessagesDataModel model;
    model.appendMsgs(page({ "m9", "m8" }));
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    LogCapture log;
    // Only the first id, m8, is checked. m7 is new but is lost together with the rest of the page.
    model.appendMsgs(page({ "m8", "m7" }));
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_TRUE(hasLine(log, "warning", "MessagesDataModel::appendMsgs, already exist, id=m8"));
}

TEST(MessagesDataModel, ReadStateAndContentById)
{
    MessagesDataModel model;
    model.appendMsgs({ item("m1"), item("m2", true), item("m3") });
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    EXPECT_FALSE(model.isMsgRead("m1"));
    EXPECT_TRUE(model.isMsgRead("m2"));
    EXPECT_FALSE(model.isMsgRead("nope"));

    model.setMsgRead("m3");
    EXPECT_TRUE(model.isMsgRead("m3"));
    EXPECT_TRUE(model.data(model.index(2), MessagesDataModel::MsgIsReadRole).toBool());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 2);
    EXPECT_EQ(changed.at(0).at(1).toModelIndex().row(), 2);
    // The signal covers only row 2 and names only role 260, the read role.
    EXPECT_EQ(changed.at(0).at(2).value<QVector<int>>(), QVector<int>({ 260 }));

    // An id that is not listed changes nothing.
    model.setMsgRead("nope");
    EXPECT_EQ(changed.count(), 1);

    LogCapture log;
    EXPECT_EQ(model.getMsgContent("m2"), "<p>m2</p>");
    EXPECT_FALSE(log.contains("not found"));
    // An unknown id returns a null QString and logs a warning, instead of failing.
    EXPECT_EQ(model.getMsgContent("nope"), QString());
    EXPECT_TRUE(hasLine(log, "warning", "MessageDataModel::getMsgContent not found, msgId=nope"));
}
