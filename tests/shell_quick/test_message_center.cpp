// The message centre against the local operator stand-in: paging through the
// messages model, opening and marking messages read, links, and the window
// with its QML page (loading box, rows, clicks, web view).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../view/ViewTestSupport.h"
#include "CommonRequest.h"
#include "LoadingWindow.h"
#include "LogCapture.h"
#include "MessageCenterViewModel.h"
#include "MessageCenterWindow.h"
#include "PlatformShell.h"
#include "PushMsgModel.h"
#include "QuickTestSupport.h"
#include "StandInFixture.h"
#include "ViewTypes.h"
#include "ZorViewManagerImpl.h"

using nlohmann::json;

namespace {

const char* kPath = "/api/v2/push_msgs";
constexpr int kWait = 15000;
// Web pages start a renderer process: give them longer.
constexpr int kPageWait = 30000;
// The text of the element "c" of a message, empty while there is none.
const QString kText = QStringLiteral("document.getElementById('c') ? document.getElementById('c').textContent : ''");

struct Msg {
    std::string id;
    int status = 0;
    std::string content; // "<p>" + id + "</p>" when empty
};

json pageJson(const std::vector<Msg>& msgs, int unread = 1)
{
    json messages = json::array();
    int64_t t = 1718000000;
    for (const Msg& m : msgs)
        messages.push_back({ { "id", m.id },
                             { "title", "Title " + m.id },
                             { "content", m.content.empty() ? "<p>" + m.id + "</p>" : m.content },
                             { "create_time", t-- },
                             { "status", m.status } });
    return { { "no_read_num", unread }, { "messages", messages } };
}

std::vector<Msg> ids(const std::string& prefix, int from, int count)
{
    std::vector<Msg> out;
    for (int i = 0; i < count; ++i)
        out.push_back({ prefix + std::to_string(from - i) });
    return out;
}

class MessageCenter : public StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        // A new page answer and mark-read answer per test.
        server.reply("POST", kPath, StandIn::Reply::json({ { "has_no_read", 0 } }));
    }

    void TearDown() override
    {
        Platform::setUrlOpener({});
        ViewTest::flushDeletes();
        StandInFixture::TearDown();
    }

    // Answers each "before_id" (empty: the first page) with its page; any
    // other id gets an empty page.
    void pages(std::map<std::string, json> byBeforeId)
    {
        server.on("GET", kPath, [byBeforeId = std::move(byBeforeId)](const StandIn::Request& r) {
            const auto before = r.params.find("before_id");
            const std::string key = before == r.params.end() ? std::string() : before->second;
            const auto it = byBeforeId.find(key);
            return StandIn::Reply::json(it == byBeforeId.end() ? pageJson({}, 0) : it->second);
        });
    }

    std::vector<std::string> askedBeforeIds() const
    {
        std::vector<std::string> out;
        for (const auto& r : server.requestsTo(kPath)) {
            if (r.method != "GET")
                continue;
            const auto before = r.params.find("before_id");
            out.push_back(before == r.params.end() ? "<none>" : before->second);
            EXPECT_EQ(r.params.find("count")->second, "20");
        }
        return out;
    }

    // The ids of every mark-read request, in order.
    std::vector<std::string> markedRead() const
    {
        std::vector<std::string> out;
        for (const auto& r : server.requestsTo(kPath)) {
            if (r.method != "POST")
                continue;
            const json body = r.json();
            EXPECT_EQ(body["id_arr"].size(), 1u) << body.dump();
            for (const auto& id : body["id_arr"])
                out.push_back(id.get<std::string>());
        }
        return out;
    }

    // Requests one page through the list model and waits for its answer.
    void fetchPage(MessageCenterViewModel& vm)
    {
        MessagesDataModel* list = vm.messages();
        ASSERT_TRUE(list->canFetchMore(QModelIndex()));
        list->fetchMore(QModelIndex());
        ASSERT_TRUE(TestEnv::waitFor([&] { return !list->isFetching(); }, kWait)) << "no page answer";
    }

    // Lets answers already on their way arrive: one more request of our own
    // comes back after them.
    void settle()
    {
        server.reply("GET", "/api/v2/news/@current", StandIn::Reply::json({ { "id", "" } }));
        call<GetNewsResp>([](auto cb) { CommonRequest().getNews(cb); });
    }

    static QStringList rowIds(MessagesDataModel* list)
    {
        QStringList out;
        for (int row = 0; row < list->rowCount(); ++row)
            out << list->data(list->index(row), MessagesDataModel::MsgIdRole).toString();
        return out;
    }
};

}

// Pages arrive in order, each after the last row of the one before, until an
// empty page ends the list. The first page opens its first message.
TEST_F(MessageCenter, PagesLoadUntilAnEmptyPage)
{
    std::vector<Msg> first = ids("m", 100, 20);
    first[0].status = 0;
    first[1].status = 1;
    pages({ { "", pageJson(first, 7) }, { "m81", pageJson(ids("m", 80, 2)) }, { "m79", pageJson({}) } });

    MessageCenterViewModel vm;
    QSignalSpy loading(&vm, &MessageCenterViewModel::isShowLoadingChanged);
    vm.onAttached("{}");
    EXPECT_TRUE(vm.isShowLoading());

    fetchPage(vm);
    MessagesDataModel* list = vm.messages();
    EXPECT_FALSE(vm.isShowLoading());
    ASSERT_EQ(list->rowCount(), 20);
    EXPECT_EQ(rowIds(list).first(), "m100");
    EXPECT_EQ(rowIds(list).last(), "m81");
    // Rows carry the title, the age text made when the page arrived and the
    // read state; the first message was opened and so is read.
    const QModelIndex second = list->index(1);
    EXPECT_EQ(list->data(second, MessagesDataModel::MsgTitleRole).toString(), "Title m99");
    EXPECT_EQ(list->data(second, MessagesDataModel::MsgTimeRole).toString(),
              QString::fromStdString(PushMsgModel::formatMsgTime(1718000000 - 1)));
    EXPECT_TRUE(list->data(second, MessagesDataModel::MsgIsReadRole).toBool());
    EXPECT_FALSE(list->data(list->index(2), MessagesDataModel::MsgIsReadRole).toBool());
    EXPECT_EQ(vm.msgContent(), "<p>m100</p>");
    EXPECT_TRUE(list->isMsgRead("m100"));
    ASSERT_TRUE(TestEnv::waitFor([&] { return markedRead().size() == 1; }, kWait));
    EXPECT_EQ(markedRead(), (std::vector<std::string> { "m100" }));

    // Later pages neither reopen a message nor raise the loading state again.
    fetchPage(vm);
    EXPECT_EQ(list->rowCount(), 22);
    EXPECT_EQ(rowIds(list).last(), "m79");
    EXPECT_EQ(vm.msgContent(), "<p>m100</p>");

    fetchPage(vm);
    EXPECT_EQ(list->rowCount(), 22);
    EXPECT_TRUE(list->noMore());
    EXPECT_FALSE(list->canFetchMore(QModelIndex()));
    EXPECT_EQ(askedBeforeIds(), (std::vector<std::string> { "<none>", "m81", "m79" }));
    settle();
    EXPECT_EQ(markedRead().size(), 1u);
    // Raised once by attaching, lowered once by the first answer.
    ASSERT_EQ(loading.count(), 2);
    EXPECT_TRUE(loading.at(0).at(0).toBool());
    EXPECT_FALSE(loading.at(1).at(0).toBool());
}

TEST_F(MessageCenter, AnAccountWithoutMessages)
{
    pages({});
    MessageCenterViewModel vm;
    vm.onAttached("{}");
    fetchPage(vm);
    EXPECT_FALSE(vm.isShowLoading());
    EXPECT_EQ(vm.messages()->rowCount(), 0);
    EXPECT_TRUE(vm.messages()->noMore());
    EXPECT_EQ(vm.msgContent(), QString());
    settle();
    EXPECT_EQ(askedBeforeIds().size(), 1u);
    EXPECT_TRUE(markedRead().empty());
}

// A first message that is already read is shown without telling the server.
TEST_F(MessageCenter, AReadFirstMessageIsOnlyShown)
{
    pages({ { "", pageJson({ { "r1", 1 }, { "u2", 0 } }) } });
    MessageCenterViewModel vm;
    fetchPage(vm);
    EXPECT_EQ(vm.msgContent(), "<p>r1</p>");
    EXPECT_FALSE(vm.messages()->isMsgRead("u2"));
    settle();
    EXPECT_TRUE(markedRead().empty());
}

// A failed page shows nothing and leaves the list open for another try.
TEST_F(MessageCenter, AFailedPageCanBeAskedAgain)
{
    server.reply("GET", kPath, StandIn::Reply::error(500, 10001, "server busy", "服务繁忙"));
    MessageCenterViewModel vm;
    vm.onAttached("{}");
    fetchPage(vm);
    MessagesDataModel* list = vm.messages();
    EXPECT_FALSE(vm.isShowLoading());
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_FALSE(list->noMore());
    EXPECT_EQ(vm.msgContent(), QString());

    pages({ { "", pageJson({ { "m2" }, { "m1" } }) } });
    fetchPage(vm);
    EXPECT_EQ(rowIds(list), QStringList({ "m2", "m1" }));
    EXPECT_EQ(vm.msgContent(), "<p>m2</p>");
}

// A server that ignores "before_id" sends the first page again: it is
// dropped whole and nothing is reopened.
TEST_F(MessageCenter, ARepeatedPageIsDropped)
{
    server.reply("GET", kPath, StandIn::Reply::json(pageJson({ { "m2" }, { "m1" } })));
    MessageCenterViewModel vm;
    fetchPage(vm);
    LogCapture log;
    fetchPage(vm);
    EXPECT_EQ(rowIds(vm.messages()), QStringList({ "m2", "m1" }));
    EXPECT_TRUE(hasLine(log, "warning", "MessagesDataModel::appendMsgs, already exist, id=m2"));
    EXPECT_FALSE(vm.messages()->noMore());
}

// Opening: unread messages are marked read locally at once and on the
// server, whose answer sets the unread count; read ones are only shown; an
// id that is not listed shows nothing but is still reported read.
TEST_F(MessageCenter, OpeningMessages)
{
    pages({ { "", pageJson({ { "a", 1 }, { "b", 0 }, { "c", 1 }, { "d", 0, "<p>a</p>" } }) } });
    MessageCenterViewModel vm;
    fetchPage(vm);
    ASSERT_EQ(vm.msgContent(), "<p>a</p>");
    auto pushMsgs = getModel<PushMsgModel>();
    ASSERT_TRUE(pushMsgs);

    struct Case {
        QString id;
        int unreadAnswer;
        QString content;
        bool marks;
        bool warns;
    };
    const Case cases[] = {
        { "b", 5, "<p>b</p>", true, false },
        { "c", 5, "<p>c</p>", false, false },
        { "b", 5, "<p>b</p>", false, false }, // read by the first click
        { "gone", 3, "", true, true },
    };
    for (const Case& c : cases) {
        server.clearRequests();
        server.reply("POST", kPath, StandIn::Reply::json({ { "has_no_read", c.unreadAnswer } }));
        QSignalSpy status(pushMsgs.get(), &PushMsgModel::sigPushMsgStatusChanged);
        LogCapture log;
        vm.loadMsg(c.id);
        EXPECT_EQ(vm.msgContent(), c.content) << c.id.toStdString();
        EXPECT_EQ(hasLine(log, "warning", "MessageDataModel::getMsgContent not found, msgId=gone"), c.warns);
        if (c.marks) {
            EXPECT_TRUE(vm.messages()->isMsgRead(c.id) || c.warns);
            ASSERT_TRUE(TestEnv::waitFor([&] { return status.count() > 0; }, kWait)) << c.id.toStdString();
            EXPECT_EQ(markedRead(), (std::vector<std::string> { c.id.toStdString() }));
            EXPECT_EQ(pushMsgs->unreadCount(), c.unreadAnswer);
        } else {
            settle();
            EXPECT_TRUE(markedRead().empty()) << c.id.toStdString();
        }
    }
}

// The content changes (and the page reloads) only when the text differs.
TEST_F(MessageCenter, ContentChangesOnlyWithADifferentText)
{
    pages({ { "", pageJson({ { "a", 1, "<p>same</p>" }, { "b", 1, "<p>same</p>" }, { "c", 1 } }) } });
    MessageCenterViewModel vm;
    QSignalSpy content(&vm, &MessageCenterViewModel::msgContentChanged);
    fetchPage(vm);
    vm.loadMsg("b");
    vm.loadMsg("a");
    EXPECT_EQ(content.count(), 1);
    vm.loadMsg("c");
    EXPECT_EQ(content.count(), 2);
    EXPECT_EQ(content.last().at(0).toString(), "<p>c</p>");

    QSignalSpy loading(&vm, &MessageCenterViewModel::isShowLoadingChanged);
    vm.setIsShowLoading(false);
    EXPECT_EQ(loading.count(), 0);
}

TEST_F(MessageCenter, AnAnswerAfterTheViewModelIsGoneIsDropped)
{
    StandIn::Reply slow = StandIn::Reply::json(pageJson({ { "m1" } }));
    slow.delayMs = 300;
    server.reply("GET", kPath, slow);
    auto* vm = new MessageCenterViewModel();
    vm->messages()->fetchMore(QModelIndex());
    ASSERT_TRUE(TestEnv::waitFor([&] { return !server.requestsTo(kPath).empty(); }, kWait));
    delete vm;
    TestEnv::waitFor([] { return false; }, 600);
    settle();
    // The answer would have opened (and marked read) its first message.
    EXPECT_TRUE(markedRead().empty());
}

TEST_F(MessageCenter, AttachingParsesTheParameters)
{
    struct Case {
        QString params;
        bool error;
    };
    for (const Case& c : { Case { "{}", false }, Case { R"({"msg_id":"42"})", false }, Case { "{not json", true },
                           Case { "", true } }) {
        MessageCenterViewModel vm;
        LogCapture log;
        vm.onAttached(c.params);
        EXPECT_EQ(log.contains("error|MessageCenterViewModel::onAttached|"), c.error) << c.params.toStdString();
        EXPECT_TRUE(vm.isShowLoading());
    }
}

// Only web links reach the browser, and only later, from the event loop.
TEST_F(MessageCenter, OnlyWebLinksAreOpened)
{
    std::vector<QUrl> opened;
    Platform::setUrlOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    struct Case {
        const char* url;
        const char* refusedScheme; // null: opened
    };
    const Case cases[] = {
        { "https://example.com/help?a=1&b=%E4%B8%AD", nullptr },
        { "http://example.com/", nullptr },
        { "mailto:someone@example.com", "mailto" },
        { "file:///etc/passwd", "file" },
        { "javascript:alert(1)", "javascript" },
        { "ftp://example.com/x", "ftp" },
        { "HTTPS://EXAMPLE.COM/upper", nullptr },
    };
    MessageCenterViewModel vm;
    for (const Case& c : cases) {
        opened.clear();
        LogCapture log;
        const QUrl url(QString::fromLatin1(c.url));
        vm.openUrl(url);
        EXPECT_TRUE(opened.empty()) << c.url << ": opened inside the call";
        QCoreApplication::processEvents();
        TestEnv::waitFor([&] { return !opened.empty(); }, c.refusedScheme ? 100 : 2000);
        if (c.refusedScheme) {
            EXPECT_TRUE(opened.empty()) << c.url;
            EXPECT_TRUE(hasLine(log, "warning",
                                std::string("MessageCenterViewModel::openUrl: unsupported scheme: ") + c.refusedScheme))
                << c.url;
        } else {
            ASSERT_EQ(opened.size(), 1u) << c.url;
            EXPECT_EQ(opened.front(), url) << c.url;
        }
    }
}

// ---- the window and its page ------------------------------------------------

namespace {

class MessageCenterWindowTest : public MessageCenter {
protected:
    MessageCenterWindow* open()
    {
        auto manager = std::static_pointer_cast<ZorViewManagerImpl>(ZorApplication::instance()->viewManager());
        manager->Route(ViewType::MessageCenter, OpenParams { { "from", "titlebar" } }, nullptr, false);
        auto* window = qobject_cast<MessageCenterWindow*>(manager->findView(ViewType::MessageCenter));
        EXPECT_TRUE(window);
        if (window) {
            guard = window;
            view = window->quickView();
        }
        return window;
    }

    void TearDown() override
    {
        if (guard)
            guard->close();
        MessageCenter::TearDown();
    }

    MessageCenterViewModel* viewModel() { return QuickTest::find<MessageCenterViewModel>(view, "viewModel"); }
    QQuickItem* list() { return QuickTest::find<QQuickItem>(view, "messageList"); }
    QQuickItem* webView() { return QuickTest::find<QQuickItem>(view, "messageView"); }

    // The delegate of a row (created rows only; rows are 40 pixels high).
    QQuickItem* row(int index)
    {
        QQuickItem* content = list() ? list()->property("contentItem").value<QQuickItem*>() : nullptr;
        if (!content)
            return nullptr;
        for (QQuickItem* child : content->childItems()) {
            if (child->property("msg_id").isValid() && child->isVisible() && qRound(child->y()) == index * 40)
                return child;
        }
        return nullptr;
    }

    bool dotVisible(int index)
    {
        QQuickItem* r = row(index);
        QQuickItem* dot = r ? r->findChild<QQuickItem*>("unreadDot") : nullptr;
        return dot && dot->isVisible();
    }

    // The page's document title after setting it to the value of a script
    // expression (the QML web view answers scripts asynchronously).
    QString evaluate(const QString& expression, int timeoutMs = 1000)
    {
        const QString marker = QStringLiteral("probe-%1").arg(++m_probe);
        // In the application's own world: the message's world runs no script.
        QMetaObject::invokeMethod(webView(), "runJavaScript",
                                  Q_ARG(QString, QStringLiteral("document.title = '%1:' + (%2);").arg(marker, expression)),
                                  Q_ARG(quint32, 1u));
        QString title;
        TestEnv::waitFor(
            [&] {
                title = webView()->property("title").toString();
                return title.startsWith(marker + ":");
            },
            timeoutMs);
        return title.startsWith(marker + ":") ? title.mid(marker.size() + 1) : QString();
    }

    // Waits until the expression has the value in the page on show.
    bool pageShows(const QString& expression, const QString& value)
    {
        return TestEnv::waitFor([&] { return evaluate(expression) == value; }, kPageWait);
    }

    QPointer<MessageCenterWindow> guard;
    QQuickView* view = nullptr;
    int m_probe = 0;
};

}

TEST_F(MessageCenterWindowTest, TitleStripAndClosing)
{
    pages({});
    MessageCenterWindow* window = open();
    ASSERT_TRUE(window);
    window->show();
    EXPECT_EQ(window->size(), QSize(770, 508));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(window->isResizable());

    auto* title = window->findChild<QWidget*>("title");
    ASSERT_TRUE(title);
    EXPECT_EQ(window->titleWidget(), title);
    EXPECT_EQ(title->height(), 32);
    auto* label = title->findChild<QLabel*>();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), MessageCenterWindow::tr("Message Center"));
    auto* close = title->findChild<QPushButton*>("closebtn");
    ASSERT_TRUE(close);
    EXPECT_EQ(close->size(), QSize(13, 13));
    ASSERT_TRUE(view);
    // The page fills what the title strip leaves inside the window's frame.
    EXPECT_EQ(view->height(), window->contentsRect().height() - 32);
    EXPECT_EQ(view->width(), window->contentsRect().width());

    // The page hands its open parameters to its view model.
    EXPECT_EQ(window->zorInitParams(), R"({"from":"titlebar"})");

    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(TestEnv::waitFor([&] {
        ViewTest::flushDeletes();
        return guard.isNull();
    }));
}

// First opening: the loading box until the first page, then the rows and the
// first message, opened and marked read; the page loads without a warning.
TEST_F(MessageCenterWindowTest, FirstOpening)
{
    // The stand-in's default page: msg-503 and msg-502 unread, msg-501 read.
    server.on("GET", kPath, [](const StandIn::Request& r) {
        if (r.params.count("before_id"))
            return StandIn::Reply::json(pageJson({}, 1));
        StandIn::Reply reply = StandIn::Reply::text(
            R"({"no_read_num":2,"messages":[)"
            R"({"id":"msg-503","title":"设备即将到期","content":"<p id=\"c\">您的设备将于 3 天后到期。</p>","create_time":1718000000,"status":0},)"
            R"({"id":"msg-502","title":"订单支付成功","content":"<p id=\"c\">订单已支付。</p>","create_time":1717990000,"status":0},)"
            R"({"id":"msg-501","title":"欢迎使用","content":"<p id=\"c\">欢迎使用。</p>","create_time":1704067300,"status":1}]})",
            "application/json");
        reply.delayMs = 400;
        return reply;
    });
    server.reply("POST", kPath, StandIn::Reply::json({ { "has_no_read", 1 } }));

    QuickTest::WarningCollector warnings;
    MessageCenterWindow* window = open();
    ASSERT_TRUE(window);
    window->show();
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->errors().isEmpty()) << view->errors().first().toString().toStdString();
    ASSERT_TRUE(viewModel());
    ASSERT_TRUE(list());
    ASSERT_TRUE(webView());

    // The loading box is up until the first answer.
    ASSERT_TRUE(window->loadingWindow());
    EXPECT_EQ(window->loadingWindow()->text(), QCoreApplication::translate("ZorQuickBaseWindow", "Loading"));
    ASSERT_TRUE(TestEnv::waitFor([&] { return list()->property("count").toInt() == 3; }, kWait));
    EXPECT_TRUE(TestEnv::waitFor([&] { return window->loadingWindow() == nullptr; }, kWait));

    // The first message is on show and read (its dot gone); the others keep
    // theirs while unread.
    EXPECT_EQ(viewModel()->msgContent(), QString::fromUtf8("<p id=\"c\">您的设备将于 3 天后到期。</p>"));
    ASSERT_TRUE(TestEnv::waitFor([&] { return row(2) != nullptr; }, kWait));
    EXPECT_FALSE(dotVisible(0));
    EXPECT_TRUE(dotVisible(1));
    EXPECT_FALSE(dotVisible(2));
    EXPECT_EQ(row(1)->findChild<QQuickItem*>("titleText")->property("text").toString(),
              QString::fromUtf8("订单支付成功"));
    EXPECT_EQ(row(2)->findChild<QQuickItem*>("timeText")->property("text").toString(),
              QString::fromStdString(PushMsgModel::formatMsgTime(1704067300)));
    ASSERT_TRUE(TestEnv::waitFor([&] { return markedRead().size() == 1; }, kWait));
    EXPECT_EQ(markedRead(), (std::vector<std::string> { "msg-503" }));
    EXPECT_TRUE(TestEnv::waitFor([&] { return getModel<PushMsgModel>()->unreadCount() == 1; }, kWait));

    // The list asked for the page after the last row, got the empty page and
    // asks no more.
    ASSERT_TRUE(TestEnv::waitFor([&] { return viewModel()->messages()->noMore(); }, kWait));
    EXPECT_EQ(askedBeforeIds(), (std::vector<std::string> { "<none>", "msg-501" }));

    // The web view shows the message, with the page style sheet linked in.
    EXPECT_TRUE(pageShows(kText, QString::fromUtf8("您的设备将于 3 天后到期。")));
    const QString styleLinks
        = "document.head.querySelectorAll('link[rel=stylesheet][href=\"qrc:/css/webviewstyle.css\"]').length";
    EXPECT_TRUE(pageShows(styleLinks, "1")) << evaluate(styleLinks).toStdString();
    EXPECT_TRUE(pageShows("getComputedStyle(document.getElementById('c')).maxWidth", "100%"));

    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.text();
}

// A message's title and body come from the server. The title is plain
// text; the body is HTML shown in the client's font, without running its
// scripts and without loading anything from outside the message (images,
// frames, style sheets, a refresh); its scripts' handlers do not run either.
TEST_F(MessageCenterWindowTest, AHostileMessageRunsNothingAndLoadsNothing)
{
    const std::string base = server.baseUrl();
    const char* outside[] = { "/remote.png", "/script.png", "/frame", "/style.css", "/refresh", "/title.png", "/bg.png" };
    for (const char* path : outside)
        server.reply("GET", path, StandIn::Reply::text("x", "text/plain"));
    const std::string body = "<p id=\"c\">message body</p>"
                             "<script>document.title = 'script ran'; new Image().src = '" + base + "/script.png';</script>"
                             "<img id=\"r\" src=\"" + base + "/remote.png\">"
                             "<img id=\"f\" src=\"file:///etc/hostname\" onerror=\"document.title = 'handler ran'\">"
                             "<iframe src=\"" + base + "/frame\"></iframe>"
                             "<link rel=\"stylesheet\" href=\"" + base + "/style.css\">"
                             "<div style=\"background-image: url('" + base + "/bg.png')\">x</div>"
                             "<meta http-equiv=\"refresh\" content=\"0;url=" + base + "/refresh\">";
    json page = pageJson({ { "h", 1, body } });
    page["messages"][0]["title"] = "<img src=\"" + base + "/title.png\"><b>Bold</b> \u202Etitle";
    pages({ { "", page } });

    MessageCenterWindow* window = open();
    ASSERT_TRUE(window);
    window->show();
    ASSERT_TRUE(TestEnv::waitFor([&] { return list() && list()->property("count").toInt() == 1; }, kWait));
    ASSERT_TRUE(TestEnv::waitFor([&] { return row(0) != nullptr; }, kWait));
    QQuickItem* title = row(0)->findChild<QQuickItem*>("titleText");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("text").toString(), QString::fromStdString(page["messages"][0]["title"].get<std::string>()));
    EXPECT_EQ(title->property("textFormat").toInt(), 0) << "the title is not plain text";

    ASSERT_TRUE(pageShows(kText, "message body"));
    // Neither the script nor the image's handler ran.
    EXPECT_EQ(evaluate("document.title.indexOf('ran') < 0"), "true") << evaluate("document.title").toStdString();
    EXPECT_EQ(evaluate("document.getElementById('r').naturalWidth"), "0");
    EXPECT_EQ(evaluate("document.getElementById('f').naturalWidth"), "0");
    // The client's font, not the browser's serif default.
    const QString family = evaluate("getComputedStyle(document.getElementById('c')).fontFamily");
    EXPECT_TRUE(family.contains("sans-serif")) << family.toStdString();
    EXPECT_FALSE(family.startsWith("serif")) << family.toStdString();

    // Whatever was asked for has been asked for by now; nothing reached the server.
    settle();
    TestEnv::waitFor(
        [&] {
            for (const char* path : outside) {
                if (!server.requestsTo(path).empty())
                    return true;
            }
            return false;
        },
        1500);
    for (const char* path : outside)
        EXPECT_TRUE(server.requestsTo(path).empty()) << path << " was fetched";
    EXPECT_EQ(evaluate(kText), "message body") << "the page navigated away";
}

// A click on a row opens its message; a read message is only shown; two
// messages with the same content do not reload the page.
TEST_F(MessageCenterWindowTest, ClickingRows)
{
    pages({ { "", pageJson({ { "a", 1, "<p id=\"c\">alpha</p>" }, { "b", 0, "<p id=\"c\">beta</p>" },
                             { "c", 1, "<p id=\"c\">beta</p>" } }) } });
    MessageCenterWindow* window = open();
    ASSERT_TRUE(window);
    window->show();
    ASSERT_TRUE(TestEnv::waitFor([&] { return list() && list()->property("count").toInt() == 3; }, kWait));
    ASSERT_TRUE(TestEnv::waitFor([&] { return row(2) != nullptr; }, kWait));
    EXPECT_TRUE(pageShows(kText, "alpha"));
    EXPECT_TRUE(dotVisible(1));
    settle();
    EXPECT_TRUE(markedRead().empty());

    // Row 1 ("b", unread): shown, dot gone, reported read.
    QSignalSpy loads(webView(), SIGNAL(loadingChanged(QQuickWebEngineLoadRequest*)));
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 40 + 20));
    EXPECT_EQ(viewModel()->msgContent(), "<p id=\"c\">beta</p>");
    EXPECT_FALSE(dotVisible(1));
    ASSERT_TRUE(TestEnv::waitFor([&] { return markedRead().size() == 1; }, kWait));
    EXPECT_EQ(markedRead(), (std::vector<std::string> { "b" }));
    EXPECT_TRUE(pageShows(kText, "beta"));
    EXPECT_GE(loads.count(), 2);

    // Row 2 ("c", read, same content): nothing reloads, nothing is reported.
    const int loadsBefore = loads.count();
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 2 * 40 + 20));
    settle();
    TestEnv::waitFor([] { return false; }, 300);
    EXPECT_EQ(loads.count(), loadsBefore);
    EXPECT_EQ(markedRead().size(), 1u);
}

// Scrolling to the end of the list asks for the next page.
TEST_F(MessageCenterWindowTest, ScrollingFetchesTheNextPages)
{
    pages({ { "", pageJson(ids("m", 100, 20)) }, { "m81", pageJson(ids("m", 80, 20)) }, { "m61", pageJson(ids("m", 60, 3)) } });
    MessageCenterWindow* window = open();
    ASSERT_TRUE(window);
    window->show();
    ASSERT_TRUE(TestEnv::waitFor([&] { return list() && list()->property("count").toInt() >= 20; }, kWait));
    for (int expected : { 40, 43 }) {
        ASSERT_TRUE(TestEnv::waitFor(
            [&] {
                QMetaObject::invokeMethod(list(), "positionViewAtEnd");
                return list()->property("count").toInt() == expected;
            },
            kWait))
            << expected;
    }
    ASSERT_TRUE(TestEnv::waitFor(
        [&] {
            QMetaObject::invokeMethod(list(), "positionViewAtEnd");
            return viewModel()->messages()->noMore();
        },
        kWait));
    EXPECT_EQ(askedBeforeIds(), (std::vector<std::string> { "<none>", "m81", "m61", "m58" }));
}

// Links in a message open in the system browser when they are web links,
// also those that ask for a new window; others are refused; the page itself
// never navigates away.
TEST_F(MessageCenterWindowTest, LinksInAMessage)
{
    pages({ { "",
              pageJson({ { "a", 1,
                           "<a id=\"web\" href=\"https://example.com/a\">web</a>"
                           "<a id=\"blank\" target=\"_blank\" href=\"http://example.com/b\">new</a>"
                           "<a id=\"mail\" href=\"mailto:x@example.com\">mail</a>" } }) } });
    std::vector<QUrl> opened;
    Platform::setUrlOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    MessageCenterWindow* window = open();
    ASSERT_TRUE(window);
    window->show();
    ASSERT_TRUE(TestEnv::waitFor([&] { return list() && list()->property("count").toInt() == 1; }, kWait));
    ASSERT_TRUE(pageShows("document.links.length", "3"));

    // Real clicks, as a user makes them (schemes the browser does not know
    // are only followed from a user's gesture).
    auto click = [&](const char* id) {
        const QStringList centre
            = evaluate(QStringLiteral("(function(){ var r = document.getElementById('%1').getBoundingClientRect();"
                                      " return Math.round(r.left + r.width / 2) + ',' + Math.round(r.top + r.height / 2); })()")
                           .arg(id))
                  .split(',');
        ASSERT_EQ(centre.size(), 2) << id;
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier,
                          QPoint(webView()->x() + centre[0].toInt(), centre[1].toInt()));
    };

    click("web");
    ASSERT_TRUE(TestEnv::waitFor([&] { return opened.size() == 1; }, kPageWait));
    EXPECT_EQ(opened.back(), QUrl("https://example.com/a"));

    click("blank");
    ASSERT_TRUE(TestEnv::waitFor([&] { return opened.size() == 2; }, kPageWait));
    EXPECT_EQ(opened.back(), QUrl("http://example.com/b"));

    LogCapture log;
    click("mail");
    EXPECT_TRUE(TestEnv::waitFor([&] { return log.contains("unsupported scheme: mailto"); }, kPageWait));
    EXPECT_EQ(opened.size(), 2u);
    // Still the message itself.
    EXPECT_EQ(evaluate("document.links.length"), "3");
}

// The right-click menu of the message offers one entry: "Copy".
TEST_F(MessageCenterWindowTest, ContextMenuOffersOnlyCopy)
{
    pages({ { "", pageJson({ { "a", 1, "<p style=\"font-size:40px\">copy me</p>" } }) } });
    MessageCenterWindow* window = open();
    ASSERT_TRUE(window);
    window->show();
    ASSERT_TRUE(TestEnv::waitFor([&] { return list() && list()->property("count").toInt() == 1; }, kWait));
    ASSERT_TRUE(pageShows("document.body ? document.body.innerText.trim() : ''", "copy me"));

    QObject* menu = QuickTest::find<QObject>(view, "contextMenu");
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->property("visible").toBool());
    ASSERT_EQ(menu->property("count").toInt(), 1);
    QQuickItem* entry = nullptr;
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, 0));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->property("text").toString(), QCoreApplication::translate("MessageCenterWindow", "Copy"));

    const QPoint onText(230 + 60, 30);
    EXPECT_TRUE(TestEnv::waitFor(
        [&] {
            QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, onText);
            return menu->property("visible").toBool();
        },
        kPageWait));
}
