// An outage of the operator's servers as a person meets it: with a device
// window open the stand-in stops, then starts again on the same port with the
// same data folder. The restarted stand-in serves with the CA the running
// client already trusts, and the device takes taps again.
#include <QFile>

#include "Journey.h"
#include "TestEnv.h"

using namespace Journeys;

namespace {

std::optional<Seen> tileOf(const Screen& s, const QString& name)
{
    for (const Seen& tile : s.all("DeviceThumbnailItemView")) {
        for (const Seen& w : s.all("QWidget")) {
            if (w.text == name && tile.rect.contains(w.rect) && tile.window == w.window)
                return tile;
        }
    }
    return std::nullopt;
}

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

    auto tile = waitSettled("Game-02's tile", [](const Screen& s) { return tileOf(s, "Game-02"); });
    ASSERT_TRUE(tile);
    ASSERT_TRUE(desktop().click(QPoint(tile->rect.center().x(), tile->rect.top() + tile->rect.height() * 2 / 5)));
    auto picture = waitSettled("the device window's picture",
                               [](const Screen& s) { return s.find("RtcView", {}, "CloudPhoneWindow"); }, 60000);
    ASSERT_TRUE(picture);
    const QString device = QStringLiteral("input dev-1002: 1 ");
    // Taps until one lands: the picture is live once it does.
    auto tapLands = [&](int ms) {
        const int mark = standin().mark();
        return TestEnv::waitFor(
            [&] {
                desktop().click(picture->center());
                return TestEnv::waitFor([&] { return standin().printed(device, mark); }, 3000);
            },
            ms);
    };
    ASSERT_TRUE(tapLands(60000)) << "no touch reached the device";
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
    EXPECT_TRUE(tapLands(90000)) << "no touch reached the device after the stand-in came back";
    step("recovered");
}
