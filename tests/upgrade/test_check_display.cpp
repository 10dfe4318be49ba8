// The start-up and after-login check of the visible upgrade: which offers
// open the upgrade window, and the repeated failures that drive the domain
// fail-over until a working pair is found and saved.
#include <QHostAddress>
#include <QTcpServer>

#include "AppModel.h"
#include "SilentUpgradeSupport.h"
#include "UpgradeModel.h"

using StandIn::UpgradeService;

namespace {

CommonDataType::RepositoryDomain pair(const std::string& host)
{
    CommonDataType::RepositoryDomain d;
    d.h5 = host;
    d.logic = host;
    return d;
}

// A port on 127.0.0.1 where nothing listens.
std::string deadHost()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return "127.0.0.1:" + std::to_string(s.serverPort());
}

}

TEST_F(SilentUpgradeTest, RepeatedFailuresFailOverToAWorkingDomainWhichIsSaved)
{
    const std::string dead = deadHost();
    const std::string live = server.hostPort();
    upgrades.setRecord(upgrades.record(UpgradeService::Offer::Same, upgrades.buildPackage(45), false));
    server.reply("GET", "/tx_hosts", StandIn::Reply::text(
        nlohmann::json::array({ { { "h5", dead }, { "logic", dead } }, { { "h5", live }, { "logic", live } } }).dump(),
        "application/json"));
    const auto app = getModel<AppModel>();
    ASSERT_TRUE(app);
    app->setCandidateDomainUrl(server.baseUrl() + "/tx_hosts");
    // The stored domain is dead.
    getModel<RepositoryModel>()->setDomain(QString());
    AppEnvironment::instance()->setDomains(pair(dead));
    AppEnvironment::instance()->getRepositoryDomain();

    UpgradeModel model;
    LogCapture log;
    model.checkDisplayUpgrade();
    const std::string saved = "{\"h5\":\"" + live + "\",\"logic\":\"" + live + "\"}";
    ASSERT_TRUE(TestEnv::waitFor([&] { return getModel<RepositoryModel>()->domain().toStdString() == saved; }, 60000))
        << log.text();
    // Four failed checks on the first dead pair, one at once after the
    // other, four on the dead candidate, then the live one answers.
    EXPECT_EQ(log.count("check upgrade failed, retry 3"), 2u) << log.text();
    EXPECT_GE(upgrades.checkRequests(), 1);
    QSettings store;
    store.sync();
    EXPECT_EQ(store.value("setting/domain").toString().toStdString(), saved);

    AppEnvironment::instance()->setDomains(pair(live));
    getModel<RepositoryModel>()->setDomain(QString());
}
