// The upgrade offer as a person meets it: a stand-in of the journey's own
// offers a newer version; the offer shows at start-up, "立即升级" downloads
// the package and "安装" installs it beside an installed copy of the client,
// which ends and restarts through the launcher. A package the unpacking must
// refuse is refused in the window, and the client keeps running; so it does
// when no launcher is there to restart it, with nothing of the new version
// left.
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include "Journey.h"
#include "TestEnv.h"

using namespace Journeys;

namespace {

constexpr int kOffered = 46;

// The client's files, linked into a folder of their own: an installed copy
// whose upgrade writes beside it, never into the build. Without the launcher
// it is a build folder where only the client was built.
QString installedCopy(const QString& root, bool withLauncher)
{
    QDir(root).removeRecursively();
    QDir().mkpath(root);
    const QString bin = QStringLiteral(TALDRIX_BIN_DIR);
    QStringList names { "taldrix", "taldrix-webviews.so", "taldrix-quickviews.so" };
    if (withLauncher)
        names << "taldrix_launcher";
    for (const QString& name : names) {
        const QString from = bin + "/" + name, to = root + "/" + name;
        if (!QFileInfo::exists(from))
            return {};
        // A hard link is the file itself under a second name (the program
        // finds its folder by that name); a copy where links cannot be made.
        if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0 && !QFile::copy(from, to))
            return {};
    }
    return root;
}

class UpgradeJourney : public Journey {
protected:
    void SetUp() override
    {
        Journey::SetUp();
        if (HasFatalFailure())
            return;
        static int serial = 0;
        m_dir = TestEnv::root() + "/upgrade-" + QString::number(++serial);
        QDir().mkpath(m_dir + "/standin");
        marker = m_dir + "/launched.txt";
        // The installed package's client writes here when the launcher starts it.
        qputenv("TALDRIX_LAUNCH_MARKER", marker.toLocal8Bit());
    }

    void TearDown() override
    {
        Journey::TearDown();
        qunsetenv("TALDRIX_LAUNCH_MARKER");
        offering.end();
    }

    // The stand-in offers the version with a package of that kind; the
    // client runs from an installed copy.
    void startOffering(const QString& kind, bool withLauncher = true)
    {
        offering.options = QStringList { "--offer-version", QString::number(kOffered), "--offer-package", kind };
        ASSERT_TRUE(offering.start(m_dir + "/standin", 0, m_dir + "/profile-template.conf"))
            << "the offering stand-in did not start: " << offering.err().toStdString();
        root = m_dir + "/install";
        ASSERT_FALSE(installedCopy(root, withLauncher).isEmpty()) << "could not link the client into " << root.toStdString();
        startClientAt(root, offering.caFile, m_dir + "/profile-template.conf");
    }

    // The offer, accepted; the download window once its button says 安装.
    std::optional<Seen> acceptOffer()
    {
        auto upgrade = waitSettled("the upgrade offer", [](const Screen& s) {
            return s.find("QAbstractButton", "upgrade", "UpgradeWindow");
        }, 60000);
        if (!upgrade)
            return std::nullopt;
        auto tips = m_last.find("QLabel", "tips", "UpgradeWindow");
        EXPECT_TRUE(tips && tips->text.contains(QStringLiteral("画面更流畅"))) << "the notes are not the offer's";
        step("offer");
        clickOn(*upgrade);
        auto install = waitSettled("the 安装 button", [](const Screen& s) -> std::optional<Seen> {
            auto b = s.find("QAbstractButton", "btn", "UpgradeDownloadWindow");
            return b && b->enabled && b->text == QStringLiteral("安装") ? b : std::nullopt;
        }, 60000);
        if (install)
            step("downloaded");
        return install;
    }

    // Accepts the offer, installs, and waits for the window's message that
    // holds text.
    std::optional<Seen> installUntilMessage(const char* what, const QString& text)
    {
        auto install = acceptOffer();
        if (!install)
            return std::nullopt;
        clickOn(*install);
        return waitSeen(what, [text](const Screen& s) -> std::optional<Seen> {
            auto m = s.find("QLabel", "message", "UpgradeDownloadWindow");
            return m && m->onScreen && m->text.contains(text) ? m : std::nullopt;
        }, 60000);
    }

    QString launched() const
    {
        QFile f(marker);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    StandIn offering;
    QString root;
    QString marker;

private:
    QString m_dir;
};

}

TEST_F(UpgradeJourney, TheAcceptedOfferInstallsAndRestartsThroughTheLauncher)
{
    ASSERT_NO_FATAL_FAILURE(startOffering("good"));
    auto install = acceptOffer();
    ASSERT_TRUE(install);

    // The verified package is in the user's download folder.
    const QString profile = client().profile();
    const QStringList downloaded
        = QDir(profile + "/home/Downloads").entryList(QDir::Files | QDir::Hidden | QDir::System);
    EXPECT_EQ(downloaded.size(), 1) << downloaded.join(", ").toStdString();

    clickOn(*install);
    // The client ends in order and the launcher starts the new version.
    ASSERT_TRUE(TestEnv::waitFor([&] { return client().state() == QProcess::NotRunning; }, 60000))
        << "the client did not end after the install";
    EXPECT_EQ(client().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client().exitCode(), 0);
    EXPECT_TRUE(TestEnv::waitFor([&] { return launched().contains("started " + QString::number(kOffered)); }, 30000))
        << "the launcher did not start the new version: \"" << launched().toStdString() << "\"";
    EXPECT_TRUE(QFileInfo(root + "/versions/2.0." + QString::number(kOffered) + "/app/taldrix").isFile());
}

TEST_F(UpgradeJourney, APackageTheUnpackingRefusesIsShownInTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(startOffering("linkescapes"));
    auto message = installUntilMessage("the refusal in the window", QStringLiteral("无法安装"));
    // The reason in the user's language; the details are in the log.
    EXPECT_TRUE(message && message->text.contains(QStringLiteral("升级包已损坏或含有不允许安装的内容")))
        << (message ? message->text.toStdString() : std::string());
    step("refused");
    EXPECT_EQ(client().state(), QProcess::Running) << "the client ended after a refused package";
    EXPECT_TRUE(QDir(root + "/versions").entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty())
        << "something of the refused package was left";
    EXPECT_TRUE(launched().isEmpty()) << launched().toStdString();
}

// Where the launcher cannot be started, the user stays on the running version
// and is told so; nothing of the new version stays recorded or unpacked, so
// the next start is the same version too.
TEST_F(UpgradeJourney, AnInstallWhoseLauncherCannotStartLeavesNoVersionBehind)
{
    ASSERT_NO_FATAL_FAILURE(startOffering("good", false));
    auto message = installUntilMessage("the failed restart in the window", QStringLiteral("taldrix_launcher"));
    ASSERT_TRUE(message);
    step("launcher missing");
    EXPECT_EQ(client().state(), QProcess::Running) << "the client ended although nothing restarts it";
    const QStringList left = QDir(root + "/versions").entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
    const QSettings stored(client().profile() + "/config/Korvane/taldrix.conf", QSettings::IniFormat);
    const QStringList versions = stored.value("launcher/versions").toStringList();
    EXPECT_FALSE(versions.contains(QString::number(kOffered)))
        << "a version was recorded that the user did not get: " << versions.join(", ").toStdString();
    EXPECT_TRUE(launched().isEmpty()) << launched().toStdString();
}
