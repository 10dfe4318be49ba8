// The news banner against the local operator stand-in: its line follows the
// marquee news model (answers and pushes), the close button drops the item
// without a new query, and the line scrolls only when it does not fit.
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CommonRequest.h"
#include "LogCapture.h"
#include "MarqueeModel.h"
#include "MarqueeNewsView.h"
#include "MarqueeNewsViewModel.h"
#include "PushSrv.h"
#include "QuickTestSupport.h"
#include "StandInFixture.h"
#include "utils.h"

using nlohmann::json;

namespace {

const char* kNewsPath = "/api/v2/news/@current";
constexpr int kWait = 15000;

class MarqueeNews : public StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        model = getModel<MarqueeModel>();
        ASSERT_TRUE(model);
        model->hideMarquee(false);
        server.clearRequests();
    }

    void TearDown() override
    {
        model->hideMarquee(false);
        StandInFixture::TearDown();
    }

    void push(const std::string& op, const json& data)
    {
        ZorApplication::instance()->pushService()->onPushMessage(json { { "op", op }, { "data", data } }.dump());
    }

    void pushNews(const std::string& id, const std::string& content)
    {
        push("news", { { "id", id }, { "content", content }, { "valid_end_time", Util::currentSecs() + 3600 } });
    }

    // Lets answers already on their way arrive: one more request of our own
    // (not to the news path) comes back after them.
    void settle()
    {
        call<GetPushMsgsResp>([](auto cb) { CommonRequest().getPushMsgs(1, std::string(), cb); });
    }

    static QQuickItem* label(MarqueeNewsView& view) { return QuickTest::find<QQuickItem>(view.quickView(), "newsText"); }
    static QQuickItem* area(MarqueeNewsView& view) { return QuickTest::find<QQuickItem>(view.quickView(), "scrollArea"); }
    static QObject* timer(MarqueeNewsView& view) { return QuickTest::find<QObject>(view.quickView(), "scrollTimer"); }
    // Shows the banner at that width and waits until its page has the size.
    static void showAt(MarqueeNewsView& view, int width)
    {
        view.resize(width, 24);
        view.show();
        ASSERT_TRUE(TestEnv::waitFor(
            [&] {
                QQuickItem* root = view.quickView() ? view.quickView()->rootObject() : nullptr;
                return root && root->width() == width && root->height() == 24;
            },
            kWait));
    }

    static QString text(MarqueeNewsView& view) { return label(view) ? label(view)->property("text").toString() : QString(); }

    std::shared_ptr<MarqueeModel> model;
};

}

TEST_F(MarqueeNews, TheLineFollowsTheModel)
{
    QuickTest::WarningCollector warnings;
    MarqueeNewsView view;
    view.resize(600, 24);
    view.show();
    ASSERT_TRUE(view.quickView());
    ASSERT_TRUE(view.quickView()->errors().isEmpty()) << view.quickView()->errors().first().toString().toStdString();
    ASSERT_TRUE(label(view));
    EXPECT_EQ(view.zorInitParams(), "{}");
    EXPECT_EQ(text(view), QString());

    // A pushed item.
    pushNews("n1", "Spring sale: 20% off");
    EXPECT_EQ(text(view), "Spring sale: 20% off");

    // The server's current item (the stand-in's default).
    model->queryLatestMarquee();
    ASSERT_TRUE(TestEnv::waitFor([&] { return text(view) == QString::fromUtf8("新用户首单立减 5 元，欢迎体验云手机。"); }, kWait));

    // Hiding is the device page's business: the line stays as it was.
    QSignalSpy hidden(model.get(), &MarqueeModel::sigHideMarquee);
    push("news_removed", { { "id", "news-88" } });
    ASSERT_TRUE(TestEnv::waitFor([&] { return hidden.count() >= 1; }, kWait));
    EXPECT_EQ(text(view), QString::fromUtf8("新用户首单立减 5 元，欢迎体验云手机。"));

    // An item that is expired when it arrives is not shown.
    push("news", { { "id", "old" }, { "content", "Yesterday" }, { "valid_end_time", Util::currentSecs() - 1 } });
    EXPECT_NE(text(view), "Yesterday");

    TestEnv::waitFor([] { return false; }, 200);
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.text();
}

// The news line is the server's text: shown as typed, never as markup, so
// no image of it is loaded, local or remote.
TEST_F(MarqueeNews, HostileNewsIsShownAsPlainText)
{
    server.reply("GET", "/news.png", StandIn::Reply::text("not a picture", "image/png"));
    const std::string remote = server.baseUrl() + "/news.png";
    const std::string cases[] = {
        "<b>bold</b> & <i>italic</i>",
        "<img src=\"file:///etc/hostname\">",
        "<img src=\"" + remote + "\" width=500>",
        "<a href=\"https://evil.example/\">click</a>",
        "\u202Eevil news",
    };
    MarqueeNewsView view;
    ASSERT_NO_FATAL_FAILURE(showAt(view, 600));
    ASSERT_TRUE(label(view));
    int serial = 0;
    for (const std::string& content : cases) {
        SCOPED_TRACE(content);
        pushNews("h" + std::to_string(++serial), content);
        EXPECT_EQ(text(view), QString::fromStdString(content));
        EXPECT_EQ(label(view)->property("textFormat").toInt(), 0) << "not plain text";
    }
    settle();
    TestEnv::waitFor([&] { return !server.requestsTo("/news.png").empty(); }, 1000);
    EXPECT_TRUE(server.requestsTo("/news.png").empty()) << "the news line fetched a remote image";
}

// A page made after an item was announced does not ask for it: it waits for
// the next announcement.
TEST_F(MarqueeNews, APageDoesNotAskForAnEarlierItem)
{
    pushNews("n1", "Announced before the page");
    MarqueeNewsView view;
    view.resize(600, 24);
    view.show();
    EXPECT_EQ(text(view), QString());
    settle();
    EXPECT_TRUE(server.requestsTo(kNewsPath).empty());

    pushNews("n2", "Announced after");
    EXPECT_EQ(text(view), "Announced after");
}

// The close button drops the item without asking the server again; the
// line comes back only with a later announcement.
TEST_F(MarqueeNews, TheCloseButtonDropsTheItem)
{
    MarqueeNewsView view;
    showAt(view, 600);
    pushNews("n1", "Closable");
    ASSERT_EQ(model->current().id, "n1");
    QQuickItem* close = QuickTest::find<QQuickItem>(view.quickView(), "closeButton");
    ASSERT_TRUE(close);
    EXPECT_EQ(close->size(), QSizeF(12, 12));

    QSignalSpy hidden(model.get(), &MarqueeModel::sigHideMarquee);
    int shown = 0;
    QObject::connect(model.get(), &MarqueeModel::sigShowMarquee, &view, [&shown] { ++shown; });
    const QPointF centre = close->mapToScene(QPointF(6, 6));
    QTest::mouseClick(view.quickView(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    ASSERT_TRUE(TestEnv::waitFor([&] { return hidden.count() == 1; }, kWait));
    EXPECT_TRUE(model->current().id.empty());
    EXPECT_TRUE(model->current().content.empty());
    settle();
    EXPECT_TRUE(server.requestsTo(kNewsPath).empty()) << "closing asked the server again";
    EXPECT_EQ(shown, 0);

    pushNews("n2", "Back again");
    EXPECT_EQ(text(view), "Back again");
}

// A line that fits stands still at the left; a longer one moves left, and
// once it has left the banner it comes back in from the right edge. A new
// line or a new width starts over from the left.
TEST_F(MarqueeNews, ScrollingOnlyWhenTheLineDoesNotFit)
{
    MarqueeNewsView view;
    showAt(view, 300);
    QQuickItem* line = label(view);
    QQuickItem* box = area(view);
    QObject* tick = timer(view);
    ASSERT_TRUE(line && box && tick);
    // The banner's margins: 16 around the frame, 16 inside it.
    EXPECT_EQ(box->width(), 300 - 4 * 16);

    pushNews("s", "Short");
    TestEnv::waitFor([] { return false; }, 150);
    EXPECT_FALSE(tick->property("running").toBool());
    EXPECT_EQ(line->x(), 0);

    const std::string longLine = "A long news line that cannot fit into the banner at all, so it scrolls";
    pushNews("l", longLine);
    ASSERT_GT(line->width(), box->width());
    EXPECT_TRUE(tick->property("running").toBool());
    ASSERT_TRUE(TestEnv::waitFor([&] { return line->x() <= -3; }, kWait));
    const qreal before = line->x();
    ASSERT_TRUE(TestEnv::waitFor([&] { return line->x() < before; }, kWait)) << "it keeps moving left";

    // Just about to leave, stepped by hand: the step that takes the line past
    // the left edge puts it there, and the one after brings it in at the
    // right edge.
    tick->setProperty("running", false);
    const int leaving = -static_cast<int>(line->width());
    box->setProperty("position", leaving);
    ASSERT_TRUE(QMetaObject::invokeMethod(tick, "triggered"));
    EXPECT_EQ(line->x(), leaving - 1);
    EXPECT_EQ(box->property("position").toInt(), box->width());
    ASSERT_TRUE(QMetaObject::invokeMethod(tick, "triggered"));
    EXPECT_EQ(line->x(), box->width() - 1);
    EXPECT_EQ(box->property("position").toInt(), box->width() - 1);
    tick->setProperty("running", true);
    ASSERT_TRUE(TestEnv::waitFor([&] { return line->x() < box->width() - 1; }, kWait)) << "and moves on";

    // A new line starts from the left edge.
    box->setProperty("position", 0);
    ASSERT_TRUE(TestEnv::waitFor([&] { return line->x() < 0; }, kWait));
    pushNews("l2", longLine + " again");
    EXPECT_EQ(line->x(), 0);
    EXPECT_EQ(box->property("position").toInt(), 0);
    EXPECT_TRUE(tick->property("running").toBool());

    // Wide enough: it stops at the left. Narrow again: it scrolls again.
    ASSERT_TRUE(TestEnv::waitFor([&] { return line->x() < 0; }, kWait));
    showAt(view, 2400);
    EXPECT_FALSE(tick->property("running").toBool());
    EXPECT_EQ(line->x(), 0);
    showAt(view, 300);
    EXPECT_TRUE(tick->property("running").toBool());
    EXPECT_LE(line->x(), 0);
    EXPECT_GE(line->x(), -3);
}

TEST(MarqueeNewsViewModel, AttachingParsesTheParameters)
{
    for (const char* params : { "{}", "{\"a\":\"1\"}", "{oops", "" }) {
        MarqueeNewsViewModel vm;
        LogCapture log;
        vm.onAttached(QString::fromLatin1(params));
        const bool broken = params[0] == '\0' || std::string(params) == "{oops";
        EXPECT_EQ(log.contains("error|MarqueeNewsViewModel::onAttached|"), broken) << params;
    }
    MarqueeNewsViewModel vm;
    QSignalSpy changed(&vm, &MarqueeNewsViewModel::msgContentChanged);
    vm.onShowMarquee("中文 line");
    vm.onShowMarquee("中文 line");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(vm.msgContent(), QString::fromUtf8("中文 line"));
}
