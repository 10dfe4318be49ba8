// The real client against the standalone stand-in: with a dead stored
// domain, the start-up upgrade check fails, fails over to the stand-in named
// by the candidate list, and the working pair is saved for the next start.
#include <QHostAddress>
#include <QSettings>
#include <QTcpServer>
#include <gtest/gtest.h>

#include "../client/Processes.h"

using namespace ClientTest;

TEST(DomainFailOverProgram, DeadStoredDomainIsReplacedByTheWorkingOneAndSaved)
{
    const QString dataDir = freshDir("standin");
    ClientProgram client(freshDir("profile"));
    StandInProgram standin;
    ASSERT_TRUE(standin.start(dataDir, client.settingsFile())) << standin.err().constData();
    const QString live = "127.0.0.1:" + QString::number(standin.port);

    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const QString dead = "127.0.0.1:" + QString::number(closed.serverPort());
    closed.close();
    {
        QSettings settings(client.settingsFile(), QSettings::IniFormat);
        settings.setValue("setting/domain", QString("{\"h5\":\"%1\",\"logic\":\"%1\"}").arg(dead));
        settings.setValue("setting/candidateDomainUrl", "https://" + live + "/tx_hosts");
    }
    ASSERT_TRUE(client.start(standin.caFile)) << client.err().constData();

    const QString saved = QString("{\"h5\":\"%1\",\"logic\":\"%1\"}").arg(live);
    auto stored = [&] { return QSettings(client.settingsFile(), QSettings::IniFormat).value("setting/domain").toString(); };
    EXPECT_TRUE(TestEnv::waitFor([&] { return stored() == saved || !client.running(); }, 90000))
        << stored().toStdString() << "\n" << client.err().right(3000).constData();
    EXPECT_EQ(stored(), saved);
    EXPECT_TRUE(client.running());
    client.signal(SIGTERM);
    client.waitForExit();
}
