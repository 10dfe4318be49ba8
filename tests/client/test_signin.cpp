// The real client signed in through its windows: the standalone stand-in as
// scripts/run-local starts it, taldrix on the offscreen platform with a
// private profile and the UI driver, the SMS code read from the stand-in's
// output as a person would.
#include <csignal>
#include <memory>

#include <QJsonDocument>
#include <QImage>
#include <QJsonObject>
#include <QSet>
#include <gtest/gtest.h>

#include "Processes.h"

using namespace ClientTest;

namespace {

const QString kPhone = QStringLiteral("13912345678");

// The news line of the stand-in's demo account.
QString demoNews()
{
    QFile f(TALDRIX_SOURCE_DIR "/tests/support/standin/data/demo/news.json");
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject news = QJsonDocument::fromJson(f.readAll()).object();
    return news.value("content").toString();
}

struct Session {
    StandInProgram standin;
    mutable std::unique_ptr<ClientProgram> client;

    // Both programs up, the driver at the point where it waits for the code.
    void startUntilCodeRequested()
    {
        client = std::make_unique<ClientProgram>(freshDir("client"));
        ASSERT_TRUE(standin.start(freshDir("standin"), client->settingsFile())) << standin.err().constData();
        ASSERT_TRUE(client->start(standin.caFile, "signin", kPhone));
        ASSERT_TRUE(TestEnv::waitFor([this] {
            return !client->driverLine("step sms requested").isEmpty() || !client->driverLine("result").isEmpty();
        }, 60000)) << lines();
        ASSERT_TRUE(client->driverLine("result").isEmpty()) << lines();
    }
    // The driver's lines, and the client's own output when it has ended.
    std::string lines() const { return client ? client->report() : std::string(); }
    void expectOrderlyEnd()
    {
        ASSERT_TRUE(client->running());
        client->signal(SIGTERM);
        ASSERT_TRUE(client->waitForExit(30000));
        EXPECT_EQ(client->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(client->exitCode(), 0);
        const QByteArray last = client->lastLogLine();
        EXPECT_TRUE(last.endsWith("] last line")) << last.constData();
    }
};

}

TEST(ClientSignIn, CodeFromTheStandInOpensTheMainWindow)
{
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.startUntilCodeRequested());
    const QString code = s.standin.waitForSmsCode(kPhone);
    ASSERT_FALSE(code.isEmpty()) << s.standin.out().constData();
    ASSERT_TRUE(s.client->giveCode(code));

    ASSERT_TRUE(s.client->waitForDriverLine("result", 90000)) << s.lines();
    EXPECT_EQ(s.client->driverLine("result"), "result ok") << s.lines();
    const QStringList lines = s.client->driverLines();
    // The order a person sees: the login window, then the main window, then
    // the login window is gone.
    const int login = lines.indexOf("window LoginWindow shown");
    const int main = lines.indexOf("window MainWindow shown");
    const int gone = lines.indexOf("window LoginWindow gone");
    ASSERT_GE(login, 0) << s.lines();
    EXPECT_GT(main, login) << s.lines();
    EXPECT_GT(gone, main) << s.lines();
    EXPECT_TRUE(lines.contains("fact titlebar 1")) << s.lines();
    EXPECT_TRUE(lines.contains("fact navigation 1")) << s.lines();
    EXPECT_TRUE(lines.contains("fact tabs 4")) << s.lines();
    // The demo account has unread messages: the title bar's message button
    // shows with its red dot.
    EXPECT_TRUE(lines.contains("fact message-button 1")) << s.lines();
    EXPECT_TRUE(lines.contains("fact unread-dot 1")) << s.lines();
    // The news banner over the device page shows the stand-in's news line.
    EXPECT_TRUE(lines.contains("fact news-banner shown")) << s.lines();
    EXPECT_TRUE(lines.contains("fact news " + demoNews())) << s.lines();
    // The stand-in saw the sign-in of that number with that code.
    EXPECT_TRUE(s.standin.waitForOut("signed in: " + kPhone.toUtf8(), 5000)) << s.standin.out().constData();

    s.expectOrderlyEnd();
}

TEST(ClientSignIn, WrongCodeKeepsTheLoginWindowWithAToast)
{
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.startUntilCodeRequested());
    const QString code = s.standin.waitForSmsCode(kPhone);
    ASSERT_FALSE(code.isEmpty()) << s.standin.out().constData();
    // Six digits, one of them off.
    QString wrong = code;
    wrong[5] = QChar('0' + (code[5].digitValue() + 1) % 10);
    ASSERT_TRUE(s.client->giveCode(wrong));

    ASSERT_TRUE(s.client->waitForDriverLine("result", 90000)) << s.lines();
    EXPECT_EQ(s.client->driverLine("result"), "result refused") << s.lines();
    EXPECT_EQ(s.client->driverLine("toast"), "toast 验证码错误") << s.lines();
    const QStringList lines = s.client->driverLines();
    EXPECT_TRUE(lines.contains("window LoginWindow still shown")) << s.lines();
    EXPECT_FALSE(lines.contains("window MainWindow shown")) << s.lines();
    EXPECT_FALSE(s.standin.out().contains("signed in:")) << s.standin.out().constData();

    s.expectOrderlyEnd();
}

// The README's pictures come from the same driver: each window grabbed with
// the QML content of its embedded views composed in.
TEST(ClientScreenshots, LoginMainAndMessageCentreArePictured)
{
    Session s;
    s.client = std::make_unique<ClientProgram>(freshDir("client"));
    const QString shots = freshDir("shots");
    ASSERT_TRUE(s.standin.start(freshDir("standin"), s.client->settingsFile())) << s.standin.err().constData();
    ASSERT_TRUE(s.client->start(s.standin.caFile, "screenshots", kPhone, shots));
    ASSERT_TRUE(s.client->waitForDriverLine("step sms requested")) << s.lines();
    ASSERT_TRUE(s.client->giveCode(s.standin.waitForSmsCode(kPhone)));
    ASSERT_TRUE(s.client->waitForDriverLine("result", 120000)) << s.lines();
    ASSERT_EQ(s.client->driverLine("result"), "result ok") << s.lines();

    struct Picture {
        const char* file;
        QSize logical;    // the window's size
        QRect quickArea;  // a part drawn by QML, in logical pixels
    } pictures[] = {
        { "login.png", QSize(400, 490), QRect() },
        // The news banner of the device page: right of the device list, under the bar.
        { "main.png", QSize(1160, 790), QRect(340, 104, 600, 14) },
        // The message list on the left.
        { "message-centre.png", QSize(770, 508), QRect(10, 40, 220, 240) },
    };
    for (const Picture& p : pictures) {
        const QImage image(shots + "/" + p.file);
        ASSERT_FALSE(image.isNull()) << p.file;
        // Device pixels: the logical size times the screen's scale.
        const double scale = double(image.width()) / p.logical.width();
        EXPECT_GE(scale, 1.0) << p.file;
        EXPECT_NEAR(image.height(), p.logical.height() * scale, 2) << p.file;
        if (p.quickArea.isNull())
            continue;
        const QRect area(p.quickArea.topLeft() * scale, p.quickArea.size() * scale);
        QSet<QRgb> colours;
        for (int y = area.top(); y <= area.bottom(); y += 2) {
            for (int x = area.left(); x <= area.right(); x += 2)
                colours.insert(image.pixel(x, y));
        }
        // Text was drawn there, not a flat background.
        EXPECT_GT(colours.size(), 8) << p.file;
    }
    s.expectOrderlyEnd();
}
