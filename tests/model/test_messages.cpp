// Messages model against the local operator stand-in: the unread count and
// the "has messages" flag follow the server's pages, the mark-read answers
// and the "message" / "read_msgs" pushes; pages are handed over as sent.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDateTime>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CommonRequest.h"
#include "PushMsgModel.h"
#include "PushSrv.h"
#include "StandInFixture.h"
#include "TestEnv.h"
#include "UserSessionModel.h"
#include "ZorApplication.h"

using nlohmann::json;

namespace {

// The same path serves both operations: pages are fetched with GET and the count and before_id
// parameters, and messages are marked read with a POST whose body carries id_arr.
const char* kPath = "/api/v2/push_msgs";

// Holds the model result together with the page handed to the callback, so a test can check both
// once the wait ends.
struct PageAnswer {
    ModelResult result;
    PushMsg::QueryMsgs::Res res;
};

// Each test gets a fresh, initialised model. Every status announcement is recorded as a
// (hasMessages, unread) pair, so tests compare the whole sequence of updates rather than only the
// final state.
class MessagesModel : public StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        model = std::make_shared<PushMsgModel>();
        model->init();
        // The values are read inside the handler, so each entry is the state right after that
        // update, and an announcement that changes nothing still adds an entry.
        QObject::connect(model.get(), &PushMsgModel::sigPushMsgStatusChanged, [this] {
            statuses.push_back({ model->hasMessages(), model->unreadCount() });
        });
    }

    // Wraps op and data as frame text and hands it to the push service as if it came off the
    // socket, so the service's own routing reaches the model.
    void push(const std::string& op, const json& data)
    {
        ZorApplication::instance()->pushService()->onPushMessage(json { { "op", op }, { "data", data } }.dump());
    }

    // Waits up to 15 s for the callback; on timeout the failed expectation is recorded and a
    // default-built answer is returned, so later checks fail on values instead of throwing.
    PageAnswer query(const std::string& beforeId)
    {
        std::optional<PageAnswer> out;
        model->queryMsgs(beforeId, [&out](ModelResult r, PushMsg::QueryMsgs::Res res) {
            out = PageAnswer { std::move(r), std::move(res) };
        });
        EXPECT_TRUE(TestEnv::waitFor([&] { return out.has_value(); }, 15000)) << "no answer";
        return out.value_or(PageAnswer {});
    }

    // Lets an answer already sent by the stand-in reach the model: a later
    // request of our own comes back after it.
    void settle()
    {
        server.reply("GET", "/api/v2/news/@current", StandIn::Reply::json({ { "id", "" } }));
        call<GetNewsResp>([](auto cb) { CommonRequest().getNews(cb); });
    }

    // Equality covers both fields, so EXPECT_EQ on a vector checks the whole sequence of
    // announcements.
    struct Status {
        bool hasMessages;
        int unread;
        bool operator==(const Status& o) const { return hasMessages == o.hasMessages && unread == o.unread; }
    };

    std::shared_ptr<PushMsgModel> model;
    std::vector<Status> statuses;
};

// Builds a page body whose messages get create_time counting down from 1718000000, newest first:
// ids {"m5","m4"} get 1718000000 and 1717999999, all unread (status 0).
json page(int unread, const std::vector<std::string>& ids)
{
    json messages = json::array();
    int64_t t = 1718000000;
    for (const auto& id : ids)
        messages.push_back({ { "id", id }, { "title", "T " + id }, { "content", "<p>" + id + "</p>" },
                             { "create_time", t-- }, { "status", 0 } });
    return { { "no_read_num", unread }, { "messages", messages } };
}

}

// Never initialised: no messages and zero unread before any page or push.
TEST_F(MessagesModel, StartsEmpty)
{
    auto fresh = std::make_shared<PushMsgModel>();
    EXPECT_FALSE(fresh->hasMessages());
    EXPECT_EQ(fresh->unreadCount(), 0);
}

// Pushed events set the count and always mean "there are messages"; every
// update is announced, changed or not.
TEST_F(MessagesModel, UnreadCountFollowsPushes)
{
    push("message", { { "no_read_num", 5 }, { "title", "Hi" }, { "msg_id", "m9" }, { "create_time", 1718000000 } });
    push("read_msgs", { { "no_read_num", 2 } });
    // A count of zero does not clear the flag; only a page without messages does, as later tests
    // show.
    push("read_msgs", { { "no_read_num", 0 } });
    push("read_msgs", { { "no_read_num", 0 } });
    // An empty "message" push still announces and sets the flag; the count reads 0 here, as it
    // already was.
    push("message", json::object());
    EXPECT_EQ(statuses, (std::vector<Status> { { true, 5 }, { true, 2 }, { true, 0 }, { true, 0 }, { true, 0 } }));
    EXPECT_TRUE(server.requestsTo(kPath).empty()) << "a push asks the server nothing";
}

// The user record's arrival fetches the first page: its count, and whether it
// held any message.
TEST_F(MessagesModel, FirstPageOnTheUserRecord)
{
    // Emitting the session's signal stands in for the user-record fetch that init hooked.
    Q_EMIT getModel<UserSessionModel>()->sigUserInfoUpdated();
    ASSERT_TRUE(TestEnv::waitFor([&] { return !statuses.empty(); }, 15000));
    // The stand-in's default page: three messages, two unread.
    EXPECT_EQ(statuses.back(), (Status { true, 2 }));

    const auto reqs = server.requestsTo(kPath);
    ASSERT_FALSE(reqs.empty());
    EXPECT_EQ(reqs.back().method, "GET");
    // The first page carries only the page size, no before_id.
    EXPECT_EQ(reqs.back().query, "count=20");
}

TEST_F(MessagesModel, AnAccountWithoutMessages)
{
    // The push produces the first entry, {true, 1}, so the page's answer is the second.
    push("message", { { "no_read_num", 1 } });
    server.reply("GET", kPath, StandIn::Reply::json(page(0, {})));
    // Calls the slot directly instead of going through the session's signal.
    model->onUserInfoUpdated();
    ASSERT_TRUE(TestEnv::waitFor([&] { return statuses.size() == 2; }, 15000));
    EXPECT_EQ(statuses.back(), (Status { false, 0 }));
}

TEST_F(MessagesModel, AFailedFirstPageChangesNothing)
{
    push("read_msgs", { { "no_read_num", 4 } });
    server.reply("GET", kPath, StandIn::Reply::error(500, 10001, "server busy", "服务繁忙"));
    model->onUserInfoUpdated();
    // Seeing the request is not enough: settle below makes sure its error answer has also been
    // handled before the statuses are checked.
    ASSERT_TRUE(TestEnv::waitFor([&] { return !server.requestsTo(kPath).empty(); }, 15000));
    settle();
    EXPECT_EQ(statuses, (std::vector<Status> { { true, 4 } }));
    EXPECT_TRUE(model->hasMessages());
    EXPECT_EQ(model->unreadCount(), 4);
}

// Pages go to the caller as the server sent them; each successful page also
// updates the two values, the empty last page included.
TEST_F(MessagesModel, PagesOfTheMessageCentre)
{
    // Chooses the page by before_id: none gives the first page, "m4" one more message, and any
    // other id an empty page whose count is 2.
    server.on("GET", kPath, [](const StandIn::Request& r) {
        const auto before = r.params.find("before_id");
        if (before == r.params.end())
            return StandIn::Reply::json(page(3, { "m5", "m4" }));
        if (before->second == "m4")
            return StandIn::Reply::json(page(3, { "m3" }));
        return StandIn::Reply::json(page(2, {}));
    });

    PageAnswer first = query("");
    EXPECT_TRUE(first.result.success);
    ASSERT_EQ(first.res.messages.size(), 2u);
    EXPECT_EQ(first.res.messages[0].id, "m5");
    EXPECT_EQ(first.res.messages[0].title, "T m5");
    EXPECT_EQ(first.res.messages[0].content, "<p>m5</p>");
    EXPECT_EQ(first.res.messages[0].create_time, 1718000000);
    EXPECT_EQ(first.res.messages[1].id, "m4");
    EXPECT_EQ(statuses.back(), (Status { true, 3 }));

    PageAnswer second = query("m4");
    ASSERT_EQ(second.res.messages.size(), 1u);
    EXPECT_EQ(second.res.messages[0].id, "m3");

    PageAnswer last = query("m3");
    EXPECT_TRUE(last.result.success);
    EXPECT_TRUE(last.res.messages.empty());
    // The flag follows whether the page held messages, the count follows no_read_num: an empty
    // page with count 2 gives {false, 2}.
    EXPECT_EQ(statuses.back(), (Status { false, 2 }));

    // An empty id sends no "before_id" at all; the page size is always 20.
    const auto reqs = server.requestsTo(kPath);
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].query, "count=20");
    EXPECT_EQ(reqs[0].params.count("before_id"), 0u);
    EXPECT_EQ(reqs[1].params.find("before_id")->second, "m4");
    EXPECT_EQ(reqs[2].params.find("count")->second, "20");
}

TEST_F(MessagesModel, AFailedPageIsReportedAndChangesNothing)
{
    push("read_msgs", { { "no_read_num", 7 } });
    server.reply("GET", kPath, StandIn::Reply::error(400, 40012, "bad before id", "参数错误"));
    // The callback gets success false, the server's code, the last argument of the error reply as
    // its message, and an empty page; no status is announced.
    PageAnswer a = query("nope");
    EXPECT_FALSE(a.result.success);
    EXPECT_EQ(a.result.code, 40012);
    EXPECT_EQ(a.result.message, "参数错误");
    EXPECT_TRUE(a.res.messages.empty());
    EXPECT_EQ(statuses, (std::vector<Status> { { true, 7 } }));
}

TEST_F(MessagesModel, AnAnswerAfterTheModelIsGoneIsDropped)
{
    // The page answer is delayed 300 ms and the model is dropped right after asking.
    StandIn::Reply slow = StandIn::Reply::json(page(1, { "m1" }));
    slow.delayMs = 300;
    server.reply("GET", kPath, slow);
    bool called = false;
    model->queryMsgs("", [&called](ModelResult, PushMsg::QueryMsgs::Res) { called = true; });
    model.reset();

    StandIn::Reply slower = StandIn::Reply::json({ { "id", "" } });
    slower.delayMs = 900;
    server.reply("GET", "/api/v2/news/@current", slower);
    // The news answer, delayed 900 ms, is waited for here, so by now the slower page answer has
    // also come back; the callback must not have run.
    call<GetNewsResp>([](auto cb) { CommonRequest().getNews(cb); });
    EXPECT_EQ(server.requestsTo(kPath).size(), 1u);
    EXPECT_FALSE(called);
}

// Marking one message read sends a one-element list; the answer's remaining
// unread count is taken, and "has messages" is set.
TEST_F(MessagesModel, MarkingAMessageRead)
{
    // has_no_read 1 becomes unread 1, with the flag set.
    server.reply("POST", kPath, StandIn::Reply::json({ { "has_no_read", 1 } }));
    model->markMsgsRead("msg-503");
    ASSERT_TRUE(TestEnv::waitFor([&] { return !statuses.empty(); }, 15000));
    EXPECT_EQ(statuses.back(), (Status { true, 1 }));

    const auto reqs = server.requestsTo(kPath);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].json(), (json { { "id_arr", { "msg-503" } } }));
}

TEST_F(MessagesModel, AFailedMarkReadChangesNothing)
{
    push("read_msgs", { { "no_read_num", 3 } });
    // No localised message is given, so the failure text is only the server's.
    server.reply("POST", kPath, StandIn::Reply::error(500, 1, "oops"));
    model->markMsgsRead("msg-1");
    ASSERT_TRUE(TestEnv::waitFor([&] { return !server.requestsTo(kPath).empty(); }, 15000));
    settle();
    EXPECT_EQ(statuses, (std::vector<Status> { { true, 3 } }));
    // Exactly one POST: the model does not repeat a failed mark-read.
    EXPECT_EQ(server.requestsTo(kPath).size(), 1u) << "no retry";
}

// The age text of a message at the edges of each range.
TEST(MessageTime, RelativeTextsAtTheEdges)
{
    const int64_t now = 1718000000;
    // Looks the text up in the "PushMsgModel" context and fills %1 only when n is given, so the
    // expected strings follow whatever catalogue is loaded.
    auto phrase = [](const char* text, int64_t n = -1) {
        QString s = QCoreApplication::translate("PushMsgModel", text);
        if (n >= 0)
            s = s.arg(n);
        return s.toStdString();
    };
    auto date = [now](int64_t age, const char* format) {
        // Dates are rendered in local time, so these expectations follow the machine's time zone.
        return QDateTime::fromSecsSinceEpoch(now - age, Qt::UTC).toLocalTime().toString(format).toStdString();
    };
    struct Case {
        int64_t age;
        std::string text;
    };
    // Ages of zero or less, future times included, give the full date; 1–59 s "just now"; 60–3599
    // s whole minutes rounded down (119 → 1); 3600–86399 s whole hours (86399 → 23); 86400 up to
    // 31535999 s month and day; 31536000 s (365 days) and over the full date again.
    const std::vector<Case> cases {
        { -86400 * 400, date(-86400 * 400, "yyyy-MM-dd") },
        { -5, date(-5, "yyyy-MM-dd") },
        { 0, date(0, "yyyy-MM-dd") },
        { 1, phrase("just now") },
        { 59, phrase("just now") },
        { 60, phrase("%1 minutes ago", 1) },
        { 119, phrase("%1 minutes ago", 1) },
        { 3599, phrase("%1 minutes ago", 59) },
        { 3600, phrase("%1 hours ago", 1) },
        { 86399, phrase("%1 hours ago", 23) },
        { 86400, date(86400, "MM-dd") },
        { 31535999, date(31535999, "MM-dd") },
        { 31536000, date(31536000, "yyyy-MM-dd") },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PushMsgModel::formatMsgTime(now - c.age, now), c.text) << "age " << c.age;

    // Spot checks of the texts themselves while no catalogue is loaded.
    if (phrase("just now") == "just now") {
        EXPECT_EQ(PushMsgModel::formatMsgTime(now - 60, now), "1 minutes ago");
        // 7300 s is 2.03 hours, rounded down to 2.
        EXPECT_EQ(PushMsgModel::formatMsgTime(now - 7300, now), "2 hours ago");
    }
    // The one-argument form measures from the clock.
    EXPECT_EQ(PushMsgModel::formatMsgTime(QDateTime::currentSecsSinceEpoch() - 7300), phrase("%1 hours ago", 2));
}
