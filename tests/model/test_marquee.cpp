// News banner model against the local operator stand-in: the current item is
// fetched on the user record, replaced and withdrawn by pushes, hidden when
// its end time passes (and the server asked again), and an end far ahead
// never overflows the timer.
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <QDateTime>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CommonRequest.h"
#include "LogCapture.h"
#include "MarqueeModel.h"
#include "PushSrv.h"
#include "StandInFixture.h"
#include "TestEnv.h"
#include "UserSessionModel.h"
#include "ZorApplication.h"

using nlohmann::json;

namespace {

const char* kPath = "/api/v2/news/@current";

int64_t nowSecs()
{
    return QDateTime::currentSecsSinceEpoch();
}

json news(const std::string& id, const std::string& content, int64_t end)
{
    return { { "id", id }, { "content", content }, { "valid_end_time", end } };
}

class MarqueeNews : public StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        model = std::make_shared<MarqueeModel>();
        model->init();
        QObject::connect(model.get(), &MarqueeModel::sigShowMarquee,
                         [this](std::string msg) { events.push_back("show:" + msg); });
        QObject::connect(model.get(), &MarqueeModel::sigHideMarquee, [this] { events.push_back("hide"); });
    }

    void push(const std::string& op, const json& data)
    {
        ZorApplication::instance()->pushService()->onPushMessage(json { { "op", op }, { "data", data } }.dump());
    }

    size_t queries() const { return server.requestsTo(kPath).size(); }

    bool waitForEvents(size_t n, int timeoutMs = 15000)
    {
        return TestEnv::waitFor([&] { return events.size() >= n; }, timeoutMs);
    }

    // Lets any answer already on its way reach the model: a later request
    // of our own comes back after it.
    void settle()
    {
        call<GetPushMsgsResp>([](auto cb) { CommonRequest().getPushMsgs(1, "", cb); });
    }

    std::shared_ptr<MarqueeModel> model;
    std::vector<std::string> events;
};

}

// The user record fetches the current item; the stand-in's default one ends
// years ahead, far beyond the longest single timer wait.
TEST_F(MarqueeNews, ShownOnTheUserRecordWithAFarEnd)
{
    LogCapture log;
    Q_EMIT getModel<UserSessionModel>()->sigUserInfoUpdated();
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(events[0], "show:新用户首单立减 5 元，欢迎体验云手机。");
    EXPECT_EQ(model->current().id, "news-88");
    EXPECT_EQ(model->current().valid_end_time, 1893456000);
    EXPECT_TRUE(log.contains("showing marquee id: news-88")) << log.text();

    // An interval that wrapped would fire at once (or never arm); the item
    // must stay on show.
    settle();
    QCoreApplication::processEvents();
    EXPECT_EQ(events.size(), 1u);
    EXPECT_FALSE(log.contains("marquee timeout")) << log.text();
}

// An end 4294968 s ahead is 4294968000 ms, which a 32-bit interval would
// wrap to 704 ms; the wait is capped instead, so nothing fires.
TEST_F(MarqueeNews, AnEndBeyondTheTimerRangeDoesNotWrap)
{
    int64_t clock = 1800000000;
    model->setClock([&clock] { return clock; });
    LogCapture log;
    push("news", news("n0", "Long run", clock + 4294968));
    ASSERT_EQ(events, std::vector<std::string> { "show:Long run" });
    TestEnv::waitFor([] { return false; }, 1200);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_FALSE(log.contains("marquee still valid")) << log.text();
    EXPECT_FALSE(log.contains("marquee timeout")) << log.text();
    EXPECT_EQ(queries(), 0u);
}

// With the longest wait shortened, a far end is reached in several waits:
// the item stays shown, nothing is asked, until its end time has come.
TEST_F(MarqueeNews, AFarEndIsReachedInSeveralWaits)
{
    int64_t clock = 1800000000;
    model->setClock([&clock] { return clock; });
    model->setMaxTimerInterval(20);
    LogCapture log;

    push("news", news("n1", "Spring sale", clock + 3600));
    ASSERT_EQ(events, std::vector<std::string> { "show:Spring sale" });
    TestEnv::waitFor([] { return false; }, 200); // several 20 ms waits
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(queries(), 0u);
    EXPECT_TRUE(log.contains("marquee still valid, 3600 s left")) << log.text();
    EXPECT_FALSE(log.contains("marquee timeout"));

    // The end time comes: hidden, then the server is asked for the next item.
    clock += 3600;
    ASSERT_TRUE(waitForEvents(2, 5000));
    EXPECT_EQ(events[1], "hide");
    EXPECT_TRUE(log.contains("info|onMarqueeTimeout|marquee timeout")) << log.text();
    EXPECT_TRUE(log.contains("recheck marquee")) << log.text();
    ASSERT_TRUE(TestEnv::waitFor([&] { return queries() == 1; }, 15000));
}

// A real end time two seconds ahead: shown, hidden when it passes, and the
// server asked again, whose current item is then shown.
TEST_F(MarqueeNews, HiddenWhenTheEndTimePassesThenAskedAgain)
{
    push("news", news("n2", "Ends soon", nowSecs() + 2));
    ASSERT_EQ(events, std::vector<std::string> { "show:Ends soon" });
    ASSERT_TRUE(waitForEvents(2, 5000));
    EXPECT_EQ(events[1], "hide");
    ASSERT_TRUE(waitForEvents(3));
    EXPECT_EQ(events[2], "show:新用户首单立减 5 元，欢迎体验云手机。");
    EXPECT_EQ(queries(), 1u);
}

// Items that end now or earlier, and answers without a line, only hide:
// nothing is asked again.
TEST_F(MarqueeNews, ExpiredOrEmptyItemsOnlyHide)
{
    struct Case {
        const char* name;
        json item;
    };
    const int64_t now = nowSecs();
    const std::vector<Case> cases {
        { "ends now", news("n3", "Old", now) },
        { "ended", news("n4", "Older", now - 100) },
        { "no end", news("n5", "Endless", 0) },
        // Its distance from now does not fit: it ended long ago, not far ahead.
        { "ended at the start of time", news("n7", "Ancient", std::numeric_limits<int64_t>::min()) },
        { "no content", news("n6", "", now + 3600) },
        { "nothing", json::object() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        push("news", c.item);
        EXPECT_EQ(events, std::vector<std::string> { "hide" });
        EXPECT_TRUE(model->current().id.empty());
    }
    // The same through an answer to a query.
    events.clear();
    server.reply("GET", kPath, StandIn::Reply::json(news("", "", 0)));
    model->queryLatestMarquee();
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(events, std::vector<std::string> { "hide" });
    settle();
    EXPECT_EQ(queries(), 1u);
}

TEST_F(MarqueeNews, APushReplacesTheCurrentItem)
{
    const int64_t end = nowSecs() + 3600;
    push("news", news("a", "First", end));
    push("news", news("b", "Second", end + 10));
    EXPECT_EQ(events, (std::vector<std::string> { "show:First", "show:Second" }));
    EXPECT_EQ(model->current().id, "b");

    // The replaced item's removal no longer concerns the banner.
    push("news_removed", { { "id", "a" } });
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(queries(), 0u);
}

// Withdrawal of the current item hides it and asks for the next; other ids,
// or no item at all, change nothing.
TEST_F(MarqueeNews, WithdrawnByAPush)
{
    LogCapture log;
    push("news_removed", { { "id", "x" } });
    push("news_removed", json::object()); // empty id while no item is current
    EXPECT_TRUE(events.empty());

    push("news", news("n7", "Withdraw me", nowSecs() + 3600));
    push("news_removed", { { "id", "other" } });
    EXPECT_EQ(events.size(), 1u);

    server.reply("GET", kPath, StandIn::Reply::json(news("n8", "Next line", nowSecs() + 3600)));
    push("news_removed", { { "id", "n7" } });
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[1], "hide");
    EXPECT_TRUE(log.contains("marquee news removed, id=n7")) << log.text();
    ASSERT_TRUE(waitForEvents(3));
    EXPECT_EQ(events[2], "show:Next line");
    EXPECT_EQ(queries(), 1u);
}

// Closing the banner drops the item without asking; it comes back only when
// a later query or push delivers it again.
TEST_F(MarqueeNews, ClosedByTheUser)
{
    int64_t clock = 1800000000;
    model->setClock([&clock] { return clock; });
    model->setMaxTimerInterval(20);
    push("news", news("n9", "Closable", clock + 60));
    model->hideMarquee(false);
    EXPECT_EQ(events, (std::vector<std::string> { "show:Closable", "hide" }));
    EXPECT_TRUE(model->current().content.empty());

    // The stopped timer does not come back to hide or ask.
    TestEnv::waitFor([] { return false; }, 150);
    clock += 60;
    TestEnv::waitFor([] { return false; }, 150);
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(queries(), 0u);

    push("news", news("n9", "Closable", clock + 60));
    EXPECT_EQ(events.back(), "show:Closable");
}

TEST_F(MarqueeNews, AFailedQueryIsLoggedAndChangesNothing)
{
    push("news", news("n10", "Stays", nowSecs() + 3600));
    events.clear();
    LogCapture log;
    server.reply("GET", kPath, StandIn::Reply::error(503, 50300, "maintenance", "系统维护中"));
    model->queryLatestMarquee();
    ASSERT_TRUE(TestEnv::waitFor([&] { return log.contains("queryLatestMarquee failed"); }, 15000));
    EXPECT_TRUE(log.contains("error|") && log.contains("MarqueeModel::queryLatestMarquee failed, msg: 系统维护中"))
        << log.text();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(model->current().id, "n10");
}

// Shut-down stops the timer: an item's end no longer hides or asks.
TEST_F(MarqueeNews, UninitStopsTheTimer)
{
    int64_t clock = 1800000000;
    model->setClock([&clock] { return clock; });
    model->setMaxTimerInterval(20);
    push("news", news("n11", "Until shut-down", clock + 1));
    model->uninit();
    clock += 10;
    TestEnv::waitFor([] { return false; }, 150);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(queries(), 0u);
}
