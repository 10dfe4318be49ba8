// An outage of the operator's servers as a person meets it: with a device
// window open the stand-in stops, then starts again on the same port with the
// same data folder. During the outage the device window says over its
// picture that it is reconnecting, and 刷新 in the main window says the list
// could not be refreshed. The restarted stand-in serves with the CA the
// running client already trusts. The device page's tiles move again without
// 刷新; the device window gets a new picture by itself, tells that the link
// is back once it has one, its notice goes, the picture moves again (the
// device draws a clock) and the device takes taps.
#include <optional>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QVector>

#include "Journey.h"
#include "TestEnv.h"

using namespace Journeys;

namespace {

QByteArray contentOf(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The device window's notice over its picture, when it shows one (whether
// or not another window covers it now).
std::optional<Seen> linkNotice(const Screen& s)
{
    auto notice = s.find("QLabel", "linkbanner", "CloudPhoneWindow");
    return notice && !notice->text.isEmpty() ? notice : std::nullopt;
}

// An area of the screen as a person sees it now, with the client's toasts
// and link notice that lay over it at the time.
struct AreaShot {
    QImage image;
    QVector<QRect> covers; // in the area's own pixels
};

AreaShot areaNow(Desktop& desktop, Client& client, const QRect& area, const QString& file)
{
    AreaShot out;
    const Screen before = client.look();
    if (!desktop.screenshot(file))
        return out;
    const Screen after = client.look();
    out.image = QImage(file).convertToFormat(QImage::Format_RGB32).copy(area);
    for (const Screen* s : { &before, &after }) {
        for (const Seen& item : s->items()) {
            if ((item.top == "ToastWindow" || item.name == "linkbanner") && item.rect.intersects(area))
                out.covers.push_back(item.rect.translated(-area.topLeft()));
        }
    }
    return out;
}

// Whether what lies beneath differs between two shots of one area: whatever
// covered either shot is blanked in both.
bool differs(const AreaShot& a, const AreaShot& b)
{
    QImage x = a.image, y = b.image;
    QPainter px(&x), py(&y);
    for (const QVector<QRect>* covers : { &a.covers, &b.covers }) {
        for (const QRect& r : *covers) {
            px.fillRect(r, Qt::black);
            py.fillRect(r, Qt::black);
        }
    }
    px.end();
    py.end();
    return x != y;
}

// Waits until the area shows something new beneath what covers it (the
// device's clock ticks), in screenshots taken one after the other.
bool areaMoves(Desktop& desktop, Client& client, const QRect& area, const QString& file, int ms)
{
    const AreaShot first = areaNow(desktop, client, area, file);
    if (first.image.isNull())
        return false;
    return TestEnv::waitFor(
        [&] {
            const AreaShot now = areaNow(desktop, client, area, file);
            return !now.image.isNull() && differs(first, now);
        },
        ms);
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
    const QString refreshFailed = QStringLiteral("设备列表刷新失败");
    const QString linkBack = QStringLiteral("与云手机的连接已恢复");
    const Screen live = client().look();
    const int failedBefore = live.toastsShown(refreshFailed), backBefore = live.toastsShown(linkBack);

    const QByteArray ca = contentOf(standin().caFile);
    const QString dataDir = standin().dataDir;
    const int port = standin().port;
    standin().end();
    ASSERT_EQ(standin().state(), QProcess::NotRunning);
    // A person waits a moment and sees what the windows show: the picture
    // is no longer live, and the window says so.
    ASSERT_TRUE(waitScreen("the device window still open",
                           [](const Screen& s) { return s.find("RtcView", {}, "CloudPhoneWindow").has_value(); }));
    auto notice = waitSeen("the reconnecting notice over the picture", linkNotice, 60000);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text, QStringLiteral("与云手机的连接已断开，正在重连…"));
    if (auto picture = m_last.find("RtcView", {}, "CloudPhoneWindow")) {
        EXPECT_TRUE(picture->rect.intersects(notice->rect)) << "the notice is not over the picture";
    }
    step("outage");

    // 刷新 in the main window (brought to the front first) says the list
    // could not be refreshed.
    auto refresh = waitSeen("the main window's 刷新",
                            [](const Screen& s) { return s.find("QPushButton", "refresh", "MainWindow"); });
    ASSERT_TRUE(refresh);
    EXPECT_EQ(refresh->text, QStringLiteral("刷新"));
    desktop().run("xdotool", { "windowactivate", "--sync", QString::number(refresh->window) });
    clickOn(*refresh);
    EXPECT_TRUE(waitScreen("the refresh-failure toast",
                           [&](const Screen& s) { return s.toastsShown(refreshFailed) > failedBefore; }, 20000))
        << "刷新 failed silently";
    step("refresh failed");

    ASSERT_TRUE(standin().start(dataDir, port, shared().settingsTemplate))
        << "the stand-in did not start again on port " << port << ": " << standin().err().toStdString();
    EXPECT_EQ(standin().port, port);
    // The same CA: the client read it once, at its start.
    EXPECT_EQ(contentOf(standin().caFile), ca) << "the restarted stand-in made a new CA";
    ASSERT_EQ(client().state(), QProcess::Running) << "the client ended during the outage";

    QTemporaryDir shots;
    ASSERT_TRUE(shots.isValid());
    const QString shotFile = shots.filePath("screen.png");

    // The device page in front (it was, for 刷新): another device's tile
    // picture moves again without the user.
    auto tile = waitSeen("Game-01's tile", [](const Screen& s) { return s.holding("DeviceThumbnailItemView", "Game-01"); });
    ASSERT_TRUE(tile);
    // The picture fills the tile's upper part; its name is below.
    const QRect tilePicture(tile->rect.left(), tile->rect.top(), tile->rect.width(), tile->rect.height() * 3 / 5);
    EXPECT_TRUE(areaMoves(desktop(), client(), tilePicture, shotFile, 60000))
        << "the tile's picture stays as it was after the stand-in came back";
    step("tiles move");

    // The device window comes back: it says so, its notice goes, and taps
    // land again.
    ASSERT_TRUE(waitScreen("the reconnecting notice gone", [&](const Screen& s) { return !linkNotice(s); }, 90000));
    EXPECT_TRUE(waitScreen("the recovery toast", [&](const Screen& s) { return s.toastsShown(linkBack) > backBefore; },
                           5000))
        << "the recovery was not told";
    step("link back");
    picture = waitSeen("the device window's picture",
                       [](const Screen& s) { return s.find("RtcView", {}, "CloudPhoneWindow"); });
    ASSERT_TRUE(picture);
    // The main window was brought over it for 刷新: the person brings the
    // device window back to the front.
    desktop().run("xdotool", { "windowactivate", "--sync", QString::number(picture->window) });
    ASSERT_TRUE(waitSettled("the device window in front",
                            [](const Screen& s) { return s.find("RtcView", {}, "CloudPhoneWindow"); }));
    // The picture is live again: the device's clock moves on the screen.
    EXPECT_TRUE(areaMoves(desktop(), client(), picture->rect, shotFile, 30000))
        << "the device window's picture stays frozen after the stand-in came back";
    step("picture moves");
    EXPECT_TRUE(tapLands(*picture, "dev-1002", 90000)) << "no touch reached the device after the stand-in came back";
    step("recovered");
}
