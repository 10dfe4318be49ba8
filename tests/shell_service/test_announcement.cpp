// The announcement window against the operator stand-in: opened once per
// notice by the announcement model, the notice in its page, links opened
// outside the client with the token filled in only for the operator's hosts.
#include <optional>

#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWheelEvent>
#include <QWindow>
#include <gtest/gtest.h>

#include "../view/ViewTestSupport.h"
#include "AnnouncementModel.h"
#include "AppEnvironment.h"
#include "AnnouncementWindow.h"
#include "BaseWebEnginePage.h"
#include "BaseWebEngineView.h"
#include "RepositoryModel.h"
#include "UserSessionModel.h"
#include "ServiceTestSupport.h"
#include "ViewTypes.h"
#include "ZorApplication.h"
#include "ZorViewManagerImpl.h"
#include "utils.h"

namespace {

constexpr int kPageTimeout = 30000;
const char* const kNoticePath = "/api/v1/notices/@current";
const char* const kTokenPath = "/api/v2/auth-token";

ZorViewManagerImpl* views()
{
    return static_cast<ZorViewManagerImpl*>(ZorApplication::instance()->viewManager().get());
}

QVariant runScript(QWebEnginePage* page, const QString& script)
{
    std::optional<QVariant> out;
    // The application's own world: a page of server HTML runs no script of its own.
    page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&out](const QVariant& v) { out = v; });
    TestEnv::waitFor([&] { return out.has_value(); }, kPageTimeout);
    return out.value_or(QVariant());
}

std::vector<AnnouncementWindow*> announcementWindows()
{
    std::vector<AnnouncementWindow*> out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* a = qobject_cast<AnnouncementWindow*>(w); a && a->isVisible())
            out.push_back(a);
    }
    return out;
}

class AnnouncementTest : public ServiceTest::Fixture {
protected:
    void SetUp() override
    {
        ServiceTest::Fixture::SetUp();
        getModel<RepositoryModel>()->setShowedAnnouncement({});
    }
    void TearDown() override
    {
        getModel<RepositoryModel>()->setShowedAnnouncement({});
        ServiceTest::Fixture::TearDown();
    }

    // Waits until the notice's page holds the element.
    bool shows(AnnouncementWindow* window, const QString& id)
    {
        return TestEnv::waitFor(
            [&] {
                return runScript(window->webView()->page(), "document.getElementById('" + id + "') ? 1 : 0").toInt()
                    == 1;
            },
            kPageTimeout);
    }

    void click(AnnouncementWindow* window, const QString& id)
    {
        runScript(window->webView()->page(), "document.getElementById('" + id + "').click(); 1");
    }
};

}

TEST_F(AnnouncementTest, ModelOpensTheWindowOncePerNoticeAndRemembersIt)
{
    server.reply("GET", kNoticePath,
                 StandIn::Reply::json({ { "notice_id", "nt-7" }, { "content", "<p id='body'>维护通知</p>" } }));
    // A model of this test's own: the application's one may have shown a
    // notice already in this run.
    auto model = std::make_shared<AnnouncementModel>();
    model->init();
    model->showAnnouncement();
    ASSERT_TRUE(TestEnv::waitFor([&] { return !announcementWindows().empty(); }, 15000));
    AnnouncementWindow* window = announcementWindows().front();
    EXPECT_EQ(views()->findView(ViewType::Announcement), window);
    EXPECT_TRUE(shows(window, "body"));
    EXPECT_EQ(runScript(window->webView()->page(), "document.getElementById('body').textContent").toString(),
              QString::fromUtf8("维护通知"));
    EXPECT_EQ(QSettings().value("data/ShowedAnnouncement").toStringList(), QStringList { "nt-7" });

    // Later user-record updates of this run open nothing more.
    model->showAnnouncement();
    model->showAnnouncement();
    QTest::qWait(500);
    EXPECT_EQ(announcementWindows().size(), 1u);
    EXPECT_EQ(server.requestsTo(kNoticePath).size(), 1u);

    // The OK button closes it for good.
    QPointer<QWidget> guard(window);
    window->findChild<QPushButton*>("ok")->click();
    ViewTest::flushDeletes();
    EXPECT_TRUE(guard.isNull());

    // A later run (a fresh model) does not show the same notice again.
    auto next = std::make_shared<AnnouncementModel>();
    next->init();
    next->showAnnouncement();
    ASSERT_TRUE(TestEnv::waitFor([&] { return server.requestsTo(kNoticePath).size() == 2; }, 15000));
    QTest::qWait(500);
    EXPECT_TRUE(announcementWindows().empty());
}

TEST_F(AnnouncementTest, LinksOpenOutsideWithTheTokenOnlyForTheOperatorsHosts)
{
    server.reply("GET", kTokenPath, StandIn::Reply::json({ { "auth_token", "tk+1/=" } }));
    const std::string own = server.baseUrl();
    const std::string html = "<p>notice</p>"
                             "<a id='own' href='" + own + "/help?t={auth_token}&x=1'>own</a> "
                             "<a id='other' href='https://elsewhere.example/help?t={auth_token}'>other</a> "
                             "<a id='plain' href='https://elsewhere.example/plain?q=1'>plain</a> "
                             "<a id='blank' target='_blank' href='https://elsewhere.example/new'>new</a>";
    views()->Route(ViewType::Announcement, { { "content", html }, { "id", "nt-8" } }, 0, false);
    auto* window = qobject_cast<AnnouncementWindow*>(views()->findView(ViewType::Announcement));
    ASSERT_TRUE(window);
    ASSERT_TRUE(shows(window, "own"));
    const QUrl page = window->webView()->url();

    struct Case {
        const char* name;
        QString link;
        QString opened; // empty: nothing opens
        size_t tokenRequests;
        bool toast;
    };
    const std::vector<Case> cases {
        { "operator's host: token filled in", "own",
          QString::fromStdString(own + "/help?t=tk%2B1%2F%3D&x=1"), 1, false },
        { "another host: no token, nothing opens", "other", "", 0, true },
        { "no placeholder", "plain", "https://elsewhere.example/plain?q=1", 0, false },
        { "new window", "blank", "https://elsewhere.example/new", 0, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        server.clearRequests();
        ServiceTest::closeToasts();
        click(window, c.link);
        if (!c.opened.isEmpty()) {
            ASSERT_TRUE(TestEnv::waitFor([&] { return !opened.empty(); }, kPageTimeout));
            EXPECT_EQ(opened.front(), c.opened);
        } else {
            ASSERT_TRUE(TestEnv::waitFor([&] { return !ServiceTest::toasts().empty(); }, kPageTimeout));
        }
        QTest::qWait(300);
        EXPECT_LE(opened.size(), 1u);
        EXPECT_EQ(server.requestsTo(kTokenPath).size(), c.tokenRequests);
        const auto shown = ServiceTest::toasts();
        EXPECT_EQ(shown.size(), c.toast ? 1u : 0u);
        if (c.toast && !shown.empty()) {
            EXPECT_FALSE(shown.front().success);
        }
        // The notice itself stays where it is.
        EXPECT_EQ(window->webView()->url(), page);
    }

    // A script's window.open goes the same way.
    opened.clear();
    runScript(window->webView()->page(), "window.open('https://elsewhere.example/popup'); 1");
    ASSERT_TRUE(TestEnv::waitFor([&] { return !opened.empty(); }, kPageTimeout));
    EXPECT_EQ(opened.front(), "https://elsewhere.example/popup");

    // A failed token request: the server's message, nothing opens.
    opened.clear();
    server.reply("GET", kTokenPath, StandIn::Reply::error(401, 401, "unauthorized", "登录已失效"));
    click(window, "own");
    ASSERT_TRUE(TestEnv::waitFor([&] { return ServiceTest::countToasts(QString::fromUtf8("登录已失效")) == 1; },
                                 kPageTimeout));
    EXPECT_TRUE(opened.empty());
}

// The token goes only into https links on the environment's own origins:
// its API host and its web host, each with its own port; any other scheme,
// host or port gets no token and no request is made for one.
TEST_F(AnnouncementTest, TokenGoesOnlyToTheEnvironmentsOrigins)
{
    CommonDataType::RepositoryDomain domain;
    domain.logic = server.hostPort();                                // 127.0.0.1:<port>
    domain.h5 = "localhost:" + std::to_string(server.port()) + "/cm"; // a web host with a path prefix
    AppEnvironment::instance()->setDomains(domain);
    server.reply("GET", kTokenPath, StandIn::Reply::json({ { "auth_token", "tk" } }));
    const std::string port = std::to_string(server.port());
    const std::string otherPort = std::to_string(server.port() == 65535 ? 1 : server.port() + 1);
    auto session = getModel<UserSessionModel>();
    struct Case {
        const char* name;
        std::string link;
        bool filled;
    };
    const std::vector<Case> cases {
        { "API host", server.baseUrl() + "/a?t={auth_token}", true },
        { "web host", "https://localhost:" + port + "/help?t={auth_token}", true },
        { "web host, upper case", "HTTPS://LOCALHOST:" + port + "/help?t={auth_token}", true },
        { "web host, token in the path", "https://localhost:" + port + "/u/{auth_token}/x", true },
        { "API host over plain http", "http://127.0.0.1:" + port + "/a?t={auth_token}", false },
        { "web host over plain http", "http://localhost:" + port + "/help?t={auth_token}", false },
        { "own host on another port", "https://127.0.0.1:" + otherPort + "/a?t={auth_token}", false },
        { "own host on the default port", "https://localhost/help?t={auth_token}", false },
        { "own host under another scheme", "ftp://127.0.0.1:" + port + "/a?t={auth_token}", false },
        { "another host", "https://elsewhere.example/?t={auth_token}", false },
        { "own host inside another", "https://localhost.elsewhere.example/?t={auth_token}", false },
        { "own host as user name", "https://localhost@elsewhere.example/?t={auth_token}", false },
        { "own host in the path", "https://elsewhere.example/127.0.0.1:" + port + "/?t={auth_token}", false },
        { "token as the host", "https://{auth_token}/x", false },
        { "script", "javascript:open('https://127.0.0.1:" + port + "/?t={auth_token}')", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        std::optional<std::pair<ModelResult, std::string>> answer;
        session->fillUrlWithAuthToken(c.link, [&answer](ModelResult r, UserSession::FillUrlWithAuthToken::Res res) {
            answer = std::make_pair(r, res.url);
        });
        ASSERT_TRUE(TestEnv::waitFor([&] { return answer.has_value(); }, 15000));
        EXPECT_EQ(answer->first.success, c.filled);
        EXPECT_EQ(server.requestsTo(kTokenPath).size(), c.filled ? 1u : 0u);
        if (c.filled) {
            std::string expected = c.link;
            expected.replace(expected.find("{auth_token}"), 12, "tk");
            EXPECT_EQ(answer->second, expected);
        } else {
            EXPECT_EQ(answer->second, "");
        }
    }
}

TEST_F(AnnouncementTest, WindowLayoutWheelAndNoContextMenu)
{
    views()->Route(ViewType::Announcement, { { "content", "<p id='p'>x</p>" } }, 0, false);
    auto* window = qobject_cast<AnnouncementWindow*>(views()->findView(ViewType::Announcement));
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->isResizable());
    EXPECT_EQ(window->width(), 462);
    ASSERT_TRUE(window->titleWidget());
    EXPECT_EQ(window->titleWidget()->objectName(), "title");
    EXPECT_EQ(window->findChild<QPushButton*>("closebtn")->size(), QSize(13, 13));
    EXPECT_EQ(window->findChild<QPushButton*>("ok")->size(), QSize(96, 24));
    EXPECT_EQ(window->findChild<QPushButton*>("ok")->text(), QCoreApplication::translate("AnnouncementWindow", "OK"));
    auto* area = window->findChild<QScrollArea*>();
    ASSERT_TRUE(area);
    EXPECT_EQ(area->size(), QSize(438, 198));
    BaseWebEngineView* web = window->webView();
    EXPECT_EQ(area->widget(), web);
    EXPECT_EQ(web->width(), 418);
    ASSERT_TRUE(shows(window, "p"));

    // The wheel over the notice moves the outer area by half the wheel turn.
    web->setMinimumHeight(2000);
    QApplication::processEvents();
    QScrollBar* bar = area->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 200);
    ASSERT_TRUE(TestEnv::waitFor([&] { return web->focusProxy() != nullptr; }, kPageTimeout));
    QWidget* inner = web->focusProxy();
    auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(10, 10), QPointF(inner->mapToGlobal(QPoint(10, 10))), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(inner, &event);
    };
    EXPECT_EQ(bar->value(), 0);
    wheel(-120);
    EXPECT_EQ(bar->value(), 60);
    wheel(-120);
    EXPECT_EQ(bar->value(), 120);
    wheel(121);
    EXPECT_EQ(bar->value(), 60);

    // A right click shows no menu at all.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), web->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(web, &event);
    QApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QMenu*>(w) && w->isVisible());
    // Nor a real click through the window, which reaches the page itself.
    ASSERT_TRUE(window->windowHandle());
    const QPoint at = area->viewport()->mapTo(window, area->viewport()->rect().center());
    ASSERT_TRUE(inner->isAncestorOf(window->childAt(at)) || window->childAt(at) == inner);
    QTest::mousePress(window->windowHandle(), Qt::RightButton, Qt::NoModifier, at);
    QTest::mouseRelease(window->windowHandle(), Qt::RightButton, Qt::NoModifier, at);
    QTest::qWait(800); // a browser menu would come from the page process
    for (QWidget* w : QApplication::allWidgets())
        EXPECT_FALSE(qobject_cast<QMenu*>(w) && w->isVisible());

    // The close button closes it for good.
    QPointer<QWidget> guard(window);
    window->findChild<QPushButton*>("closebtn")->click();
    ViewTest::flushDeletes();
    EXPECT_TRUE(guard.isNull());
}

// A notice is the server's HTML: none of its scripts or handlers run, it
// loads no frame, sheet or file and does not navigate away; its pictures
// over https are shown.
TEST_F(AnnouncementTest, AHostileNoticeRunsNothingAndLoadsOnlyItsPictures)
{
    const std::string base = server.baseUrl();
    const char* refused[] = { "/script.png", "/frame", "/style.css", "/refresh" };
    for (const char* path : refused)
        server.reply("GET", path, StandIn::Reply::text("x", "text/plain"));
    server.reply("GET", "/banner.png", StandIn::Reply::text("x", "image/png"));
    const std::string html = "<p id='c'>notice</p>"
                             "<script>document.title = 'script ran'; new Image().src = '" + base + "/script.png';</script>"
                             "<img id='b' src='" + base + "/banner.png'>"
                             "<img id='f' src='file:///etc/hostname' onerror=\"document.title = 'handler ran'\">"
                             "<iframe src='" + base + "/frame'></iframe>"
                             "<link rel='stylesheet' href='" + base + "/style.css'>"
                             "<meta http-equiv='refresh' content='0;url=" + base + "/refresh'>";
    views()->Route(ViewType::Announcement, { { "content", html }, { "id", "nt-h" } }, 0, false);
    auto* window = qobject_cast<AnnouncementWindow*>(views()->findView(ViewType::Announcement));
    ASSERT_TRUE(window);
    ASSERT_TRUE(shows(window, "c"));
    QWebEnginePage* page = window->webView()->page();
    const QUrl shown = window->webView()->url();

    // The picture is asked for: by then the page has asked for all it would.
    ASSERT_TRUE(TestEnv::waitFor([&] { return !server.requestsTo("/banner.png").empty(); }, kPageTimeout));
    QTest::qWait(500); // a refresh of zero seconds would have gone out by now
    for (const char* path : refused)
        EXPECT_TRUE(server.requestsTo(path).empty()) << path << " was fetched";
    EXPECT_EQ(runScript(page, "document.title.indexOf('ran') < 0 ? 1 : 0").toInt(), 1)
        << runScript(page, "document.title").toString().toStdString();
    EXPECT_EQ(runScript(page, "document.getElementById('f').naturalWidth").toInt(), 0);
    EXPECT_EQ(window->webView()->url(), shown) << "the notice navigated away";
    // The client's font, not the browser's serif default.
    const QString family = runScript(page, "getComputedStyle(document.getElementById('c')).fontFamily").toString();
    EXPECT_TRUE(family.contains("sans-serif")) << family.toStdString();
}
