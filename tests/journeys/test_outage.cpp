// An outage of the operator's servers as a person meets it: with a device
// window open the stand-in stops, then starts again on the same port with the
// same data folder. The restarted stand-in serves with the CA the running
// client already trusts, and the device takes taps again.
#include <QFile>

#include "Journey.h"
#include "TestEnv.h"

using namespace Journeys;

namespace {

QByteArray contentOf(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}

TEST_F(Journey, OutageWithADeviceWindowOpen)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signIn(QStringLiteral("13700000008")));

    auto picture = openDevice("Game-02");
    ASSERT_TRUE(picture);
    ASSERT_TRUE(tapLands(*picture, "dev-1002", 60000)) << "no touch reached the device";
    step("device live");

    const QByteArray ca = contentOf(standin().caFile);
    const QString dataDir = standin().dataDir;
    const int port = standin().port;
    standin().end();
    ASSERT_EQ(standin().state(), QProcess::NotRunning);
    // A person waits a moment and sees what the windows show.
    ASSERT_TRUE(waitScreen("the device window still open",
                           [](const Screen& s) { return s.find("RtcView", {}, "CloudPhoneWindow").has_value(); }));
    step("outage");

    ASSERT_TRUE(standin().start(dataDir, port, shared().settingsTemplate))
        << "the stand-in did not start again on port " << port << ": " << standin().err().toStdString();
    EXPECT_EQ(standin().port, port);
    // The same CA: the client read it once, at its start.
    EXPECT_EQ(contentOf(standin().caFile), ca) << "the restarted stand-in made a new CA";
    ASSERT_EQ(client().state(), QProcess::Running) << "the client ended during the outage";

    // The device window comes back: taps land again.
    picture = waitSeen("the device window's picture",
                       [](const Screen& s) { return s.find("RtcView", {}, "CloudPhoneWindow"); });
    ASSERT_TRUE(picture);
    EXPECT_TRUE(tapLands(*picture, "dev-1002", 90000)) << "no touch reached the device after the stand-in came back";
    step("recovered");
}
