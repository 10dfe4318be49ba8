// The customer-service page over TLS from the operator stand-in: the browser
// engine does not know the extra trusted CA, so the page accepts a chain that
// verifies under that CA and refuses every other; the address, which carries
// the session token, is never shown or logged.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QTest>
#include <QWebEnginePage>
#include <gtest/gtest.h>

#include "BaseWebEnginePage.h"
#include "BaseWebEngineView.h"
#include "CustomerServiceView.h"
#include "CustomerServiceViewModel.h"
#include "LogCapture.h"
#include "ServiceTestSupport.h"
#include "TlsTrust.h"
#include "WebEngineUtil.h"
#include "ZorApplication.h"
#include "ZorEventBus.h"

namespace {

constexpr int kPageTimeout = 30000;
const char* const kPagePath = "/customer-service.html";
const char* const kTokenPath = "/api/v2/auth-token";
const char* const kUploadPath = "/api/v2/upload_log";
// What the stand-in's page is called: everything it serves is in Chinese.
const QString kPageTitle = QStringLiteral("在线客服");

QList<QSslCertificate> certificates(const std::string& file)
{
    return QSslCertificate::fromPath(QString::fromStdString(file));
}

// Runs a script in the page and waits for its value.
QVariant evaluate(QWebEnginePage* page, const QString& script)
{
    bool done = false;
    QVariant value;
    page->runJavaScript(script, [&](const QVariant& v) {
        value = v;
        done = true;
    });
    TestEnv::waitFor([&] { return done; }, kPageTimeout);
    return value;
}

// The text around the first needle in haystack; empty when it is absent.
std::string around(const std::string& haystack, const std::string& needle)
{
    const size_t at = haystack.find(needle);
    if (at == std::string::npos)
        return {};
    const size_t from = at > 160 ? at - 160 : 0;
    return haystack.substr(from, needle.size() + 320);
}

class ServicePageTls : public ServiceTest::Fixture {
protected:
    void SetUp() override
    {
        ServiceTest::Fixture::SetUp();
        // As start-up does: Qt's trust gets the extra CA that the fixture named.
        ASSERT_EQ(Platform::TlsTrust::extraCaFile().toStdString(), server.caFile());
        ASSERT_TRUE(Platform::TlsTrust::applyToQt());
    }

    // Certificates from a CA of their own, one the client was never told
    // about (its name is the same as the trusted CA's).
    static const StandIn::Certificates& strangerCertificates()
    {
        static const StandIn::Certificates certs
            = StandIn::Certificates::make((TestEnv::root() + "/stranger-ca").toStdString());
        return certs;
    }

    // A second stand-in that presents them.
    StandIn::OperatorStandIn& strangerServer()
    {
        if (!m_stranger) {
            EXPECT_FALSE(strangerCertificates().caCert.empty());
            StandIn::OperatorStandIn::Options options;
            options.certificates = &strangerCertificates();
            m_stranger = std::make_unique<StandIn::OperatorStandIn>(options);
            EXPECT_TRUE(m_stranger->start());
            StandIn::installDefaults(*m_stranger);
        }
        return *m_stranger;
    }

    void TearDown() override
    {
        ServiceTest::Fixture::TearDown();
        m_stranger.reset();
    }

    // What the user could read about the page: its title, its document, and
    // the text of every visible label, button and window title.
    static std::string shownText(CustomerServiceView& view)
    {
        std::string out = view.webPage()->title().toStdString() + "\n"
            + evaluate(view.webPage(), "document.documentElement.outerHTML").toString().toStdString() + "\n";
        for (QWidget* w : QApplication::allWidgets()) {
            if (!w->isVisible())
                continue;
            out += w->windowTitle().toStdString() + "\n";
            if (auto* label = qobject_cast<QLabel*>(w))
                out += label->text().toStdString() + "\n";
            if (auto* button = qobject_cast<QAbstractButton*>(w))
                out += button->text().toStdString() + "\n";
        }
        return out;
    }

    // Hands the address to a shown view and waits for the load's outcome.
    static bool load(CustomerServiceView& view, const std::string& url)
    {
        view.resize(800, 600);
        view.show();
        QSignalSpy finished(view.webPage(), &QWebEnginePage::loadFinished);
        view.visitUrl(url);
        EXPECT_TRUE(TestEnv::waitFor([&] { return !finished.isEmpty(); }, kPageTimeout)) << "no outcome";
        return !finished.isEmpty() && finished.first().first().toBool();
    }

    static bool showsFailure(CustomerServiceView& view)
    {
        auto* failure = view.findChild<QWidget*>("loadFailure");
        return failure && failure->isVisible() && !view.findChild<BaseWebEngineView*>()->isVisible();
    }

private:
    std::unique_ptr<StandIn::OperatorStandIn> m_stranger;
};

}

// The verdict on a chain, from the certificates the stand-ins use.
TEST_F(ServicePageTls, OnlyAChainOfTheExtraCaForItsHostIsTrusted)
{
    const auto leaf = certificates(StandIn::Certificates::shared().serverCert);
    const auto ca = certificates(StandIn::Certificates::shared().caCert);
    const auto strangerLeaf = certificates(strangerCertificates().serverCert);
    const auto strangerCa = certificates(strangerCertificates().caCert);
    ASSERT_EQ(leaf.size(), 1);
    ASSERT_EQ(ca.size(), 1);
    ASSERT_EQ(strangerLeaf.size(), 1);
    ASSERT_EQ(strangerCa.size(), 1);

    struct Case {
        const char* name;
        QList<QSslCertificate> chain;
        QString host;
        bool trusted;
    };
    const std::vector<Case> cases {
        { "leaf for its address", leaf, "127.0.0.1", true },
        { "leaf for its name", leaf, "localhost", true },
        { "leaf with the root sent along", leaf + ca, "127.0.0.1", true },
        { "leaf for another host", leaf, "cs.example.com", false },
        { "leaf for another address", leaf, "127.0.0.2", false },
        { "no host", leaf, "", false },
        { "empty chain", {}, "127.0.0.1", false },
        { "the CA alone", ca, "127.0.0.1", false },
        { "leaf of an unknown CA", strangerLeaf, "127.0.0.1", false },
        { "unknown CA's leaf claiming the trusted root", strangerLeaf + ca, "127.0.0.1", false },
        { "unknown CA's leaf and root", strangerLeaf + strangerCa, "127.0.0.1", false },
        // Verified up to the first certificate under the trusted CA: what
        // the server sends beyond it plays no part.
        { "trusted leaf with a stray certificate after it", leaf + strangerCa, "127.0.0.1", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Util::chainTrustedByExtraCa(c.chain, c.host), c.trusted);
    }
}

TEST_F(ServicePageTls, StandInPageLoadsUnderTheExtraCaAndItsBridgeWorks)
{
    CustomerServiceView view;
    LogCapture log;
    EXPECT_TRUE(load(view, server.baseUrl() + kPagePath + "?token=tls-secret-1"));
    EXPECT_EQ(view.webPage()->title(), kPageTitle);
    // Nothing on the page reads in English, before the click or after it.
    const QString latinWords = QStringLiteral("(document.body.innerText.match(/[A-Za-z]{3,}/g) || []).join(' ')");
    EXPECT_EQ(evaluate(view.webPage(), "document.documentElement.lang").toString(), "zh-CN");
    EXPECT_EQ(evaluate(view.webPage(), latinWords).toString(), "");
    EXPECT_FALSE(showsFailure(view));
    const auto hits = server.requestsTo(kPagePath);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].query, "token=tls-secret-1");
    EXPECT_TRUE(hasLine(log, "info", "certificate of " + server.baseUrl() + " accepted")) << log.text();

    // The page's button waits for the bridge, then asks for a log upload.
    ASSERT_TRUE(TestEnv::waitFor(
        [&] { return evaluate(view.webPage(), "document.getElementById('upload').disabled").toBool() == false; },
        kPageTimeout));
    evaluate(view.webPage(), "document.getElementById('upload').click(); 1");
    ASSERT_TRUE(TestEnv::waitFor([&] { return server.requestsTo(kUploadPath).size() == 1; }, kPageTimeout));
    EXPECT_TRUE(ServiceTest::toasts().empty());
    EXPECT_EQ(evaluate(view.webPage(), "document.getElementById('status').textContent").toString(),
              QStringLiteral("客户端正在发送日志。"));
    EXPECT_EQ(evaluate(view.webPage(), latinWords).toString(), "");

    EXPECT_FALSE(log.contains("tls-secret-1")) << log.text();
    EXPECT_EQ(around(shownText(view), "tls-secret-1"), "");
}

TEST_F(ServicePageTls, ChainOfAnUnknownCaIsRefusedAndTheAddressNeverShows)
{
    StandIn::OperatorStandIn& stranger = strangerServer();
    CustomerServiceView view;
    LogCapture log;
    EXPECT_FALSE(load(view, stranger.baseUrl() + kPagePath + "?token=tls-secret-2"));
    // The engine stopped at the handshake: the request never went out.
    EXPECT_TRUE(stranger.requestsTo(kPagePath).empty());
    EXPECT_TRUE(hasLine(log, "warning", "certificate of " + stranger.baseUrl() + " refused")) << log.text();

    // The view's own failure look, not the browser's error page.
    EXPECT_TRUE(showsFailure(view));
    auto* text = view.findChild<QLabel*>("failureText");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), CustomerServiceViewModel::loadFailureText());
    const std::string shown = shownText(view);
    for (const std::string secret : { "tls-secret-2", kPagePath })
        EXPECT_EQ(around(shown, secret), "") << secret;
    EXPECT_FALSE(log.contains("tls-secret-2")) << log.text();

    // Refresh on the failure look loads the configured page again, with a
    // fresh token; once a page loads, it replaces the failure look.
    auto* refresh = view.findChild<QPushButton*>("refreshBtn");
    ASSERT_TRUE(refresh);
    EXPECT_EQ(refresh->text(), QCoreApplication::translate("CustomerServiceView", "Refresh"));
    const size_t tokens = server.requestsTo(kTokenPath).size();
    QSignalSpy finished(view.webPage(), &QWebEnginePage::loadFinished);
    refresh->click();
    ASSERT_TRUE(TestEnv::waitFor([&] { return server.requestsTo(kTokenPath).size() == tokens + 1; }, 15000));
    ASSERT_TRUE(TestEnv::waitFor(
        [&] { return !finished.isEmpty() && finished.last().first().toBool(); }, kPageTimeout));
    EXPECT_FALSE(showsFailure(view));
}

// The tab as scripts/run-local shows it: the stand-in's own settings name
// its own page, which loads with the stand-in's token. In a fresh process, as
// the settings model keeps a fetched link for the rest of its process.
TEST_F(ServicePageTls, TabLoadsTheStandInsOwnPage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child makes and trusts a stand-in certificate of its own.
    const std::string ca = std::getenv("TALDRIX_EXTRA_CA_FILE");
    ::unsetenv("TALDRIX_EXTRA_CA_FILE");
    EXPECT_EXIT(
        {
            CustomerServiceView view;
            view.resize(800, 600);
            view.show();
            emit ZorApplication::instance()->eventBus()->sigOnZorEvent(ZorEventDataType::LoadCustomerService());
            const bool loaded = TestEnv::waitFor(
                [&] { return view.webPage()->title() == kPageTitle; }, kPageTimeout);
            const auto hits = server.requestsTo(kPagePath);
            const bool ok = loaded && hits.size() == 1 && hits[0].query == "token=at-demo-4c1e9b27"
                && !showsFailure(view);
            if (!ok)
                std::fprintf(stderr, "loaded %d, page requests %zu, title %s\n", loaded, hits.size(),
                             view.webPage()->title().toStdString().c_str());
            std::fflush(stderr);
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    ::setenv("TALDRIX_EXTRA_CA_FILE", ca.c_str(), 1);
}
