// The customer-service page against the operator stand-in: the configured
// link, a fresh token, the page loaded from a host on this machine, the
// retries until a load succeeded, Refresh, and the page's log-upload bridge.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWindow>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "BaseWebEnginePage.h"
#include "BaseWebEngineView.h"
#include "BridgeObject.h"
#include "CustomerServiceView.h"
#include "CustomerServiceViewModel.h"
#include "../view/ViewTestSupport.h"
#include "LogCapture.h"
#include "ServiceTestSupport.h"
#include "ZorApplication.h"
#include "ZorEventBus.h"
#include "utils.h"

using nlohmann::json;
using ServiceTest::PageHost;

namespace {

constexpr int kPageTimeout = 30000;
const char* const kSettingsPath = "/api/v1/group-customize-settings";
const char* const kTokenPath = "/api/v2/auth-token";
const char* const kUploadPath = "/api/v2/upload_log";

QString failureText()
{
    return QCoreApplication::translate("CustomerServiceViewModel", "Fail to load customer service page");
}

void switchToPage()
{
    emit ZorApplication::instance()->eventBus()->sigOnZorEvent(ZorEventDataType::LoadCustomerService());
}

StandIn::Reply linkReply(const std::string& link)
{
    return StandIn::Reply::json({ { "customer_service_url", { { "link", link } } } });
}

StandIn::Reply tokenReply(const std::string& token)
{
    return StandIn::Reply::json({ { "auth_token", token } });
}

// The address the link leads to on this machine.
std::string serviceLink()
{
    return PageHost::instance().url("127.0.0.1", "/cs?token={auth_token}&from=pc");
}

// Records what the view model hands to its page.
class PageRecorder : public CustomerServiceViewModel::Delegate {
public:
    void visitUrl(std::string url) override { urls.push_back(std::move(url)); }
    std::vector<std::string> urls;
};

class CustomerService : public ServiceTest::Fixture {
protected:
    void SetUp() override
    {
        ServiceTest::Fixture::SetUp();
        server.reply("POST", kSettingsPath, linkReply(serviceLink()));
        server.reply("GET", kTokenPath, tokenReply("tok-1"));
        server.reply("POST", kUploadPath, StandIn::Reply::json({ { "errcode", 0 }, { "errmsg", "OK" } }));
    }

    size_t requests(const char* path) const { return server.requestsTo(path).size(); }

    // Waits for a page request carrying that token.
    bool pageLoadedWith(const std::string& token, const std::string& host = "127.0.0.1")
    {
        return TestEnv::waitFor(
            [&] {
                for (const auto& hit : PageHost::instance().hits("/cs")) {
                    const auto it = hit.params.find("token");
                    if (hit.host.rfind(host, 0) == 0 && it != hit.params.end() && it->second == token)
                        return true;
                }
                return false;
            },
            kPageTimeout);
    }

    // Lets queued answers arrive; nothing is expected to happen.
    static void settle(int ms = 600) { QTest::qWait(ms); }
};

}

TEST_F(CustomerService, TokenReplacesThePlaceholderAsText)
{
    const std::string own = PageHost::instance().url("127.0.0.1", "");
    struct Case {
        const char* name;
        std::string link;
        std::string token; // already encoded
        std::string address; // empty: refused
    };
    const std::vector<Case> cases {
        { "query field", own + "/chat?token={auth_token}&from=pc", "a%2Bb", own + "/chat?token=a%2Bb&from=pc" },
        { "twice", own + "/{auth_token}/?t={auth_token}", "x", own + "/x/?t=x" },
        { "no field", own + "/chat?x=1", "x", own + "/chat?x=1" },
        // Braces that are not the field stay as they are: nothing is a pattern.
        { "other braces", own + "/chat?q={name}&t={auth_token}&r={{x}}", "x", own + "/chat?q={name}&t=x&r={{x}}" },
        { "token that looks like a field", own + "/?t={auth_token}", "{auth_token}", own + "/?t={auth_token}" },
        { "the API host", server.baseUrl() + "/cs?t={auth_token}", "x", server.baseUrl() + "/cs?t=x" },
        { "scheme in capitals", "HTTPS://127.0.0.1:" + std::to_string(PageHost::instance().port()) + "/?t={auth_token}",
          "x", "HTTPS://127.0.0.1:" + std::to_string(PageHost::instance().port()) + "/?t=x" },
        { "empty", "", "x", "" },
        { "not a web address", "ftp://127.0.0.1/?t={auth_token}", "x", "" },
        { "script", "javascript:alert('{auth_token}')", "x", "" },
        { "local file", "file:///etc/passwd?{auth_token}", "x", "" },
        { "no scheme", PageHost::instance().hostPort() + "/chat?t={auth_token}", "x", "" },
        { "no host", "https:///chat?t={auth_token}", "x", "" },
        { "field as the host", "https://{auth_token}/chat", "a%2Fb", "" },
        { "a host elsewhere", "https://cs.example/chat?t={auth_token}", "x", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CustomerServiceViewModel::pageAddress(c.link, c.token), c.address);
    }
}

TEST_F(CustomerService, FailingSettingsToastEachSwitchUntilALoadSucceeds)
{
    CustomerServiceView view;
    view.resize(800, 600);
    view.show();
    ASSERT_FALSE(view.viewModel()->loaded());

    // Three switches with the settings failing: three toasts, no token asked.
    server.reply("POST", kSettingsPath, StandIn::Reply::error(500, 500, "busy", "繁忙"));
    for (int i = 0; i < 3; ++i)
        switchToPage();
    ASSERT_TRUE(TestEnv::waitFor([&] { return ServiceTest::countToasts(failureText()) == 3; }, 15000));
    for (const auto& t : ServiceTest::toasts())
        EXPECT_FALSE(t.success);
    EXPECT_EQ(requests(kTokenPath), 0u);
    EXPECT_FALSE(view.viewModel()->loaded());

    // A group without the link fails the same way.
    server.reply("POST", kSettingsPath, StandIn::Reply::json({ { "customer_service_url", json::object() } }));
    switchToPage();
    ASSERT_TRUE(TestEnv::waitFor([&] { return ServiceTest::countToasts(failureText()) == 4; }, 15000));
    EXPECT_EQ(requests(kTokenPath), 0u);

    // The next switch loads the page with the token, encoded for the query.
    server.reply("POST", kSettingsPath, linkReply(serviceLink()));
    server.reply("GET", kTokenPath, tokenReply("t+k/n=1 x"));
    LogCapture log;
    switchToPage();
    ASSERT_TRUE(pageLoadedWith("t+k/n=1 x"));
    EXPECT_TRUE(view.viewModel()->loaded());
    const auto hits = PageHost::instance().hits("/cs");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].target, "/cs?token=t%2Bk%2Fn%3D1+x&from=pc");
    EXPECT_EQ(requests(kTokenPath), 1u);
    // The address is logged by its origin only: the token stays out of the log.
    EXPECT_TRUE(hasLine(log, "debug", "visitUrl " + PageHost::instance().url("127.0.0.1", "")));
    EXPECT_FALSE(log.contains("t%2Bk")) << log.text();

    // Later switches leave the loaded page alone.
    const size_t settingsBefore = requests(kSettingsPath);
    switchToPage();
    switchToPage();
    settle();
    EXPECT_EQ(requests(kTokenPath), 1u);
    EXPECT_EQ(requests(kSettingsPath), settingsBefore);
    EXPECT_EQ(PageHost::instance().hits("/cs").size(), 1u);
}

// The page may write the token that its link carries to its console, which
// is logged: the token is cut from the line whichever way the page spells it.
TEST_F(CustomerService, PageConsoleTextWithTheFilledTokenNeverReachesTheLog)
{
    const std::string token = "Lk7/Qz+9Wx=Tp2";
    server.reply("GET", kTokenPath, tokenReply(token));
    CustomerServiceView view;
    view.resize(800, 600);
    view.show();
    LogCapture log;
    switchToPage();
    ASSERT_TRUE(pageLoadedWith(token));
    // The page's document, not the blank one before it, reads its address.
    // Shared: a pending answer may come while the page goes away.
    auto search = std::make_shared<QString>();
    ASSERT_TRUE(TestEnv::waitFor(
        [&] {
            view.webPage()->runJavaScript("location.search", [search](const QVariant& v) { *search = v.toString(); });
            return search->contains("token=");
        },
        kPageTimeout));

    // As the page read it from its address, and as it stands there, encoded.
    view.webPage()->runJavaScript(
        "var t = new URLSearchParams(location.search).get('token');"
        "console.error('V2 see localhost/api/token:' + t);"
        "console.error('V2 see localhost/api/token:' + location.search.split('token=')[1].split('&')[0]);"
        "console.error('V2 see ' + location.href); 1");
    ASSERT_TRUE(TestEnv::waitFor([&] { return log.count("message:V2 see ") >= 3; }, kPageTimeout)) << log.text();
    EXPECT_TRUE(hasLine(log, "error", "message:V2 see localhost/api/token:***")) << log.text();
    EXPECT_FALSE(holdsValue(log.text(), token)) << log.text();
}

TEST_F(CustomerService, FailedTokenShowsTheServersMessageAndTheNextSwitchRetries)
{
    CustomerServiceView view;
    view.show();
    struct Case {
        const char* name;
        StandIn::Reply reply;
        QString toast;
    };
    const std::vector<Case> cases {
        { "Chinese message preferred", StandIn::Reply::error(401, 401, "unauthorized", "登录已失效"),
          QString::fromUtf8("登录已失效") },
        { "English message when no Chinese one",
          StandIn::Reply::json({ { "errcode", 409 }, { "errmsg", "token busy" }, { "errmsgcn", "" } }, 409),
          "token busy" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.reply("GET", kTokenPath, c.reply);
        const size_t before = requests(kTokenPath);
        switchToPage();
        ASSERT_TRUE(TestEnv::waitFor([&] { return ServiceTest::countToasts(c.toast) == 1; }, 15000));
        EXPECT_EQ(requests(kTokenPath), before + 1);
        EXPECT_FALSE(view.viewModel()->loaded());
    }
    EXPECT_TRUE(PageHost::instance().hits("/cs").empty());

    server.reply("GET", kTokenPath, tokenReply("tok-ok"));
    switchToPage();
    ASSERT_TRUE(pageLoadedWith("tok-ok"));
    EXPECT_TRUE(view.viewModel()->loaded());
}

TEST_F(CustomerService, RefreshLoadsAgainWithAFreshToken)
{
    CustomerServiceView view;
    view.resize(800, 600);
    view.show();

    // Refresh also works before any switch.
    auto* web = view.findChild<BaseWebEngineView*>();
    ASSERT_TRUE(web);
    EXPECT_EQ(web->contextMenuPolicy(), Qt::NoContextMenu);
    auto refresh = [&] {
        // A right click on the page reaches the view: only its own menu shows.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), web->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(web, &event);
        auto menus = view.findChildren<QMenu*>();
        EXPECT_EQ(menus.size(), 1);
        if (menus.size() != 1)
            return;
        QMenu* menu = menus.first();
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions().first()->text(), QCoreApplication::translate("CustomerServiceView", "Refresh"));
        EXPECT_TRUE(menu->testAttribute(Qt::WA_DeleteOnClose));
        menu->actions().first()->trigger();
        menu->close();
        ViewTest::flushDeletes();
    };

    refresh();
    ASSERT_TRUE(pageLoadedWith("tok-1"));
    EXPECT_TRUE(view.viewModel()->loaded());

    server.reply("GET", kTokenPath, tokenReply("tok-2"));
    refresh();
    ASSERT_TRUE(pageLoadedWith("tok-2"));
    EXPECT_EQ(requests(kTokenPath), 2u);
    EXPECT_TRUE(TestEnv::waitFor([&] { return view.webPage()->url().query() == "token=tok-2&from=pc"; }, kPageTimeout))
        << view.webPage()->url().query().toStdString();
    EXPECT_EQ(view.findChildren<QMenu*>().size(), 0);
}

TEST_F(CustomerService, RealRightClickOnThePageShowsOnlyRefresh)
{
    CustomerServiceView view;
    view.resize(800, 600);
    view.show();
    switchToPage();
    ASSERT_TRUE(pageLoadedWith("tok-1"));
    auto* web = view.findChild<BaseWebEngineView*>();
    ASSERT_TRUE(web);
    // The browser's render widget receives the mouse, as under a real pointer.
    ASSERT_TRUE(TestEnv::waitFor([&] { return web->focusProxy() != nullptr; }, kPageTimeout));
    QWidget* inner = web->focusProxy();

    const auto visibleMenus = [] {
        QList<QMenu*> out;
        for (QWidget* w : QApplication::allWidgets()) {
            if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible())
                out.append(menu);
        }
        return out;
    };
    // Through the window, as the platform delivers a real click: the window
    // finds the widget under the pointer and derives the context-menu event.
    QWindow* window = view.window()->windowHandle();
    ASSERT_TRUE(window);
    const QPoint at = inner->mapTo(view.window(), QPoint(40, 40));
    QTest::mousePress(window, Qt::RightButton, Qt::NoModifier, at);
    QTest::mouseRelease(window, Qt::RightButton, Qt::NoModifier, at);
    ASSERT_TRUE(TestEnv::waitFor([&] { return !visibleMenus().isEmpty(); }, 15000)) << "no menu";
    QTest::qWait(500); // a menu of the browser's own would come from the page process
    const QList<QMenu*> menus = visibleMenus();
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus.first()->parentWidget(), &view);
    ASSERT_EQ(menus.first()->actions().size(), 1);
    EXPECT_EQ(menus.first()->actions().first()->text(), QCoreApplication::translate("CustomerServiceView", "Refresh"));
    menus.first()->close();
    ViewTest::flushDeletes();
}

TEST_F(CustomerService, PageOfTheServiceHostUploadsTheLogOncePerCall)
{
    CustomerServiceView view;
    view.show();
    ASSERT_EQ(view.webPage()->webChannel()->registeredObjects().value("Bridge"), view.findChild<BridgeObject*>());

    switchToPage();
    ASSERT_TRUE(pageLoadedWith("tok-1"));
    // The page asks once, on the bridge's ready event.
    ASSERT_TRUE(TestEnv::waitFor([&] { return requests(kUploadPath) == 1; }, kPageTimeout));
    const auto upload = server.requestsTo(kUploadPath).front();
    EXPECT_EQ(upload.method, "POST");

    // Each further call of the wrapper or of the channel object: one request.
    view.webPage()->runJavaScript("window.PCZorJsBridge.uploadClientLog(); 1");
    view.webPage()->runJavaScript("Bridge.uploadClientLog ? 1 : 0");
    ASSERT_TRUE(TestEnv::waitFor([&] { return requests(kUploadPath) == 2; }, kPageTimeout));
    settle();
    EXPECT_EQ(requests(kUploadPath), 2u);
    EXPECT_TRUE(ServiceTest::toasts().empty());

    // A refused upload shows the server's message.
    server.reply("POST", kUploadPath, StandIn::Reply::error(403, 403, "forbidden", "上传过于频繁"));
    view.webPage()->runJavaScript("window.PCZorJsBridge.uploadClientLog(); 1");
    ASSERT_TRUE(TestEnv::waitFor([&] { return ServiceTest::countToasts(QString::fromUtf8("上传过于频繁")) == 1; },
                                 kPageTimeout));
    EXPECT_FALSE(ServiceTest::toasts().front().success);
}

TEST_F(CustomerService, PageThatLeftTheServiceHostIsRefused)
{
    CustomerServiceView view;
    view.show();
    // The service host sends the browser to another host, which asks for an
    // upload as soon as the bridge is ready.
    PageHost::instance().setRedirectAway(true);
    LogCapture log;
    switchToPage();
    ASSERT_TRUE(TestEnv::waitFor(
        [&] { return !PageHost::instance().hits("/cs").empty() && view.webPage()->url().host() == "localhost"; },
        kPageTimeout));
    ASSERT_TRUE(TestEnv::waitFor([&] { return hasLine(log, "warning", "bridge call refused from host [localhost]"); },
                                 kPageTimeout))
        << log.text();
    view.webPage()->runJavaScript("window.PCZorJsBridge.uploadClientLog(); 1");
    ASSERT_TRUE(TestEnv::waitFor([&] { return log.count("bridge call refused") >= 2; }, kPageTimeout));
    settle();
    EXPECT_EQ(requests(kUploadPath), 0u);
    EXPECT_FALSE(log.contains("tok-1"));
}

// A link that can never be a page address ends in the failure toast, with no
// page loaded; one that breaks only once the token is in it is refused after
// the token came. Each case runs in a fresh process: the settings model keeps
// a fetched link for the rest of its process.
namespace {

// check: what else must hold once the toast is up.
[[noreturn]] void runUnusableLink(StandIn::OperatorStandIn& server, const std::string& link, const std::string& token,
                                  size_t tokenRequests, const std::function<bool()>& check = {})
{
    StandIn::trustSharedCertificates();
    server.reply("POST", kSettingsPath, linkReply(link));
    server.reply("GET", kTokenPath, tokenReply(token));
    PageRecorder page;
    auto vm = std::make_shared<CustomerServiceViewModel>(&page);
    vm->init({});
    vm->loadCustomerService();
    const bool toast = TestEnv::waitFor([] { return ServiceTest::countToasts(failureText()) == 1; }, 15000);
    QTest::qWait(300);
    // The settings answer arrived (the toast is not a transfer failure).
    const size_t settings = server.requestsTo(kSettingsPath).size();
    const size_t asked = server.requestsTo(kTokenPath).size();
    const bool checked = !check || check();
    const bool ok = toast && settings >= 1 && page.urls.empty() && !vm->loaded() && asked == tokenRequests && checked;
    if (!ok)
        std::fprintf(stderr, "toast %d, settings requests %zu, pages %zu, loaded %d, token requests %zu, check %d\n",
                     toast, settings, page.urls.size(), vm->loaded(), asked, checked);
    std::fflush(stderr);
    std::_Exit(ok ? 0 : 1);
}

}

TEST_F(CustomerService, UnusableLinkShowsTheFailureToast)
{
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    struct Case {
        const char* name;
        std::string link;
        std::string token;
        size_t tokenRequests;
    };
    const std::vector<Case> cases {
        { "empty", "", "t", 0 },
        { "not a web address", "ftp://127.0.0.1/cs?t={auth_token}", "t", 0 },
        { "unbalanced braces, no scheme", "{auth_token}}/cs{", "t", 0 },
        { "field as the host", "https://{auth_token}/cs", "a/b", 0 },
    };
    // The child makes and trusts a stand-in certificate of its own.
    const std::string ca = std::getenv("TALDRIX_EXTRA_CA_FILE") ? std::getenv("TALDRIX_EXTRA_CA_FILE") : "";
    ::unsetenv("TALDRIX_EXTRA_CA_FILE");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(runUnusableLink(server, c.link, c.token, c.tokenRequests), ::testing::ExitedWithCode(0), "");
    }
    if (!ca.empty())
        ::setenv("TALDRIX_EXTRA_CA_FILE", ca.c_str(), 1);
}

// The link carries the user's token, so it may lead only to https on one of
// the operator's own origins. Anything else is refused before a token is
// asked for: no token request, and the page host sees nothing at all.
TEST_F(CustomerService, LinkOffTheOperatorsOwnOriginsGetsNoToken)
{
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    const std::string port = std::to_string(PageHost::instance().port());
    const std::string query = "/cs?token={auth_token}&from=pc";
    const std::vector<std::pair<const char*, std::string>> cases {
        { "plain http to the own host and port", "http://127.0.0.1:" + port + query },
        { "another host on the own port", "https://localhost:" + port + query },
        { "another port on the own host", "https://127.0.0.1:1" + query },
        { "the own host without its port", "https://127.0.0.1" + query },
        { "own host as user info", "https://127.0.0.1:" + port + "@localhost:" + port + query },
        { "own host and port as user name and password", "https://127.0.0.1:" + port + "@evil.example" + query },
        { "another host in capitals", "HTTPS://LOCALHOST:" + port + query },
        { "another host in full-width letters", "https://\xEF\xBD\x8C\xEF\xBD\x8F\xEF\xBD\x83" "alhost:" + port + query },
        { "the own host with a trailing dot", "https://127.0.0.1.:" + port + query },
        { "the own host as a subdomain", "https://127.0.0.1.evil.example:" + port + query },
        { "the field as the host", "https://{auth_token}:" + port + query },
        { "spaces around the link", " https://127.0.0.1:" + port + query + " " },
    };
    // The child makes and trusts a stand-in certificate of its own.
    const std::string ca = std::getenv("TALDRIX_EXTRA_CA_FILE") ? std::getenv("TALDRIX_EXTRA_CA_FILE") : "";
    ::unsetenv("TALDRIX_EXTRA_CA_FILE");
    for (const auto& [name, link] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EXIT(
            {
                LogCapture log;
                if (!PageHost::instance().allHits().empty())
                    std::_Exit(3);
                runUnusableLink(server, link, "tok-secret-9", 0, [&] {
                    // Nothing reached the page host, and the refusal names
                    // the setting, never the token.
                    return PageHost::instance().allHits().empty()
                        && hasLine(log, "warning", "customer_service_url link refused")
                        && !log.contains("tok-secret-9");
                });
            },
            ::testing::ExitedWithCode(0), "");
    }
    if (!ca.empty())
        ::setenv("TALDRIX_EXTRA_CA_FILE", ca.c_str(), 1);
}
