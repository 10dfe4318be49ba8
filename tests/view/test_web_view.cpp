// The web view base, its page and the default profile's bridge: local pages
// only (files written into the test's folder, or inline documents).
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <QFile>
#include <QSignalSpy>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScriptCollection>
#include <QTest>
#include <QWheelEvent>
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "AppEnvironment.h"
#include "BaseWebEnginePage.h"
#include "BaseWebEngineView.h"
#include "LogCapture.h"
#include "PageBridgeGuard.h"
#include "ViewTestSupport.h"
#include "WebEngineUtil.h"
#include "http.h"

namespace {

constexpr int kLoadTimeout = 30000;

// Stands for the client's "Bridge" object on a page's web channel.
class BridgeProbe : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void uploadClientLog()
    {
        if (guard.allows())
            ++calls;
        else
            ++refused;
    }
    PageBridgeGuard guard;
    int calls = 0;
    int refused = 0;
};

QUrl writePage(const QString& name, const QByteArray& html)
{
    const QString path = TestEnv::root() + "/" + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(html);
    file.close();
    return QUrl::fromLocalFile(path);
}

// The page's own world by default; a page of server HTML runs no script of
// its own, so it is read from the application's world.
QVariant runScript(QWebEnginePage* page, const QString& script, quint32 world = QWebEngineScript::MainWorld)
{
    std::optional<QVariant> out;
    page->runJavaScript(script, world, [&out](const QVariant& v) { out = v; });
    TestEnv::waitFor([&] { return out.has_value(); }, kLoadTimeout);
    return out.value_or(QVariant());
}

bool load(QWebEnginePage* page, const std::function<void()>& start)
{
    QSignalSpy finished(page, &QWebEnginePage::loadFinished);
    start();
    return TestEnv::waitFor([&] { return !finished.isEmpty(); }, kLoadTimeout) && finished.first().first().toBool();
}

const QByteArray kCallerPage = QByteArray("<html><body>") + ViewTest::kUploadLogScript + "</body></html>";

}

TEST(WebHelpers, JsCallWritesEveryArgumentAsJson)
{
    struct Case {
        QVariantList args;
        QString script;
    };
    const Case cases[] = {
        { {}, "f()" },
        { { 3, 2.5, true }, "f(3,2.5,true)" },
        { { QString("it's \"quoted\"") }, R"(f("it's \"quoted\""))" },
        { { QString("</script><script>alert(1)//"), QString("\n") }, R"(f("</script><script>alert(1)//","\n"))" },
        { { QString::fromUtf8("北京") }, QString::fromUtf8("f(\"北京\")") },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Util::jsCall("f", c.args), c.script);
}

TEST(WebHelpers, SameOrigin)
{
    EXPECT_TRUE(Util::sameOrigin(QUrl("https://a.example/x?t=1"), QUrl("https://a.example/y")));
    EXPECT_FALSE(Util::sameOrigin(QUrl("https://a.example/"), QUrl("http://a.example/")));
    EXPECT_FALSE(Util::sameOrigin(QUrl("https://a.example/"), QUrl("https://b.example/")));
    EXPECT_FALSE(Util::sameOrigin(QUrl("https://a.example:8443/"), QUrl("https://a.example/")));
    EXPECT_TRUE(Util::sameOrigin(QUrl::fromLocalFile("/tmp/a.html"), QUrl::fromLocalFile("/tmp/b.html")));
}

TEST(DefaultProfile, PreparedOnce)
{
    QWebEngineProfile* profile = Util::uxDefaultProfile();
    ASSERT_TRUE(profile);
    EXPECT_EQ(Util::uxDefaultProfile(), profile);
    EXPECT_EQ(profile->scripts()->findScripts("Bridge.js").size(), 1);
    const QWebEngineScript script = profile->scripts()->findScript("Bridge.js");
    EXPECT_EQ(script.injectionPoint(), QWebEngineScript::DocumentCreation);
    EXPECT_EQ(script.worldId(), quint32(QWebEngineScript::MainWorld));
    EXPECT_FALSE(script.runsOnSubFrames());
    EXPECT_TRUE(script.sourceCode().contains("QWebChannel"));
    EXPECT_TRUE(script.sourceCode().contains("PCZorJsBridgeReady"));
    const QString suffix = " " + QString::fromStdString(AppEnvironment::instance()->userAgent());
    EXPECT_TRUE(profile->httpUserAgent().endsWith(suffix));
    EXPECT_EQ(profile->httpUserAgent().count(suffix), 1);
}

TEST(Bridge, PageCallReachesTheClientOnlyFromTheLoadedOrigin)
{
    QWebEngineProfile* profile = Util::uxDefaultProfile();
    ASSERT_TRUE(profile);
    BaseWebEnginePage page(profile, nullptr);
    QWebChannel channel;
    BridgeProbe bridge;
    channel.registerObject("Bridge", &bridge);
    page.setWebChannel(&channel);

    const QUrl url = writePage("bridge.html", kCallerPage);
    bridge.guard.bind(&page, url);
    ASSERT_TRUE(load(&page, [&] { page.load(url); }));
    ASSERT_TRUE(TestEnv::waitFor([&] { return bridge.calls == 1; }, kLoadTimeout));
    EXPECT_EQ(runScript(&page, "typeof window.PCZorJsBridge.uploadClientLog").toString(), "function");

    // Running the script again in the same document injects nothing twice.
    EXPECT_EQ(runScript(&page, "window.PCZorJsBridge ? 'kept' : 'lost'").toString(), "kept");

    // A document from elsewhere in the same page finds the bridge mute.
    LogCapture log;
    ASSERT_TRUE(load(&page, [&] { page.setHtml(QString::fromUtf8(kCallerPage), QUrl("https://elsewhere.example/page?token=secret")); }));
    ASSERT_TRUE(TestEnv::waitFor([&] { return bridge.refused == 1; }, kLoadTimeout));
    EXPECT_EQ(bridge.calls, 1);
    EXPECT_TRUE(log.contains("bridge call refused from host [elsewhere.example]"));
    EXPECT_FALSE(log.contains("secret"));
}

TEST(WebView, LinkClicksAreReportedAndNeverFollowed)
{
    BaseWebEngineView view;
    view.resize(400, 300);
    view.show();
    view.basePage()->setEmitLinkRequests(true);
    QSignalSpy requests(view.basePage(), &BaseWebEnginePage::sigUrlRequest);
    const QByteArray html = R"(<html><body><a id="l" href="https://example.invalid/a%20b?q=1">link</a></body></html>)";
    ASSERT_TRUE(load(view.page(), [&] { view.setHtml(html, QUrl("https://home.invalid/")); }));
    const QUrl before = view.url();
    runScript(view.page(), "document.getElementById('l').click()");
    ASSERT_TRUE(TestEnv::waitFor([&] { return !requests.isEmpty(); }, kLoadTimeout));
    EXPECT_EQ(requests.first().first().toString(), "https://example.invalid/a b?q=1");
    QTest::qWait(200);
    EXPECT_EQ(view.url(), before) << "the page stays where it is";
    EXPECT_EQ(runScript(view.page(), "document.getElementById('l') ? 1 : 0").toInt(), 1);
}

TEST(WebView, ScriptNavigationIsFollowed)
{
    BaseWebEngineView view;
    view.basePage()->setEmitLinkRequests(true);
    QSignalSpy requests(view.basePage(), &BaseWebEnginePage::sigUrlRequest);
    const QUrl second = writePage("second.html", "<html><body id='second'>two</body></html>");
    const QUrl first = writePage("first.html", "<html><body>one</body></html>");
    ASSERT_TRUE(load(view.page(), [&] { view.load(first); }));
    ASSERT_TRUE(load(view.page(), [&] {
        view.page()->runJavaScript("window.location.href = " + Util::jsCall("String", { second.toString() }));
    }));
    EXPECT_EQ(view.url(), second);
    EXPECT_TRUE(requests.isEmpty());
}

TEST(WebView, NewWindowsNeverOpenInsideTheClient)
{
    BaseWebEngineView view;
    view.setEmitNewWindowRequests(true);
    QSignalSpy requests(&view, &BaseWebEngineView::sigUrlRequest);
    ASSERT_TRUE(load(view.page(), [&] { view.setHtml("<html><body>x</body></html>", QUrl("https://home.invalid/")); }));
    const int before = QApplication::topLevelWidgets().size();
    // A closed local port: nothing leaves the machine.
    runScript(view.page(), "window.open('http://127.0.0.1:9/popup?x=1'); 1");
    ASSERT_TRUE(TestEnv::waitFor([&] { return !requests.isEmpty(); }, kLoadTimeout));
    EXPECT_EQ(requests.first().first().toString(), "http://127.0.0.1:9/popup?x=1");
    ViewTest::flushDeletes();
    int visible = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        visible += qobject_cast<BaseWebEngineView*>(w) && w != &view && w->isVisible();
    EXPECT_EQ(visible, 0);
    EXPECT_LE(QApplication::topLevelWidgets().size(), before);
}

TEST(WebView, ScriptErrorsAreLoggedAlertsAreNotShown)
{
    BaseWebEngineView view;
    ASSERT_TRUE(load(view.page(), [&] { view.setHtml("<html><body>x</body></html>", QUrl("https://home.invalid/p?token=t0k")); }));
    LogCapture log;
    runScript(view.page(), "console.log('quiet'); console.warn('quiet too'); console.error('boom'); alert('hello'); 1");
    ASSERT_TRUE(TestEnv::waitFor([&] { return log.contains("boom"); }, kLoadTimeout));
    EXPECT_EQ(log.count("SourceID: "), 1u);
    EXPECT_TRUE(log.contains(";message:boom"));
    EXPECT_TRUE(log.contains("error|"));
    EXPECT_FALSE(log.contains("quiet"));
    EXPECT_FALSE(log.contains("t0k")) << "the page's query never reaches the log";
    ASSERT_TRUE(TestEnv::waitFor([&] { return log.contains("js alert hello"); }, kLoadTimeout));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

namespace {

// Closes every modal dialog that opens while it lives and keeps its class
// name and title: a native dialog from page script would otherwise wait for
// a click. It rejects each one, or, told to accept, types typed into an
// input dialog and accepts.
class DialogWatch {
public:
    explicit DialogWatch(bool accept = false, const QString& typed = QString())
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this, accept, typed] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                seen.push_back(modal->metaObject()->className());
                titles.push_back(modal->windowTitle());
                if (auto* input = qobject_cast<QInputDialog*>(modal))
                    input->setTextValue(typed);
                if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                    texts.push_back(box->text());
                    box->button(accept ? QMessageBox::Ok : QMessageBox::Cancel)->click();
                } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                    if (auto* input = qobject_cast<QInputDialog*>(modal))
                        texts.push_back(input->labelText());
                    accept ? dialog->accept() : dialog->reject();
                } else {
                    modal->close();
                }
            }
        });
        m_timer.start();
    }
    std::vector<std::string> seen;
    QStringList titles;
    QStringList texts;

private:
    QTimer m_timer;
};

// The web views alive, pop-ups included.
int webViewCount()
{
    int n = 0;
    for (QWidget* w : QApplication::allWidgets())
        n += qobject_cast<BaseWebEngineView*>(w) != nullptr;
    return n;
}

}

// A pop-up runs under the page's rules: its script shows no dialog, it loads
// nothing itself (its first address goes to the owner), and one that never
// goes anywhere is dropped.
TEST(WebView, PopupsShowNoDialogLoadNothingAndAreDropped)
{
    // Counts what reaches it: a pop-up that loads its address comes here.
    QTcpServer elsewhere;
    ASSERT_TRUE(elsewhere.listen(QHostAddress::LocalHost, 0));
    int connections = 0;
    QObject::connect(&elsewhere, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = elsewhere.nextPendingConnection()) {
            ++connections;
            s->close();
            s->deleteLater();
        }
    });
    const QString off = QString("http://127.0.0.1:%1").arg(elsewhere.serverPort());

    // Only the pop-up that never goes anywhere and runs nothing gets a short
    // life: any other may run or be sent on later than that on a loaded
    // machine, and is then dropped before it could.
    constexpr int kShort = 300;
    constexpr int kLong = 10 * kLoadTimeout;
    struct Case {
        const char* name;
        QString script;
        QString request; // what the owner hears, "" for nothing
        const char* logged;
        int lifetimeMs;
    };
    const Case cases[] = {
        { "prompt through a javascript: address",
          R"js(window.open("javascript:prompt('Session expired. Re-enter your password:')"); 1)js", "",
          "js prompt declined: Session expired. Re-enter your password:", kLong },
        { "blank, never sent on", "window.open('about:blank'); 1", "", nullptr, kShort },
        { "blank, script written into it",
          "var w = window.open(); w.document.write('<script>confirm(\"c\"); prompt(\"p\"); alert(\"a\")<' + '/script>'); 1",
          "", "js confirm declined: c", kLong },
        { "off-origin address", "window.open('" + off + "/popup?token=SECRET'); 1", off + "/popup?token=SECRET",
          nullptr, kLong },
        { "blank, then sent on", "var w = window.open('about:blank'); w.location = '" + off + "/later'; 1",
          off + "/later", nullptr, kLong },
    };
    // The view's own page, and a page on the default profile with the
    // bridge script, as the customer-service page has.
    for (const bool onDefaultProfile : { false, true })
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (onDefaultProfile ? ", default profile" : ", private profile"));
        const int viewsOutside = webViewCount();
        {
            BaseWebEngineView view;
            if (onDefaultProfile)
                view.setPage(new BaseWebEnginePage(Util::uxDefaultProfile(), &view));
            view.setEmitNewWindowRequests(true);
            view.setPopupLifetime(c.lifetimeMs);
            QSignalSpy requests(&view, &BaseWebEngineView::sigUrlRequest);
            ASSERT_TRUE(load(view.page(), [&] { view.setHtml("<html><body>x</body></html>", QUrl("https://home.invalid/")); }));
            const int viewsBefore = webViewCount();
            LogCapture log;
            DialogWatch dialogs;
            std::set<BaseWebEngineView*> popups;
            QTimer watch;
            watch.setInterval(5);
            QObject::connect(&watch, &QTimer::timeout, [&] {
                if (view.pendingPopup())
                    popups.insert(view.pendingPopup());
            });
            watch.start();
            connections = 0;
            runScript(view.page(), c.script);
            if (c.logged) {
                EXPECT_TRUE(TestEnv::waitFor([&] { return log.contains(c.logged) || !dialogs.seen.empty(); }, kLoadTimeout));
            }
            // One that goes somewhere at once may be gone before the watch looks.
            ASSERT_TRUE(TestEnv::waitFor([&] { return !popups.empty() || !requests.isEmpty(); }, kLoadTimeout))
                << "no pop-up was made";
            // Dropped once it has gone somewhere or waited long enough; one
            // still waiting goes with its view.
            if (!c.request.isEmpty() || c.lifetimeMs == kShort) {
                EXPECT_TRUE(TestEnv::waitFor([&] {
                    ViewTest::flushDeletes();
                    return !view.pendingPopup() && webViewCount() == viewsBefore;
                }, 10000)) << "the pop-up was kept";
            }
            watch.stop();
            EXPECT_TRUE(dialogs.seen.empty()) << "a dialog opened: " << dialogs.seen.front();
            QStringList heard;
            for (const auto& r : requests)
                heard << r.first().toString();
            EXPECT_EQ(heard, c.request.isEmpty() ? QStringList() : QStringList { c.request });
            TestEnv::drain();
            EXPECT_EQ(connections, 0) << "the pop-up loaded its address itself";
            EXPECT_LE(popups.size(), 1u);
        }
        ViewTest::flushDeletes();
        EXPECT_EQ(webViewCount(), viewsOutside);
    }
}

// Alerts are silenced everywhere; a confirmation or a prompt asks the user
// only on a page that is on screen, titled with the page's origin (never its
// address, which may hold a token), and its answer reaches the script. A page
// the user cannot see declines it without a dialog.
TEST(WebView, ScriptDialogsAskOnlyOnAPageOnScreen)
{
    enum class Place { Shown, Hidden, Minimised, NoView };
    struct Case {
        const char* name;
        Place place;
        const char* script;
        bool accept;
        QVariant result;           // what the script gets
        const char* dialog;        // the dialog's class, or nullptr for none
        const char* logged;        // a log line, or nullptr
    };
    const Case cases[] = {
        { "alert, shown", Place::Shown, "alert('hello'); 'done'", true, "done", nullptr, "js alert hello" },
        { "confirm accepted, shown", Place::Shown, "confirm('Leave the page?')", true, true, "QMessageBox", nullptr },
        { "confirm cancelled, shown", Place::Shown, "confirm('Leave the page?')", false, false, "QMessageBox", nullptr },
        { "prompt answered, shown", Place::Shown, "prompt('Your name <b>?</b>', 'x')", true, "typed", "QInputDialog",
          nullptr },
        { "prompt cancelled, shown", Place::Shown, "prompt('Your name?', 'x')", false, QVariant(), "QInputDialog",
          nullptr },
        { "confirm, hidden", Place::Hidden, "confirm('c-hidden')", true, false, nullptr, "js confirm declined: c-hidden" },
        { "prompt, hidden", Place::Hidden, "prompt('p-hidden', 'x')", true, QVariant(), nullptr,
          "js prompt declined: p-hidden" },
        { "confirm, minimised", Place::Minimised, "confirm('c-min')", true, false, nullptr, "js confirm declined: c-min" },
        { "confirm, no view", Place::NoView, "confirm('c-none')", true, false, nullptr, "js confirm declined: c-none" },
        { "prompt, no view", Place::NoView, "prompt('p-none')", true, QVariant(), nullptr, "js prompt declined: p-none" },
    };
    QWebEngineProfile profile;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BaseWebEngineView view;
        BaseWebEnginePage* page = view.basePage();
        std::unique_ptr<BaseWebEnginePage> alone;
        if (c.place == Place::NoView) {
            alone = std::make_unique<BaseWebEnginePage>(&profile, nullptr);
            page = alone.get();
        }
        ASSERT_TRUE(load(page, [&] {
            page->setHtml("<html><body>x</body></html>", QUrl("https://home.invalid:8443/p/t0k-path?token=t0k"));
        }));
        if (c.place == Place::Shown || c.place == Place::Minimised) {
            view.resize(300, 200);
            view.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        }
        if (c.place == Place::Minimised)
            view.showMinimized();
        LogCapture log;
        DialogWatch dialogs(c.accept, "typed");
        const QVariant result = runScript(page, c.script);
        EXPECT_EQ(result, c.result) << result.toString().toStdString();
        if (c.dialog) {
            ASSERT_EQ(dialogs.seen.size(), 1u);
            EXPECT_EQ(dialogs.seen[0], c.dialog);
            const QString kind = QString(c.dialog) == "QMessageBox" ? "Confirm" : "Prompt";
            EXPECT_EQ(dialogs.titles.value(0), "Javascript " + kind + " - https://home.invalid:8443");
            EXPECT_FALSE(dialogs.texts.value(0).contains("<b>") && !dialogs.texts.value(0).contains("&lt;b&gt;"))
                << "the page's markup is shown as text: " << dialogs.texts.value(0).toStdString();
        } else {
            EXPECT_TRUE(dialogs.seen.empty()) << "a dialog opened: " << dialogs.seen.front();
        }
        if (c.logged) {
            EXPECT_TRUE(TestEnv::waitFor([&] { return log.contains(c.logged); }, kLoadTimeout)) << log.text();
        }
        EXPECT_FALSE(log.contains("t0k")) << log.text();
        view.hide();
    }
}

// What a page's console, script errors and dialogs say reaches the log with
// every address in it masked, however it is spelt; the rest of the text
// stays as it was.
TEST(WebView, AddressesInPageTextsAreMaskedInTheLog)
{
    struct Case {
        const char* text;
        const char* logged;
    };
    const Case cases[] = {
        { "Access to fetch at 'https://h.example/api/echo?token=tok-SECRET-1' from origin 'https://h.example' has "
          "been blocked by CORS policy",
          "Access to fetch at 'https://h.example/api/echo?***' from origin 'https://h.example' has been blocked by "
          "CORS policy" },
        { "GET https://h.example/cs/index.html;jsessionid=SECRET 404 (Not Found)",
          "GET https://h.example/cs/index.html;*** 404 (Not Found)" },
        { "failed: wss://u:SECRET@h.example/push/ws?token=SECRET", "failed: wss://h.example/push/ws?***" },
        { "GET /api/v2/unionpay-qrcodes/SECRET-qr 401", "GET /api/v2/unionpay-qrcodes/*** 401" },
        { "load \"//user:SECRET@h.example/a.js\" failed", "load \"//h.example/a.js\" failed" },
        { "echo?token=SECRET refused", "<address not shown> refused" },
        { "redirect to https:\\\\user:SECRET@h.example\\x", "redirect to <address not shown>" },
        { "at render (https://h.example/app.js:12:34)", "at render (https://h.example/app.js:12:34)" },
        { "see https://h.example/auth/token:SECRET/next", "see https://h.example/auth/token:***/next" },
        { "Uncaught TypeError: Cannot read properties of undefined (reading 'x')",
          "Uncaught TypeError: Cannot read properties of undefined (reading 'x')" },
        { "mail me at user@h.example", "mail me at <address not shown>" },
    };
    BaseWebEngineView view;
    ASSERT_TRUE(load(view.page(), [&] { view.setHtml("<html><body>x</body></html>", QUrl("https://home.invalid/")); }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pageTextForLog(c.text, 1000).toStdString(), c.logged);
        // The same text as a console error, an alert and a declined
        // confirmation of a page no one sees.
        LogCapture log;
        const QString quoted = QString::fromStdString(nlohmann::json(c.text).dump());
        runScript(view.page(), "console.error(" + quoted + "); alert(" + quoted + "); confirm(" + quoted + "); 1");
        ASSERT_TRUE(TestEnv::waitFor([&] { return log.count(c.logged) >= 3; }, kLoadTimeout)) << log.text();
        EXPECT_FALSE(log.contains("SECRET")) << log.text();
    }
    // Cut before the word the cut would split: no part of the address is left.
    const QString longText = QString(290, 'x') + " https://user:SECRET@h.example/p?token=SECRET";
    const QString cut = pageTextForLog(longText);
    EXPECT_FALSE(cut.contains("SECRET")) << cut.toStdString();
    EXPECT_FALSE(cut.contains("user")) << cut.toStdString();
}

// A page that is not on screen (a pop-up, a page with no view) opens no
// file picker.
TEST(WebView, PageOffScreenOpensNoFilePicker)
{
    class FilePage : public BaseWebEnginePage {
    public:
        using BaseWebEnginePage::BaseWebEnginePage;
        QStringList pick() { return chooseFiles(FileSelectOpen, {}, {}); }
    };
    QWebEngineProfile profile;
    DialogWatch dialogs;
    {
        FilePage page(&profile, nullptr);
        EXPECT_TRUE(page.pick().isEmpty());
    }
    {
        BaseWebEngineView hidden;
        auto* page = new FilePage(hidden.privateProfile(), &hidden);
        hidden.setPage(page);
        EXPECT_TRUE(page->pick().isEmpty());
    }
    EXPECT_TRUE(dialogs.seen.empty()) << dialogs.seen.front();
}

// What a page says reaches the log as a bounded summary: a document shown
// from memory by its type and size, an address masked, a long text cut.
TEST(WebView, PageTextForTheLogIsBounded)
{
    const QString notice = "data:text/html;charset=UTF-8," + QString(2600, 'x');
    const QString longText = QString(5000, 'm');
    struct Case {
        QString source;
        QString expected;
    };
    const Case sources[] = {
        { notice, "data:text/html (2629 characters)" },
        { "DATA:text/plain,hi", "data:text/plain (18 characters)" },
        { "data:,", "data: (6 characters)" },
        { "data:" + QString(500, 't') + ",", "... (522 characters)" },
        { "https://h.example/cs/index.html;token=SECRET", "https://h.example/cs/index.html;***" },
        { "https://user:pw@h.example/a.js?token=SECRET#x", "https://h.example/a.js?***" },
        { "https://h.example/p/" + QString(300, 'a') + "?token=SECRET", "... (333 characters)" },
        { "", "" },
    };
    for (const Case& c : sources) {
        const QString out = pageSourceForLog(c.source);
        EXPECT_TRUE(out.startsWith(c.expected)) << out.toStdString();
        EXPECT_LE(out.size(), 320) << c.source.left(40).toStdString();
        EXPECT_FALSE(out.contains("SECRET")) << out.toStdString();
    }
    EXPECT_EQ(pageTextForLog("short"), "short");
    EXPECT_EQ(pageTextForLog(longText), "... (5000 characters)");
    EXPECT_EQ(pageTextForLog(QString(300, 'm')), QString(300, 'm'));
}

// A text longer than the bound is cut before it is masked, less the word the
// cut splits (words run up to an address's end): no part of an address is
// logged without the rest that would have masked it.
TEST(WebView, PageTextIsCutBetweenWords)
{
    struct Case {
        QString text;
        int maxChars;
        QString logged;
    };
    const Case cases[] = {
        { "see https://user:2024/SECRET@h.example/p then", 20, "see ... (45 characters)" },
        { "at 'https://h.example/p;jsessionid=SECRET' x", 30, "at ... (44 characters)" },
        { "x\"https://h/p?t=SECRET\"", 10, "x\"... (23 characters)" },
        { "go https://h/p?t=SECRET now", 23, "go https://h/p?***... (27 characters)" },
        { "abc def", 3, "abc... (7 characters)" },
        { "abc def", 5, "abc ... (7 characters)" },
        { "ab " + QString::fromUtf8("\xF0\x9F\x98\x80"), 4, "ab ... (5 characters)" },
        // Masks longer than what they replace are cut the same way.
        { "a@b a@b a@b", 30, "<address not shown> ... (11 characters)" },
        { "a@b a@b a@b", 45, "<address not shown> <address not shown> ... (11 characters)" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(pageTextForLog(c.text, c.maxChars), c.logged) << c.text.left(60).toStdString();

    // Wherever the cut falls, what is logged is a start of the whole text
    // masked that ends at a word's end.
    const QString texts[] = {
        "redirect to https://user:2024/SECRET@h.example/p?x=1 (see 'https://h.example/a;jsessionid=SECRET') or "
        "\"//u:SECRET@h/x\"<https:h/p?x@SECRET> GET /api/v2/unionpay-qrcodes%2FSECRET-qr 401\tat "
        "https://h.example/p%25253Ftoken%25253DSECRET done",
        "a@SECRET b@SECRET https://h/p/token=SECRET/x",
    };
    for (const QString& text : texts) {
        const QString whole = pageTextForLog(text, text.size() * 10);
        ASSERT_FALSE(whole.contains("SECRET")) << whole.toStdString();
        const QString told = QStringLiteral("... (%1 characters)").arg(text.size());
        for (int cut = 0; cut <= text.size(); ++cut) {
            QString out = pageTextForLog(text, cut);
            if (out.endsWith(told))
                out.chop(told.size());
            ASSERT_TRUE(whole.startsWith(out)) << cut << ": " << out.toStdString();
            EXPECT_LE(out.size(), cut);
            EXPECT_EQ(out.count("<address"), out.count(HTTP::kAddressNotShown)) << cut << ": " << out.toStdString();
            EXPECT_TRUE(out.isEmpty() || out.size() == whole.size() || HTTP::endsAddressInText(out.back().unicode())
                        || HTTP::endsAddressInText(whole.at(out.size()).unicode()))
                << cut << ": " << out.toStdString();
        }
    }
}

// A megabyte of a page's text costs what its first characters cost: it is cut
// before it is masked, and the addresses kept are decoded in bounded rounds.
TEST(WebView, HugePageTextIsCutBeforeItIsMasked)
{
    const int size = 1 << 20;
    const QString nested = "https://h.example/p%" + QString("25").repeated(40) + "3Ftoken%3DSECRET ";
    struct Case {
        const char* name;
        bool source;
        QString text;
        QString logged;
        size_t rounds;
    };
    const Case cases[] = {
        { "one nested word", false, "x https://h.example/p%" + QString("25").repeated(size / 2) + "3Ftoken%3DSECRET",
          "x ... (%1 characters)", 0 },
        { "nested addresses", false, nested.repeated(size / nested.size()),
          "<address not shown> <address not shown> ... (%1 characters)", 2 * HTTP::kMaxDecodingRounds },
        { "a word of a megabyte", false, QString(size, 'w'), "... (%1 characters)", 0 },
        { "nested source", true, "https://h.example/p%" + QString("25").repeated(size / 2) + "3Ftoken%3DSECRET",
          "... (%1 characters)", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HTTP::MaskingWork before = HTTP::maskingWork();
        EXPECT_EQ(c.source ? pageSourceForLog(c.text) : pageTextForLog(c.text), c.logged.arg(c.text.size()));
        const HTTP::MaskingWork after = HTTP::maskingWork();
        EXPECT_LE(after.rounds - before.rounds, c.rounds);
        EXPECT_LE(after.characters - before.characters, (HTTP::kMaxDecodingRounds + 2) * 300u);
    }
}

// A page's console line of a megabyte is logged cut and masked while the
// page goes on: its next line and a script's answer come after it.
TEST(WebView, HugeConsoleLineIsLoggedWhileThePageGoesOn)
{
    BaseWebEngineView view;
    ASSERT_TRUE(load(view.page(), [&] { view.setHtml("<html><body>x</body></html>", QUrl("https://home.invalid/")); }));
    const QString head = "lead https://h.example/a?token=SECRET-1 https://h.example/p%";
    const QString tail = "3Ftoken%3DSECRET-2";
    const int nests = 1 << 19;
    LogCapture log;
    const HTTP::MaskingWork before = HTTP::maskingWork();
    runScript(view.page(), "console.error('" + head + "' + '25'.repeat(" + QString::number(nests) + ") + '" + tail +
                               "'); console.error('after the big one'); 1");
    ASSERT_TRUE(TestEnv::waitFor([&] { return log.contains("after the big one"); }, kLoadTimeout)) << log.text();
    EXPECT_EQ(runScript(view.page(), "6 * 7").toInt(), 42);
    const HTTP::MaskingWork after = HTTP::maskingWork();

    const std::string text = log.text();
    const std::string big = ";message:lead https://h.example/a?*** ... (" +
        std::to_string(head.size() + 2 * nests + tail.size()) + " characters)";
    EXPECT_NE(text.find(big), std::string::npos) << text;
    EXPECT_LT(text.find(big), text.find("after the big one"));
    EXPECT_FALSE(log.contains("SECRET")) << text;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LT(line.size(), 1000u) << line.substr(0, 200);
    EXPECT_LE(after.rounds - before.rounds, static_cast<size_t>(HTTP::kMaxDecodingRounds));
    EXPECT_LE(after.characters - before.characters, (HTTP::kMaxDecodingRounds + 2) * 300u);
}

// A notice whose picture breaks the content policy: one short error line,
// never the notice's whole document.
TEST(WebView, NoticeConsoleErrorLogsNoDocument)
{
    BaseWebEngineView view;
    LogCapture log;
    const std::string marker = "NOTICE-TEXT-" + std::string(2000, 'n');
    QSignalSpy finished(view.page(), &QWebEnginePage::loadFinished);
    view.setHtmlBody("<p>" + marker + "</p><img src=\"http://127.0.0.1:9/picture.png\">");
    ASSERT_TRUE(TestEnv::waitFor([&] { return !finished.isEmpty(); }, kLoadTimeout));
    ASSERT_TRUE(TestEnv::waitFor([&] { return log.contains("SourceID: "); }, kLoadTimeout)) << log.text();
    EXPECT_FALSE(log.contains("NOTICE-TEXT")) << log.text().substr(0, 400);
    EXPECT_TRUE(log.contains("SourceID: data:text/html (")) << log.text().substr(0, 400);
    std::istringstream lines(log.text());
    for (std::string line; std::getline(lines, line);)
        EXPECT_LT(line.size(), 1000u) << line.substr(0, 200);
}

TEST(WebView, HtmlBodyWithTheClientsLook)
{
    EXPECT_EQ(std::string(BaseWebEngineView::htmlStyleBlock()).size(), 424u);
    BaseWebEngineView view;
    QSignalSpy finished(view.page(), &QWebEnginePage::loadFinished);
    view.setHtmlBody("<p>Hello <a href=\"https://example.invalid/\">there</a></p>");
    ASSERT_TRUE(TestEnv::waitFor([&] { return !finished.isEmpty(); }, kLoadTimeout));
    EXPECT_EQ(runScript(view.page(), "getComputedStyle(document.querySelector('div')).color", QWebEngineScript::ApplicationWorld).toString(),
              "rgb(0, 0, 0)");
    EXPECT_EQ(runScript(view.page(), "getComputedStyle(document.querySelector('div')).fontSize", QWebEngineScript::ApplicationWorld).toString(), "14px");
    EXPECT_EQ(runScript(view.page(), "getComputedStyle(document.querySelector('a')).color", QWebEngineScript::ApplicationWorld).toString(),
              "rgb(3, 196, 126)");
    EXPECT_EQ(runScript(view.page(), "document.querySelector('div > p') ? 1 : 0", QWebEngineScript::ApplicationWorld).toInt(), 1);
}

TEST(WebView, WheelTurnsOfTheInnerWidgetAreReported)
{
    BaseWebEngineView view;
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(load(view.page(), [&] { view.setHtml("<html><body>x</body></html>"); }));
    ASSERT_TRUE(TestEnv::waitFor([&] { return view.focusProxy() != nullptr; }, kLoadTimeout));
    QWidget* inner = view.focusProxy();
    ASSERT_EQ(inner->parent(), &view);
    QSignalSpy wheel(&view, &BaseWebEngineView::onWheel);
    QWheelEvent event(QPointF(10, 10), QPointF(inner->mapToGlobal(QPoint(10, 10))), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(inner, &event);
    ASSERT_EQ(wheel.count(), 1);
    EXPECT_EQ(wheel.first().first().toInt(), -120);
}

TEST(WebView, PrivateProfilePerView)
{
    BaseWebEngineView a, b;
    ASSERT_TRUE(a.privateProfile() && b.privateProfile());
    EXPECT_NE(a.privateProfile(), b.privateProfile());
    EXPECT_TRUE(a.privateProfile()->isOffTheRecord());
    EXPECT_NE(a.privateProfile(), QWebEngineProfile::defaultProfile());
    EXPECT_EQ(a.page()->profile(), a.privateProfile());
    EXPECT_TRUE(qobject_cast<BaseWebEnginePage*>(a.page()));
}

#include "test_web_view.moc"
