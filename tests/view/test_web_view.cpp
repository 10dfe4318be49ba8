// The web view base, its page and the default profile's bridge: local pages
// only (files written into the test's folder, or inline documents).
#include <optional>

#include <QFile>
#include <QSignalSpy>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScriptCollection>
#include <QTest>
#include <QWheelEvent>
#include <QApplication>
#include <gtest/gtest.h>

#include "AppEnvironment.h"
#include "BaseWebEnginePage.h"
#include "BaseWebEngineView.h"
#include "LogCapture.h"
#include "PageBridgeGuard.h"
#include "ViewTestSupport.h"
#include "WebEngineUtil.h"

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
