// The server environment with the real settings model from the registry.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AppEnvironment.h"
#include "LogCapture.h"
#include "RepositoryModel.h"
#include "SecretStore.h"
#include "ZorApplication.h"

namespace {

// Production API host that SetUp installs and TearDown restores. The second element of a
// setDomains pair is the API host and the first is the web host, as
// SetDomainsChangesLaterAddresses shows.
const std::string kProductionApi = "api.korvane.cloud";
const std::string kProductionWeb = "www.korvane.cloud";

// AppEnvironment is one process-wide object, so each test starts from the production pair with no
// stored domain, and TearDown undoes whatever a test switched or replaced before the next test
// reads addresses.
class EnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Platform::SecretStore::setEnabled(false);
        m_repo = getModel<RepositoryModel>();
        ASSERT_TRUE(m_repo);
        // An empty stored domain gives getRepositoryDomain no pair to exchange, which
        // NoStoredPairKeepsTheProductionHosts relies on.
        m_repo->setDomain(QString());
        // The test main points every request at a closed local port; these
        // tests start from the table's own production hosts (nothing is sent).
        env()->setDomains({ kProductionWeb, kProductionApi });
    }
    void TearDown() override
    {
        // The table is process-wide: put the production hosts back.
        if (env()->environment() != 0)
            env()->setEnvironment(0);
        env()->setDomains({ kProductionWeb, kProductionApi });
        m_repo->setDomain(QString());
        Platform::SecretStore::setEnabled(true);
    }
    static AppEnvironment* env() { return AppEnvironment::instance(); }

    std::shared_ptr<RepositoryModel> m_repo;
};

void expectHosts(const std::string& api, const std::string& web)
{
    AppEnvironment* e = AppEnvironment::instance();
    EXPECT_EQ(e->baseUrl(), "https://" + api);
    EXPECT_EQ(e->pushUrl(), "wss://" + api + "/push/ws");
    EXPECT_EQ(e->privacyPolicyUrl(), "https://" + web + "/policy.html");
    EXPECT_EQ(e->agreementUrl(), "https://" + web + "/agreement.html");
    EXPECT_EQ(e->sdkServerUrl(), "https://" + web + "/sdkserver.html");
    EXPECT_EQ(e->policyAttachmentUrl(), "https://" + web + "/policy.html#policy_attachment");
}

}

TEST_F(EnvironmentTest, InstanceIsOneObject)
{
    EXPECT_EQ(AppEnvironment::instance(), AppEnvironment::instance());
    EXPECT_NE(dynamic_cast<AppEnvironmentImpl*>(AppEnvironment::instance()), nullptr);
}

TEST_F(EnvironmentTest, FixedFacts)
{
    EXPECT_EQ(env()->environment(), 0);
    // These are fixed values; the user agent below embeds the app id (45) and the channel, so
    // changing either changes that string too.
    EXPECT_EQ(env()->platformId(), 8);
    EXPECT_EQ(env()->appId(), 45);
    EXPECT_EQ(env()->productCode(), "doruvidivaz");
    EXPECT_EQ(env()->channel(), "korvane");
    EXPECT_EQ(env()->userAgent(), "KorvaneCloud.pc.platform/1.6.31.1335(45) ZorChannel(korvane)");
    // Index 0 is the entry the fixture restores; indices 1 to 3 are the test environments selected
    // later by setEnvironment.
    EXPECT_EQ(env()->environmentNames(), (std::vector<std::string> { "release", "cm-01", "cm-02", "cm-03" }));
}

TEST_F(EnvironmentTest, NoStoredPairKeepsTheProductionHosts)
{
    LogCapture log;
    // With no stored pair, the hosts stay and nothing about an exchange is logged.
    env()->getRepositoryDomain();
    expectHosts(kProductionApi, kProductionWeb);
    const CommonDataType::RepositoryDomain d = env()->domains();
    EXPECT_EQ(d.logic, kProductionApi);
    EXPECT_EQ(d.h5, kProductionWeb);
    EXPECT_FALSE(log.contains("exchange domain"));
}

TEST_F(EnvironmentTest, StoredPairReplacesTheHostsButNotTheDefaultPair)
{
    // The stored text is a JSON object with string fields: logic becomes the API host and h5 the
    // web host, path included.
    m_repo->setDomain(R"({"h5":"127.0.0.1:8443/h5","logic":"localhost:8443"})");
    LogCapture log;
    env()->getRepositoryDomain();
    expectHosts("localhost:8443", "127.0.0.1:8443/h5");
    EXPECT_TRUE(log.contains("info|"));
    EXPECT_TRUE(log.contains("exchange domain success,new domain logic:localhost:8443 h5:127.0.0.1:8443/h5"))
        << log.text();
    // The exchange changes the derived addresses only; domains() still reports the pair set in
    // SetUp.
    const CommonDataType::RepositoryDomain d = env()->domains();
    EXPECT_EQ(d.logic, kProductionApi);
    EXPECT_EQ(d.h5, kProductionWeb);
    // The entry keeps its name after the exchange.
    EXPECT_EQ(env()->environmentNames()[0], "release");
}

TEST_F(EnvironmentTest, UnusableStoredTextKeepsTheTable)
{
    struct Case {
        const char* text;
        const char* logged; // part of the info line
    };
    // Each stored text is paired with the part of the info line it must log. Parse and type
    // failures surface nlohmann::json's exception text, while valid JSON lacking a field, with an
    // empty h5, or not an object is reported as incomplete.
    const std::vector<Case> cases = {
        { "not json", "[json.exception.parse_error.101]" },
        { R"({"h5":"a","logic":5})", "[json.exception.type_error.302] type must be string, but is number" },
        { R"({"h5":"a"})", "stored domain incomplete" },
        { R"({"logic":"a","h5":""})", "stored domain incomplete" },
        { "[]", "stored domain incomplete" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        m_repo->setDomain(QString::fromUtf8(c.text));
        LogCapture log;
        env()->getRepositoryDomain();
        expectHosts(kProductionApi, kProductionWeb);
        EXPECT_TRUE(log.contains(std::string("info|")));
        EXPECT_TRUE(log.contains(c.logged)) << log.text();
        EXPECT_FALSE(log.contains("exchange domain success"));
    }
}

TEST_F(EnvironmentTest, SetDomainsChangesLaterAddresses)
{
    env()->getRepositoryDomain();
    // baseUrl returns a string value, so this copy keeps the host it had before setDomains.
    const std::string before = env()->baseUrl();
    env()->setDomains({ "web.example.test", "logic.example.test" });
    EXPECT_EQ(before, "https://" + kProductionApi) << "an address taken earlier keeps the old host";
    expectHosts("logic.example.test", "web.example.test");
    // setDomains changes the derived addresses but not domains(), which stays at the production
    // pair.
    EXPECT_EQ(env()->domains().logic, kProductionApi);
}

TEST_F(EnvironmentTest, TestEnvironmentsCarryTheirWebPathPrefix)
{
    LogCapture log;
    // A switch logs the old and new index at info level.
    env()->setEnvironment(1);
    EXPECT_TRUE(log.contains("info|")) << log.text();
    EXPECT_TRUE(log.contains("env change 0 -> 1")) << log.text();
    EXPECT_EQ(env()->environment(), 1);
    // Environments 1 and 2 put a path prefix after the web host. Environment 3 uses another web
    // host, and its SDK-server address has no prefix.
    EXPECT_EQ(env()->privacyPolicyUrl(), "https://h5.test.korvane.cloud/cm/policy.html");
    EXPECT_EQ(env()->baseUrl(), "https://api1.test.korvane.cloud");
    env()->setEnvironment(2);
    EXPECT_EQ(env()->agreementUrl(), "https://h5.test.korvane.cloud/cm/agreement.html");
    env()->setEnvironment(3);
    EXPECT_EQ(env()->sdkServerUrl(), "https://h5-3.test.korvane.cloud/sdkserver.html");
}
