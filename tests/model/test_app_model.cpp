// The application model against real parts: the domain fail-over with the
// candidate list served by the local operator stand-in, the saved domain, the
// exit strategy in the settings store, hiding and showing the windows on a
// desktop without a tray (the offscreen platform has none), relaunching
// through a launcher script, the launcher's failure counter, and the debug
// user's log level.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <spdlog/sinks/null_sink.h>

#include "AppEnvironment.h"
#include "AppModel.h"
#include "CommonRequest.h"
#include "LauncherInfo.h"
#include "LauncherRepository.h"
#include "LogCapture.h"
#include "Ports.h"
#include "RepositoryModel.h"
#include "StandInFixture.h"
#include "TestEnv.h"
#include "ToastWindow.h"
#include "UserSessionModel.h"
#include "ViewFactory.h"
#include "ZorApplication.h"
#include "ZorBaseWindow.h"
#include "ZorViewManagerImpl.h"

using nlohmann::json;

namespace {

// Path of the candidate domain list on the server.
const char* kTxHosts = "/tx_hosts";
// Where every request goes between tests (the test main's choice).
const char* kNowhere = "127.0.0.1:9";

CommonDataType::RepositoryDomain pair(const std::string& h5, const std::string& logic)
{
    CommonDataType::RepositoryDomain d;
    d.h5 = h5;
    d.logic = logic;
    return d;
}

// Makes `own` the environment's own pair, the way start-up records it (no
// saved domain in the settings store).
void setEnvironmentPair(const CommonDataType::RepositoryDomain& own)
{
    // Clearing the saved domain first makes getRepositoryDomain() fall back to the pair just set
    // rather than to one saved by an earlier test.
    getModel<RepositoryModel>()->setDomain(QString());
    AppEnvironment::instance()->setDomains(own);
    AppEnvironment::instance()->getRepositoryDomain();
}

// Ports on 127.0.0.1 that nothing listens on, each different.
std::vector<int> closedPorts(int count)
{
    std::vector<int> ports;
    for (int i = 0; i < count; ++i)
        ports.push_back(StandIn::unusedPort());
    return ports;
}

// Result and payload of one tryExchangeDomain callback.
struct ExchangeAnswer {
    ModelResult result;
    App::ExchangeDomain::Res res;
};

// One fail-over step, waited for.
std::optional<ExchangeAnswer> exchange(AppModel& model, int timeoutMs = 15000)
{
    // Shared pointers keep the result alive for a callback that runs after this function has
    // already returned on timeout.
    auto out = std::make_shared<std::optional<ExchangeAnswer>>();
    auto calls = std::make_shared<int>(0);
    model.tryExchangeDomain([out, calls](ModelResult r, App::ExchangeDomain::Res res) {
        ++*calls;
        *out = ExchangeAnswer { std::move(r), res };
    });
    // On timeout the optional stays empty, which callers report as "no answer".
    TestEnv::waitFor([&] { return out->has_value(); }, timeoutMs);
    EXPECT_LE(*calls, 1) << "callback called more than once";
    return *out;
}

using TestEnv::exitCodeOf;

}

// ---- domain fail-over ------------------------------------------------------

class AppModelFailOver : public StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        model = std::make_shared<AppModel>();
        // Points the model at the server's list; clearing requests then makes each test's request
        // counts start from zero.
        model->setCandidateDomainUrl(server.baseUrl() + kTxHosts);
        server.clearRequests();
    }
    void TearDown() override
    {
        model.reset();
        getModel<RepositoryModel>()->setDomain(QString());
        // Puts the saved domain and the environment pair back into the between-tests state.
        setEnvironmentPair(pair(kNowhere, kNowhere));
        StandInFixture::TearDown();
    }

    void serveList(const std::string& body)
    {
        // Served as JSON text whatever the body holds, so malformed lists reach the parser.
        server.reply("GET", kTxHosts, StandIn::Reply::text(body, "application/json"));
    }

    // A request the upgrade check would make, against the hosts in force.
    bool serverAnswers()
    {
        // call<> waits for the upgrade check's response; ok is false when the API host in force
        // does not answer.
        auto resp = call<CheckUpgradeResp>([](auto cb) { CommonRequest().checkUpgrade(true, cb); });
        return resp.ok;
    }

    std::string logicHost() { return AppEnvironment::instance()->baseUrl(); }

    std::shared_ptr<AppModel> model;
};

TEST_F(AppModelFailOver, TakesTheFirstCandidateThatAnswersAndKeepsIt)
{
    // One port for a candidate that cannot answer, one for the environment's own pair that cannot
    // answer either.
    const std::vector<int> ports = closedPorts(2);
    const std::string dead = "127.0.0.1:" + std::to_string(ports[0]);
    const std::string ownDead = "127.0.0.1:" + std::to_string(ports[1]);
    const std::string live = server.hostPort();
    setEnvironmentPair(pair(ownDead, ownDead));
    // The list holds the unanswering candidate first, then the live server.
    serveList(json::array({ { { "h5", dead }, { "logic", dead } }, { { "h5", live }, { "logic", live } } }).dump());

    // The upgrade check's road: a failed check leads to an exchange, a
    // successful one keeps the pair in force.
    std::vector<std::string> applied;
    LogCapture log;
    // Each failed check applies the next candidate; three exchanges without an answer end the
    // test.
    while (!serverAnswers()) {
        ASSERT_LT(applied.size(), 3u) << "no candidate answered\n" << log.text();
        const auto answer = exchange(*model);
        ASSERT_TRUE(answer) << "no answer";
        ASSERT_TRUE(answer->result.success);
        ASSERT_TRUE(answer->res.exchanged);
        applied.push_back(logicHost());
    }
    EXPECT_EQ(applied, (std::vector<std::string> { "https://" + dead, "https://" + live }));
    EXPECT_TRUE(hasLine(log, "info", "exchange domain success,new domain logic:" + dead + " h5:" + dead));
    EXPECT_TRUE(hasLine(log, "info", "exchange domain success,new domain logic:" + live + " h5:" + live));

    // useLastCandidateDomain saves the pair now in force as compact JSON, h5 before logic, both in
    // the repository and under setting/domain.
    model->useLastCandidateDomain();
    const std::string expected = "{\"h5\":\"" + live + "\",\"logic\":\"" + live + "\"}";
    EXPECT_EQ(getModel<RepositoryModel>()->domain().toStdString(), expected);
    QSettings store;
    store.sync();
    EXPECT_EQ(store.value("setting/domain").toString().toStdString(), expected);

    // The next start applies the saved pair over the environment's own.
    AppEnvironment::instance()->setDomains(pair(ownDead, ownDead));
    AppEnvironment::instance()->getRepositoryDomain();
    EXPECT_EQ(logicHost(), "https://" + live);
    EXPECT_TRUE(serverAnswers());

    // Past the list the environment's own pair comes last, then nothing.
    auto answer = exchange(*model);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->result.success);
    EXPECT_TRUE(answer->res.exchanged);
    EXPECT_EQ(logicHost(), "https://" + ownDead);
    answer = exchange(*model);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->result.success);
    EXPECT_FALSE(answer->res.exchanged);
    EXPECT_EQ(logicHost(), "https://" + ownDead);

    // The list was fetched once, over verified TLS, into the cache folder.
    EXPECT_EQ(server.requestsTo(kTxHosts).size(), 1u);
    // The file lands in the cache location and never in the downloads folder.
    const QString cached = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/domains.json";
    EXPECT_TRUE(QFileInfo(cached).isFile()) << cached.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) + "/domains.json"));
}

TEST_F(AppModelFailOver, WalksTheListOncePerApiHost)
{
    const std::string own = "own.logic.invalid";
    struct Case {
        const char* name;
        std::string list;
        // API hosts applied by successive exchanges until one answers false.
        std::vector<std::string> applied;
        bool parseError;
    };
    // In the second case a.invalid appears twice under different web hosts, so the second entry is
    // skipped and the hosts applied are a.invalid, b.invalid, then the own pair; in the third, an
    // entry with the own API host is applied at its place in the list and not again at the end.
    const Case cases[] = {
        { "two candidates, then the own pair",
          R"([{"h5":"a.web.invalid","logic":"a.invalid"},{"h5":"b.web.invalid","logic":"b.invalid"}])",
          { "a.invalid", "b.invalid", own }, false },
        { "same API host under another web host is skipped",
          R"([{"h5":"a.web.invalid","logic":"a.invalid"},{"h5":"other.web.invalid","logic":"a.invalid"},)"
          R"({"h5":"b.web.invalid","logic":"b.invalid"}])",
          { "a.invalid", "b.invalid", own }, false },
        { "a candidate with the own API host takes its turn early",
          R"([{"h5":"x.web.invalid","logic":"own.logic.invalid"},{"h5":"a.web.invalid","logic":"a.invalid"}])",
          { own, "a.invalid" }, false },
        { "empty list: only the own pair", "[]", { own }, false },
        { "pairs missing a host are skipped",
          R"([{"logic":"a.invalid"},{"h5":"b.web.invalid"},{"h5":"","logic":"c.invalid"},7,)"
          R"({"h5":"d.web.invalid","logic":"d.invalid","extra":1}])",
          { "d.invalid", own }, false },
        { "an object instead of a list", R"({"h5":"a.web.invalid","logic":"a.invalid"})", {}, true },
        { "not JSON", "<html>busy</html>", {}, true },
        { "a host of the wrong type", R"([{"h5":"a.web.invalid","logic":5}])", {}, true },
        { "an empty file", "", {}, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setEnvironmentPair(pair("own.web.invalid", own));
        // A new model per case, so neither the tried domains nor the downloaded list carry over
        // from the previous case.
        model = std::make_shared<AppModel>();
        model->setCandidateDomainUrl(server.baseUrl() + kTxHosts);
        serveList(c.list);
        server.clearRequests();
        LogCapture log;

        std::vector<std::string> applied;
        // One step more than the expected count, so the step that answers false is reached and
        // ends the loop.
        for (size_t step = 0; step <= c.applied.size(); ++step) {
            const auto answer = exchange(*model);
            ASSERT_TRUE(answer) << "no answer";
            EXPECT_TRUE(answer->result.success);
            if (!answer->res.exchanged)
                break;
            // triedDomains() records each pair applied, so its last entry is the one now in force.
            applied.push_back(model->triedDomains().back().logic);
            EXPECT_EQ(AppEnvironment::instance()->baseUrl(), "https://" + applied.back());
        }
        EXPECT_EQ(applied, c.applied);
        ASSERT_EQ(model->triedDomains().size(), c.applied.size());

        // Once more: still false, still no second download.
        const auto again = exchange(*model);
        ASSERT_TRUE(again);
        EXPECT_TRUE(again->result.success);
        EXPECT_FALSE(again->res.exchanged);
        // A single request shows that the list, whether parsed or rejected, is not fetched a
        // second time.
        EXPECT_EQ(server.requestsTo(kTxHosts).size(), 1u);
        // An empty text is passed to test whether any error line was logged at all; only the
        // malformed lists log one.
        EXPECT_EQ(hasLine(log, "error", ""), c.parseError) << log.text();
        if (c.parseError) {
            // A rejected list leaves the environment's own API host in force.
            EXPECT_EQ(AppEnvironment::instance()->baseUrl(), "https://" + own) << "nothing changed";
        }
    }
}

TEST_F(AppModelFailOver, SavedDomainIsTheLastPairAppliedAsCompactJson)
{
    setEnvironmentPair(pair("own.web.invalid", "own.logic.invalid"));
    getModel<RepositoryModel>()->setDomain("untouched");
    model->useLastCandidateDomain();
    // With nothing tried yet, useLastCandidateDomain leaves the stored value alone.
    EXPECT_EQ(getModel<RepositoryModel>()->domain(), "untouched") << "nothing tried yet";

    // The first entry lists logic before h5 and the second has a non-ASCII web host; the saved
    // JSON still puts h5 first and keeps the characters unescaped.
    serveList(R"([{"logic":"a.invalid","h5":"a.web.invalid"},{"h5":"网页.invalid","logic":"b.invalid"}])");
    ASSERT_TRUE(exchange(*model));
    model->useLastCandidateDomain();
    EXPECT_EQ(getModel<RepositoryModel>()->domain().toStdString(), R"({"h5":"a.web.invalid","logic":"a.invalid"})");
    ASSERT_TRUE(exchange(*model));
    model->useLastCandidateDomain();
    EXPECT_EQ(getModel<RepositoryModel>()->domain(), QString::fromUtf8(R"({"h5":"网页.invalid","logic":"b.invalid"})"));
}

TEST_F(AppModelFailOver, AFailedDownloadIsReportedAndRetriedNextTime)
{
    setEnvironmentPair(pair("own.web.invalid", "own.logic.invalid"));
    struct Case {
        const char* name;
        StandIn::Reply reply;
    };
    StandIn::Reply dropped = StandIn::Reply::json(json::array());
    dropped.dropConnection = true;
    StandIn::Reply cut = StandIn::Reply::text(R"([{"h5":"a.web.invalid","logic":"a.invalid"}])", "application/json");
    // cutAfter ends the transfer partway through the body, so incomplete JSON arrives.
    cut.cutAfter = 10;
    const Case cases[] = {
        { "not found", StandIn::Reply::error(404, 404, "not found") },
        { "server error", StandIn::Reply::error(500, 1, "busy") },
        { "redirect", StandIn::Reply::text("", "text/html", 302) },
        { "connection dropped", dropped },
        { "body cut short", cut },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model = std::make_shared<AppModel>();
        model->setCandidateDomainUrl(server.baseUrl() + kTxHosts);
        server.reply("GET", kTxHosts, c.reply);
        server.clearRequests();
        LogCapture log;
        auto answer = exchange(*model);
        ASSERT_TRUE(answer) << "no answer";
        // A failed download reports success false with the message "internal error", applies
        // nothing and logs both the request error and the download failure.
        EXPECT_FALSE(answer->result.success);
        EXPECT_EQ(answer->result.message, "internal error");
        EXPECT_FALSE(answer->res.exchanged);
        EXPECT_TRUE(model->triedDomains().empty());
        EXPECT_TRUE(hasLine(log, "error", "request error " + server.baseUrl() + kTxHosts + " ")) << log.text();
        EXPECT_TRUE(hasLine(log, "error", "failed to download domain file, Failed to download domain file"));

        // Nothing was kept: the next step downloads again.
        serveList(R"([{"h5":"a.web.invalid","logic":"a.invalid"}])");
        answer = exchange(*model);
        ASSERT_TRUE(answer);
        EXPECT_TRUE(answer->result.success);
        EXPECT_TRUE(answer->res.exchanged);
        EXPECT_EQ(AppEnvironment::instance()->baseUrl(), "https://a.invalid");
        // Two requests, the failed one and the retry, since nothing from the failure was kept.
        EXPECT_EQ(server.requestsTo(kTxHosts).size(), 2u);
        // Restores the own pair for the next case, because the retry moved the API host.
        setEnvironmentPair(pair("own.web.invalid", "own.logic.invalid"));
    }
}

TEST_F(AppModelFailOver, NoCacheFolderMeansNoDownload)
{
    // A cache location below a plain file cannot be made.
    const QString blocker = TestEnv::root() + "/cache-blocker";
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The old value is saved and put back right after the exchange, before any assertion could
    // return early.
    const QByteArray saved = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", (blocker + "/cache").toUtf8());
    LogCapture log;
    const auto answer = exchange(*model);
    qputenv("XDG_CACHE_HOME", saved);

    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->result.success);
    EXPECT_FALSE(answer->res.exchanged);
    EXPECT_TRUE(hasLine(log, "error", "failed to download domain file, Failed to create temp dir")) << log.text();
    // The cache folder is made before downloading, so failing to make it means no request is sent.
    EXPECT_TRUE(server.requestsTo(kTxHosts).empty());
}

TEST_F(AppModelFailOver, AnswerAfterTheModelIsGoneIsDropped)
{
    setEnvironmentPair(pair("own.web.invalid", "own.logic.invalid"));
    StandIn::Reply slow = StandIn::Reply::text(R"([{"h5":"a.web.invalid","logic":"a.invalid"}])", "application/json");
    // The 300 ms delay makes sure the model is released while the download is still in flight.
    slow.delayMs = 300;
    server.reply("GET", kTxHosts, slow);

    bool called = false;
    model->tryExchangeDomain([&called](ModelResult, App::ExchangeDomain::Res) { called = true; });
    model.reset();
    // The transfer ends on the pool and its completion is queued; run both out.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(20000));
    QCoreApplication::processEvents();
    // A second pass runs any event posted during the first.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
    EXPECT_EQ(server.requestsTo(kTxHosts).size(), 1u);
    // The own API host stays because no exchange was applied.
    EXPECT_EQ(AppEnvironment::instance()->baseUrl(), "https://own.logic.invalid");
}

// The candidate list decides where the API goes: it is fetched over https
// only. An address from the settings or a setter that is anything else is
// refused, nothing is fetched from it, and the hosts in force stay.
TEST_F(AppModelFailOver, CandidateListComesOverHttpsOnly)
{
    setEnvironmentPair(pair("own.web.invalid", "own.logic.invalid"));
    // A plain-http list that would move the API elsewhere.
    httplib::Server plain;
    // Counts hits on the plain server; the final check needs zero, proving nothing was fetched
    // from any refused address.
    std::atomic<int> plainHits { 0 };
    plain.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
        ++plainHits;
        res.set_content(R"([{"h5":"evil.invalid","logic":"evil.invalid"}])", "application/json");
    });
    const int plainPort = plain.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { plain.listen_after_bind(); });
    const std::string plainHost = "127.0.0.1:" + std::to_string(plainPort);

    // None of these addresses has an https scheme, including an upper-case HTTP one, a
    // scheme-relative one and a bare host.
    const std::vector<std::pair<const char*, std::string>> cases {
        { "plain http", "http://" + plainHost + kTxHosts },
        { "plain http, upper case", "HTTP://" + plainHost + kTxHosts },
        { "no scheme", "//" + plainHost + kTxHosts },
        { "bare host", plainHost + kTxHosts },
        { "ftp", "ftp://" + plainHost + kTxHosts },
        { "local file", "file:///etc/passwd" },
        { "empty", "" },
    };
    for (const auto& [name, url] : cases) {
        SCOPED_TRACE(name);
        LogCapture log;
        auto fresh = std::make_shared<AppModel>();
        // An address refused through the setter makes the exchange fail while the hosts stay as
        // they were.
        fresh->setCandidateDomainUrl(url);
        const auto answer = exchange(*fresh);
        ASSERT_TRUE(answer.has_value());
        EXPECT_FALSE(answer->result.success);
        EXPECT_FALSE(answer->res.exchanged);
        EXPECT_TRUE(log.contains("setting/candidateDomainUrl refused")) << log.text();
        EXPECT_EQ(AppEnvironment::instance()->baseUrl(), "https://own.logic.invalid");

        // From the settings store: the built-in https address stays in use.
        QSettings().setValue(AppModel::kCandidateDomainUrlKey, QString::fromStdString(url));
        // init() reads the address from kCandidateDomainUrlKey and falls back to
        // kDefaultCandidateDomainUrl when the stored address is refused.
        auto configured = std::make_shared<AppModel>();
        configured->init();
        EXPECT_EQ(configured->candidateDomainUrl(), AppModel::kDefaultCandidateDomainUrl);
        configured->uninit();
    }
    // An https address from the settings store is taken.
    QSettings().setValue(AppModel::kCandidateDomainUrlKey, QString::fromStdString(server.baseUrl() + kTxHosts));
    auto configured = std::make_shared<AppModel>();
    configured->init();
    EXPECT_EQ(configured->candidateDomainUrl(), server.baseUrl() + kTxHosts);
    configured->uninit();
    // Removing the key keeps later models on the default address.
    QSettings().remove(AppModel::kCandidateDomainUrlKey);

    EXPECT_EQ(plainHits.load(), 0);
    // stop() ends listen_after_bind on the serving thread, so join() can return.
    plain.stop();
    serving.join();
}

// ---- settings, windows, launcher ------------------------------------------

TEST(AppModel, IsModelTypeTwoAndInitialisesWithoutATray)
{
    // The model type constant and the registry entry for AppModelType must both refer to an
    // AppModel.
    EXPECT_EQ(AppModel::kModelType, 2);
    const auto registered = ZorApplication::instance()->getModel(AppModelType);
    EXPECT_TRUE(std::dynamic_pointer_cast<AppModel>(registered));

    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "the offscreen platform has no tray";
    LogCapture log;
    auto model = std::make_shared<AppModel>();
    model->init();
    // The tray icon object exists and is owned by the model even though it is never shown.
    ASSERT_NE(model->trayIcon(), nullptr);
    EXPECT_EQ(model->trayIcon()->parent(), model.get());
    EXPECT_FALSE(model->trayIcon()->isVisible());
    EXPECT_TRUE(hasLine(log, "info", "isSystemTrayAvailable false"));
}

TEST(AppModel, WarnsWhenStartedOutsideItsFolder)
{
    // The working directory is process-wide, so it is saved here and restored after the loop.
    const QString saved = QDir::currentPath();
    QTemporaryDir elsewhere(TestEnv::root() + "/cwd-XXXXXX");
    ASSERT_TRUE(elsewhere.isValid());
    const QString appDir = QCoreApplication::applicationDirPath();
    // The first pass runs in the application folder and logs no warning; the second runs in a
    // temporary folder and logs all three warning lines.
    for (const QString& cwd : { appDir, elsewhere.path() }) {
        SCOPED_TRACE(cwd.toStdString());
        ASSERT_TRUE(QDir::setCurrent(cwd));
        LogCapture log;
        AppModel model;
        model.init();
        const bool mismatch = cwd != appDir;
        EXPECT_EQ(hasLine(log, "warning", "ZorApplication::checkWorkingDirectory mismatch"), mismatch);
        // Both paths are logged as absolute paths, indented by two spaces.
        EXPECT_EQ(hasLine(log, "warning", "  appDir: " + QDir(appDir).absolutePath().toStdString()), mismatch);
        EXPECT_EQ(hasLine(log, "warning", "  curDir: " + QDir(cwd).absolutePath().toStdString()), mismatch);
    }
    QDir::setCurrent(saved);
}

TEST(AppModel, ExitStrategyRoundTrip)
{
    auto model = getModel<AppModel>();
    auto repository = getModel<RepositoryModel>();
    ASSERT_TRUE(model && repository);
    // Each strategy is written through the model and read back through the model, the repository
    // and the raw setting/exitStrategy key.
    for (int strategy : { 1, 2, 0 }) {
        model->setExitStrategy(strategy);
        EXPECT_EQ(model->exitStrategy(), strategy);
        EXPECT_EQ(repository->exitStrategy(), strategy);
        QSettings store;
        store.sync();
        EXPECT_EQ(store.value("setting/exitStrategy").toInt(), strategy);
    }
    // Values the program never writes read as "ask".
    for (int stored : { 3, -1, 1000 }) {
        // Stored directly through the repository, bypassing the model's setter.
        repository->setExitStrategy(stored);
        EXPECT_EQ(model->exitStrategy(), 0) << stored;
    }
    // The registered model is shared by later tests, so the default is restored.
    model->setExitStrategy(0);
}

namespace {

class PlainWindow : public ZorBaseWindow {
public:
    explicit PlainWindow(OpenParams params)
        : ZorBaseWindow(std::move(params), false)
    {
    }
};

// Two windows opened through the application's view manager, closed again
// afterwards (the types get their own window classes back).
class AppModelWindows : public ::testing::Test {
protected:
    // Window types opened in SetUp and handed back their usual factories in TearDown.
    static constexpr int kTypes[] = { 6, 7 };

    void SetUp() override
    {
        manager = std::dynamic_pointer_cast<ZorViewManagerImpl>(ZorApplication::instance()->viewManager());
        ASSERT_TRUE(manager);
        for (int type : kTypes) {
            // Replaces each type's factory with one that builds a PlainWindow, then routes to the
            // type with no parameters so that findView returns the new window.
            manager->registerFactory(type, [](const OpenParams& p) { return new PlainWindow(p); });
            manager->Route(type, {}, 0, false);
            QWidget* w = manager->findView(type);
            ASSERT_TRUE(w);
            windows.push_back(w);
        }
        model = std::make_shared<AppModel>();
        model->init();
    }
    void TearDown() override
    {
        // The windows are deleted directly; the types then get their usual factories back, and any
        // toast windows still at top level are deleted too.
        for (QWidget* w : windows)
            delete w;
        for (int type : kTypes)
            manager->registerFactory(type, [type](const OpenParams& p) { return createViewWindow(type, p); });
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<ToastWindow*>(w))
                delete w;
        }
    }

    std::shared_ptr<ZorViewManagerImpl> manager;
    std::vector<QWidget*> windows;
    std::shared_ptr<AppModel> model;
};

}

TEST_F(AppModelWindows, MinimiseWithoutATrayQuits)
{
    if (QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_SKIP() << "this desktop has a tray";
    LogCapture log;
    // exitCodeOf returns the code the event loop ended with; minimising with no tray quits with 0.
    EXPECT_EQ(exitCodeOf([this] { model->minimizeToTray(); }), 0) << "the program quits with 0";
    EXPECT_TRUE(hasLine(log, "info", "isSystemTrayAvailable false, exit app"));
}

TEST_F(AppModelWindows, TrayDoubleClickShowsEveryWindow)
{
    // Hides every view; only a double click may bring them back, and every other activation reason
    // leaves them hidden.
    manager->setAllViewsVisible(false);
    for (int reason : { QSystemTrayIcon::Unknown, QSystemTrayIcon::Context, QSystemTrayIcon::Trigger,
                        QSystemTrayIcon::MiddleClick }) {
        model->onTrayIconActivated(reason);
        for (QWidget* w : windows)
            EXPECT_FALSE(w->isVisible()) << "reason " << reason;
    }
    model->onTrayIconActivated(QSystemTrayIcon::DoubleClick);
    for (QWidget* w : windows)
        EXPECT_TRUE(w->isVisible());
}

TEST(AppModel, ExitApplicationEndsTheEventLoopWithZero)
{
    auto model = std::make_shared<AppModel>();
    EXPECT_EQ(exitCodeOf([&] { model->exitApplication(); }), 0);
}

namespace {

// An install root of our own, recorded the way the package records it.
class AppModelLauncher : public ::testing::Test {
protected:
    // Each test gets its own install root whose path contains a space, recorded in an INI file
    // that becomes the install config path.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path() + "/install root";
        ASSERT_TRUE(QDir().mkpath(root));
        setInstallLocation(root);
    }
    void TearDown() override
    {
        // Restores the default install config path and removes the version record the counter test
        // writes under the app id.
        LauncherInfo::setInstallConfigPath(QString::fromLatin1(LauncherInfo::kDefaultInstallConfigPath));
        LauncherRepository().removeVersion(AppEnvironment::instance()->appId());
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<ToastWindow*>(w))
                delete w;
        }
    }
    void setInstallLocation(const QString& location)
    {
        const QString config = dir.path() + "/install.conf";
        // The old config file is removed so the record holds only the new location.
        QFile::remove(config);
        {
            // The QSettings is destroyed at the end of this block, writing the file before its
            // path is handed over.
            QSettings record(config, QSettings::IniFormat);
            record.setValue("InstallLocation", location);
        }
        LauncherInfo::setInstallConfigPath(config);
    }

    QTemporaryDir dir { TestEnv::root() + "/launcher-XXXXXX" };
    QString root;
};

// Returns the text of the label named lbl in the first toast window found at top level, or an
// empty string when there is none.
QString toastText()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* toast = qobject_cast<ToastWindow*>(w)) {
            if (auto* label = toast->findChild<QLabel*>("lbl"))
                return label->text();
        }
    }
    return QString();
}

}

TEST_F(AppModelLauncher, RelaunchStartsTheLauncherAndQuits)
{
    const QString launcher = root + "/taldrix_launcher";
    {
        QFile f(launcher);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The script writes its physical working directory and its argument count to a temporary
        // name, then renames it, so ran.txt appears only once it is complete.
        f.write("#!/bin/sh\n{ pwd -P; echo \"$#\"; } > ran.tmp && mv ran.tmp ran.txt\n");
    }
    // Owner-only permissions that include execute; without execute the script could not be
    // started.
    ASSERT_TRUE(QFile::setPermissions(launcher, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ASSERT_EQ(LauncherInfo::launcherPath(), launcher);

    auto model = std::make_shared<AppModel>();
    LogCapture log;
    EXPECT_EQ(exitCodeOf([&] { model->relaunchApplicationLauncher(); }), 0);

    const QString ran = root + "/ran.txt";
    // The script may finish after the call returns, so its output file is waited for.
    ASSERT_TRUE(TestEnv::waitFor([&] { return QFileInfo::exists(ran); }, 20000)) << "the launcher did not run";
    QFile f(ran);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    // canonicalFilePath resolves links, matching the output of pwd -P.
    EXPECT_EQ(lines[0], QFileInfo(root).canonicalFilePath()) << "runs in its own folder";
    EXPECT_EQ(lines[1], "0") << "no arguments";
    EXPECT_TRUE(hasLine(log, "info", "relaunch application launcher"));
    EXPECT_TRUE(hasLine(log, "info", "relaunch application success, " + launcher.toStdString()));
    // No toast appears on success.
    EXPECT_TRUE(toastText().isEmpty());
}

TEST_F(AppModelLauncher, MissingLauncherShowsAToastAndKeepsRunning)
{
    auto model = std::make_shared<AppModel>();
    LogCapture log;
    EXPECT_EQ(exitCodeOf([&] { model->relaunchApplicationLauncher(); }), 42) << "the program quit";
    // The toast's label tells the user the relaunch failed, and the error line names the missing
    // launcher path.
    EXPECT_EQ(toastText(), "Fail to relaunch application");
    EXPECT_TRUE(hasLine(log, "error", "runExecutable fail, " + (root + "/taldrix_launcher").toStdString()));
    EXPECT_FALSE(log.contains("relaunch application success"));
}

TEST_F(AppModelLauncher, NormalExitResetsTheLaunchFailCounter)
{
    const int appId = AppEnvironment::instance()->appId();
    ASSERT_EQ(appId, 45);
    struct Case {
        const char* name;
        bool fromInstallRoot;
        QString versionPath;
        int countAfter;
        const char* level;
        const char* line;
    };
    // The count is reset to 0 only when running from a version folder whose record has a non-empty
    // path; the install root or an empty path keeps it at 2, each case with its own log line.
    const Case cases[] = {
        { "a version folder", false, "versions/1.6.31.1335/app", 0, "debug", "reset launch fail counter" },
        { "the install root itself", true, "versions/1.6.31.1335/app", 2, "debug",
          "root app don't need to reset launch fail counter" },
        { "a record without a path", false, "", 2, "warning", "version path is empty, invalid data" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pointing the install location at the application folder is what makes isRootApp() true.
        setInstallLocation(c.fromInstallRoot ? QCoreApplication::applicationDirPath() : root);
        ASSERT_EQ(LauncherInfo::isRootApp(), c.fromInstallRoot);
        VersionRecord record;
        record.versionNumber = appId;
        record.versionName = "1.6.31.1335";
        record.versionPath = c.versionPath;
        record.launchFailCount = 2;
        LauncherRepository().saveVersion(record);

        LogCapture log;
        AppModel model;
        // uninit() handles the counter on a normal exit; the name and path must survive the
        // rewrite.
        model.uninit();

        const VersionRecord after = LauncherRepository().version(appId);
        EXPECT_EQ(after.launchFailCount, c.countAfter);
        EXPECT_EQ(after.versionName, record.versionName);
        EXPECT_EQ(after.versionPath, record.versionPath);
        EXPECT_TRUE(hasLine(log, c.level, c.line)) << log.text();
    }
}

// ---- debug user ------------------------------------------------------------

class AppModelDebugUser : public StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        // The registry's model follows the session's user-record updates.
        ASSERT_TRUE(getModel<AppModel>());
        // Three named loggers at info, error and trace, with null sinks so that they carry only a
        // level.
        for (auto& [name, level] : std::vector<std::pair<std::string, spdlog::level::level_enum>> {
                 { "app-model-info", spdlog::level::info },
                 { "app-model-error", spdlog::level::err },
                 { "app-model-trace", spdlog::level::trace } }) {
            auto logger = std::make_shared<spdlog::logger>(name, std::make_shared<spdlog::sinks::null_sink_mt>());
            logger->set_level(level);
            spdlog::register_logger(logger);
            loggers.push_back(logger);
        }
    }
    void TearDown() override
    {
        // register_logger rejects a name that is already registered, so each logger is dropped
        // before the next test registers it again.
        for (const auto& logger : loggers)
            spdlog::drop(logger->name());
        StandInFixture::TearDown();
    }

    // A fresh sign-in whose user record the server answers with that flag.
    void userInfoArrives(bool debug)
    {
        auto session = getModel<UserSessionModel>();
        if (!session->userInfo().user_id.empty()) {
            // The spy is created before logout, so the signal cannot be missed.
            QSignalSpy out(session.get(), &UserSessionModel::sigUserDidLogout);
            session->logout();
            ASSERT_TRUE(TestEnv::waitFor([&] { return out.count() > 0; }, 15000));
        }
        signIn(kOffset);
        json user = { { "user_id", debug ? "u-debug" : "u-plain" }, { "phone", "13800000000" },
                      { "nickname", "n" }, { "debug", debug } };
        server.reply("GET", "/api/v2/users/@me", StandIn::Reply::json(user));
        // Set up before the fetch starts, for the same reason as the logout spy.
        QSignalSpy updated(session.get(), &UserSessionModel::sigUserInfoUpdated);
        session->getUserInfo([](ModelResult, UserSession::GetUserInfo::Res) {});
        ASSERT_TRUE(TestEnv::waitFor([&] { return updated.count() > 0; }, 15000));
        ASSERT_EQ(session->userInfo().debug, debug);
    }

    // Levels in the order the loggers were registered.
    std::vector<spdlog::level::level_enum> levels() const
    {
        std::vector<spdlog::level::level_enum> out;
        for (const auto& logger : loggers)
            out.push_back(logger->level());
        return out;
    }

    std::vector<std::shared_ptr<spdlog::logger>> loggers;
};

TEST_F(AppModelDebugUser, LowersTheLogLevelOnceAndNeverRaisesIt)
{
    using L = spdlog::level::level_enum;
    LogCapture log;
    userInfoArrives(false);
    EXPECT_EQ(levels(), (std::vector<L> { L::info, L::err, L::trace })) << "an ordinary user changes nothing";
    EXPECT_FALSE(log.contains("debug user, change log level"));

    userInfoArrives(true);
    // A debug user lowers the info and error loggers to debug; the trace logger, already more
    // verbose, stays at trace.
    EXPECT_EQ(levels(), (std::vector<L> { L::debug, L::debug, L::trace }));
    EXPECT_TRUE(hasLine(log, "info", "debug user, change log level"));
    EXPECT_EQ(spdlog::default_logger()->level(), L::trace) << "the capture was already more verbose";

    userInfoArrives(false);
    EXPECT_EQ(levels(), (std::vector<L> { L::debug, L::debug, L::trace })) << "not raised again";
}
