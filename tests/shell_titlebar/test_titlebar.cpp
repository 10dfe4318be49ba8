// The main window's title bar against the local operator stand-in: the
// window buttons, the avatar menu and what its entries do, the message button
// and its unread dot following the messages model, the relaunch button and
// its confirm dialog, and the advertising icon (configuration, picture,
// click).
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMovie>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QWidgetAction>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "TestEnv.h"
#include "AnalyticsRecords.h"
#include "../view/ViewTestSupport.h"
#include "BehaviorModel.h"
#include "ConfirmDialog.h"
#include "CustomizeSettingsModel.h"
#include "LauncherInfo.h"
#include "LogCapture.h"
#include "PlatformShell.h"
#include "PushMsgButton.h"
#include "PushMsgModel.h"
#include "PushSrv.h"
#include "SilentUpgradeModel.h"
#include "StandInFixture.h"
#include "TitleAdBtn.h"
#include "TitlebarView.h"
#include "TitlebarViewModel.h"
#include "ToastWindow.h"
#include "UserSessionModel.h"
#include "ViewTypes.h"
#include "ZorApplication.h"
#include "ZorBaseWindow.h"
#include "ZorViewManagerImpl.h"
#include "utils.h"

using nlohmann::json;
using Outlet = AnalyticsSettings::Outlet;

namespace {

// Paths on the local server that the tests answer, serve or count.
const char kConfigPath[] = "/api/v1/group-customize-settings";
const char kBehaviorPath[] = "/logsink/behavior";
const char kAuthTokenPath[] = "/api/v2/auth-token";
const char kMessagesPath[] = "/api/v2/push_msgs";
const char kLogoutPath[] = "/api/v2/tokens/@current";
// The stand-in's default answer of the token lookup.
const char kAuthToken[] = "at-demo-4c1e9b27";

// A window standing in for the screens the bar routes to (and for the main
// window, their parent); keeps what it was opened with.
class ProbeWindow : public ZorBaseWindow {
public:
    explicit ProbeWindow(OpenParams params)
        : ZorBaseWindow(std::move(params), false)
    {
    }
};

// A two-frame animated GIF of 1 x 1 pixels (red, then blue), looping.
QByteArray animatedGif()
{
    static const unsigned char bytes[] = {
        'G', 'I', 'F', '8', '9', 'a', 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, // screen, 2-colour table
        0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF,                                     // red, blue
        0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 0x03, 0x01, 0x00, 0x00, 0x00,
        0x21, 0xF9, 0x04, 0x00, 0x0A, 0x00, 0x00, 0x00,                         // 100 ms
        0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00,             // frame 1
        0x02, 0x02, 0x44, 0x01, 0x00,                                           // index 0
        0x21, 0xF9, 0x04, 0x00, 0x0A, 0x00, 0x00, 0x00,
        0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00,             // frame 2
        0x02, 0x02, 0x4C, 0x01, 0x00,                                           // index 1
        0x3B,
    };
    return QByteArray(reinterpret_cast<const char*>(bytes), sizeof(bytes));
}

// Makes a PNG in memory with a solid colour at the given size; the sizes drive the scaling checks.
QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::darkMagenta);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

using TestEnv::exitCodeOf;

// Records the URLs the bar hands to the desktop instead of opening a browser.
class RecordingOpener {
public:
    // While the object lives, every URL handed to the platform's opener is recorded and reported
    // as opened. The destructor sets an empty opener.
    RecordingOpener()
    {
        Platform::setUrlOpener([this](const QUrl& url) {
            opened.push_back(url.toString().toStdString());
            return true;
        });
    }
    ~RecordingOpener() { Platform::setUrlOpener({}); }
    std::vector<std::string> opened;
};

// Records what the view model asks of its screen.
struct RecordingDelegate : TitlebarViewModel::Delegate {
    void showAdIcon(std::string imageUrl) override { adIcons.push_back(imageUrl); }
    void showPushMsgButton(bool hasUnread) override { pushMsg.push_back(hasUnread); }
    void setRelaunchVisible(bool visible) override { relaunch.push_back(visible); }
    std::vector<std::string> adIcons;
    std::vector<bool> pushMsg;
    std::vector<bool> relaunch;
};

class Titlebar : public StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        // The advertising icon's group is answered from adConfig; any other
        // asked group gets nothing. The client keeps a fetched setting for the
        // rest of the process, so only the test that fetches the icon on
        // purpose answers it.
        server.on("POST", kConfigPath, [this](const StandIn::Request& r) {
            json body = json::object();
            const json req = r.json();
            if (req.is_object() && req.value("groups", json::array()) == json::array({ "welfare_icon" })
                && !adConfig.empty())
                body["welfare_icon"] = { { "link", adConfig } };
            return StandIn::Reply::json(body);
        });
        // For both values of the production flag the behaviour reports go to the local server, so
        // a test can read them there.
        for (bool production : { true, false }) {
            AnalyticsSettings::setUrl(Outlet::Behavior, production, server.baseUrl() + kBehaviorPath);
            AnalyticsSettings::setToken(Outlet::Behavior, production, std::string(128, 'B'));
            AnalyticsSettings::setSecret(production, "Rel3aseSecret16c");
        }

        manager = std::static_pointer_cast<ZorViewManagerImpl>(ZorApplication::instance()->viewManager());
        ASSERT_TRUE(manager);
        // Routing to these three types opens ProbeWindows, which record their parameters.
        for (int type : { int(ViewType::Main), int(ViewType::RedeemCenter), int(ViewType::MessageCenter) })
            manager->registerFactory(type, [](const OpenParams& p) { return new ProbeWindow(p); });

        // Toasts stay open for 60 seconds, so a test can still read them after its waits.
        ToastWindow::setCloseInterval(60000);
        ASSERT_TRUE(installDir.isValid());
        // The install record points at the temporary folder, so the launcher path resolves inside
        // it.
        installConfig = installDir.path() + "/install.conf";
        {
            QSettings record(installConfig, QSettings::IniFormat);
            record.setValue("InstallLocation", installDir.path());
        }
        LauncherInfo::setInstallConfigPath(installConfig);
    }

    void TearDown() override
    {
        // The bar goes first, then every view and any dialog, toast or menu still open. Deletes
        // are flushed before the global settings are put back.
        bar.reset();
        manager->closeAllViews();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<ConfirmDialog*>(w) || qobject_cast<ToastWindow*>(w) || qobject_cast<QMenu*>(w))
                w->close();
        }
        ViewTest::flushDeletes();
        ToastWindow::setCloseInterval(ToastWindow::kDefaultCloseInterval);
        LauncherInfo::setInstallConfigPath(QString::fromLatin1(LauncherInfo::kDefaultInstallConfigPath));
        drain();
        for (bool production : { true, false }) {
            // The behaviour outlet is pointed at port 9 with an empty token, so later reports do
            // not reach this test's server.
            AnalyticsSettings::setUrl(Outlet::Behavior, production, "https://127.0.0.1:9");
            AnalyticsSettings::setToken(Outlet::Behavior, production, "");
        }
        StandInFixture::TearDown();
    }

    TitlebarView* makeBar()
    {
        // Replaces any earlier bar, which is destroyed, with a shown 700 x 54 bar at the origin.
        bar = std::make_unique<TitlebarView>();
        bar->setFixedSize(700, 54);
        bar->move(0, 0);
        bar->show();
        return bar.get();
    }

    // Lets the reports in flight reach the stand-in.
    static void drain()
    {
        TestEnv::drain();
    }

    static void pause(int ms)
    {
        // The condition never holds, so this always waits the full time.
        TestEnv::waitFor([] { return false; }, ms);
    }

    void push(const std::string& op, const json& data)
    {
        // Sends a raw message with op and data to the application's push service in the same form
        // a pushed message takes. The tests check the bar right after this returns.
        ZorApplication::instance()->pushService()->onPushMessage(json { { "op", op }, { "data", data } }.dump());
    }

    QPushButton* button(const char* name) const { return bar->findChild<QPushButton*>(name); }
    TitleAdBtn* adButton() const { return bar->findChild<TitleAdBtn*>(); }
    PushMsgButton* messageButton() const { return bar->findChild<PushMsgButton*>(); }

    // Every behaviour record of that action the stand-in received.
    std::vector<json> behaviorRecords(const std::string& action)
    {
        return StandIn::analyticsRecords(server, kBehaviorPath, action);
    }

    // The window of that type, if the manager has it open.
    QWidget* openView(int type) const { return manager->findView(type); }

    // Opens the main window and the bar over it, then chooses "Redeem Center"
    // in the avatar menu.
    void chooseRedeemCenter(QWidget*& main, QPointer<QMenu>& menu)
    {
        manager->Route(ViewType::Main, {}, nullptr, false);
        main = openView(ViewType::Main);
        ASSERT_TRUE(main);
        makeBar();
        menu = openAvatarMenu();
        ASSERT_TRUE(menu);
        QAction* redeem = actionNamed(menu, QCoreApplication::translate("TitlebarView", "Redeem Center"));
        ASSERT_TRUE(redeem);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(redeem).center());
    }

    // Opens the avatar menu and hands it back.
    QMenu* openAvatarMenu()
    {
        QTest::mouseClick(button("avatarbtn"), Qt::LeftButton);
        // The menu is looked for among the bar's children; after a failed expectation the result
        // may be null.
        QMenu* menu = bar->findChild<QMenu*>();
        EXPECT_TRUE(menu) << "no menu";
        if (menu) {
            EXPECT_TRUE(TestEnv::waitFor([&] { return menu->isVisible(); }, 2000));
        }
        return menu;
    }

    static QAction* actionNamed(QMenu* menu, const QString& text)
    {
        // The first action whose text matches exactly, or null.
        for (QAction* a : menu->actions()) {
            if (a->text() == text)
                return a;
        }
        return nullptr;
    }

    static ConfirmDialog* openDialog() { return ViewTest::visibleConfirmDialog(); }

    static QString toastText()
    {
        // The text of the "lbl" label in the first visible toast, or an empty string when no toast
        // is shown.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* toast = qobject_cast<ToastWindow*>(w); toast && toast->isVisible()) {
                if (auto* label = toast->findChild<QLabel*>("lbl"))
                    return label->text();
            }
        }
        return QString();
    }

    // A file under the test's folder served by the stand-in at urlPath;
    // returns the full URL.
    std::string serve(const std::string& urlPath, const QByteArray& content)
    {
        // Each call writes a new numbered file, so serving again at the same path maps it to the
        // newest content without overwriting a file in use.
        const QString file = servedDir.path() + "/" + QString::number(++servedCount);
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        server.serveFile(urlPath, file.toStdString());
        return server.baseUrl() + urlPath;
    }

    // Empty means the configuration route leaves the icon's group out of its answer.
    std::string adConfig;
    std::shared_ptr<ZorViewManagerImpl> manager;
    std::unique_ptr<TitlebarView> bar;
    // Temporary folders under the test root, removed along with the fixture.
    QTemporaryDir installDir { TestEnv::root() + "/install-XXXXXX" };
    QString installConfig;
    QTemporaryDir servedDir { TestEnv::root() + "/served-XXXXXX" };
    int servedCount = 0;
};

}

// ---- layout and window buttons ----------------------------------------------

TEST_F(Titlebar, ControlsAtStart)
{
    makeBar();
    auto* caption = bar->findChild<QLabel*>("lbl");
    ASSERT_TRUE(caption);
    // The caption is the translated text filled in with the version number, which must come at its
    // end.
    EXPECT_EQ(caption->text(), QCoreApplication::translate("TitlebarView", "Taldrix云手机 Software %1").arg("1.6.31"));
    EXPECT_TRUE(caption->text().endsWith(" 1.6.31")) << caption->text().toStdString();

    const struct {
        const char* name;
        QSize size;
        bool shown;
    } controls[] = {
        { "relaunchbtn", { 114, 28 }, false }, { "avatarbtn", { 32, 32 }, true }, { "minbtn", { 13, 13 }, true },
        { "maxbtn", { 13, 13 }, true },        { "closebtn", { 13, 13 }, true },
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        QPushButton* b = button(c.name);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->size(), c.size);
        EXPECT_EQ(b->isVisible(), c.shown);
        EXPECT_TRUE(b->text().isEmpty());
    }
    ASSERT_TRUE(adButton());
    EXPECT_EQ(adButton()->size(), QSize(32, 32));
    // Once this process has fetched the icon's configuration, a new bar shows
    // the icon at once; before that it waits for the answer, hidden.
    if (getModel<CustomizeSettingsModel>()->getCachedConfig({ "welfare_icon", "link" }).empty()) {
        EXPECT_FALSE(adButton()->isVisible());
    }
    ASSERT_TRUE(messageButton());
    EXPECT_FALSE(messageButton()->isVisible());

    // Left to right: caption, avatar, then the three window buttons.
    const int order[] = { caption->geometry().left(), button("avatarbtn")->geometry().left(),
                          button("minbtn")->geometry().left(), button("maxbtn")->geometry().left(),
                          button("closebtn")->geometry().left() };
    // Each control's left edge must be strictly right of the one before.
    for (size_t i = 1; i < std::size(order); ++i)
        EXPECT_LT(order[i - 1], order[i]) << i;
    // geometry().right() is left + width - 1, so this gives the gap. For example, a right edge at
    // 673 gives 700 - 673 - 1 = 26.
    EXPECT_EQ(bar->width() - button("closebtn")->geometry().right() - 1, 26) << "space after the close button";
}

TEST_F(Titlebar, WindowButtonsOnlyEmitTheirSignal)
{
    makeBar();
    QSignalSpy minimized(bar.get(), &TitlebarView::sigMinimized);
    QSignalSpy maximized(bar.get(), &TitlebarView::sigMaximized);
    QSignalSpy closed(bar.get(), &TitlebarView::sigClosed);
    const struct {
        const char* name;
        std::vector<int> counts; // minimised, maximised, closed after the click
    } clicks[] = {
        { "minbtn", { 1, 0, 0 } },
        { "maxbtn", { 1, 1, 0 } },
        { "closebtn", { 1, 1, 1 } },
        { "maxbtn", { 1, 2, 1 } },
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.name);
        QTest::mouseClick(button(c.name), Qt::LeftButton);
        // The counts add up across clicks, and each click raises only its own count.
        EXPECT_EQ((std::vector<int> { int(minimized.count()), int(maximized.count()), int(closed.count()) }), c.counts);
    }
    EXPECT_TRUE(bar->isVisible()) << "the bar itself does nothing with them";
    EXPECT_EQ(openDialog(), nullptr);
}

// ---- avatar menu ------------------------------------------------------------

TEST_F(Titlebar, AvatarMenuShowsThePhoneAndTheAccountEntries)
{
    auto session = getModel<UserSessionModel>();
    bool fetched = false;
    // The user info is fetched first, so the menu has the phone number to show.
    session->getUserInfo([&](ModelResult, UserSession::GetUserInfo::Res) { fetched = true; });
    ASSERT_TRUE(TestEnv::waitFor([&] { return fetched; }, 15000));
    ASSERT_EQ(session->userInfo().phone, "13800000000");

    makeBar();
    QPushButton* avatar = button("avatarbtn");
    QPointer<QMenu> menu = openAvatarMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->parentWidget(), bar.get());
    // Both sides are global coordinates: the menu's top-left must lie at the avatar's centre.
    EXPECT_EQ(menu->pos(), avatar->mapToGlobal(avatar->rect().center())) << "top-left at the avatar's centre";

    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 3);
    auto* phoneAction = qobject_cast<QWidgetAction*>(actions[0]);
    ASSERT_TRUE(phoneAction);
    auto* phone = qobject_cast<QLabel*>(phoneAction->defaultWidget());
    ASSERT_TRUE(phone);
    EXPECT_EQ(phone->text(), "13800000000");
    EXPECT_EQ(phone->alignment(), Qt::AlignCenter);
    EXPECT_EQ(actions[1]->text(), QCoreApplication::translate("TitlebarView", "Redeem Center"));
    EXPECT_EQ(actions[2]->text(), QCoreApplication::translate("TitlebarView", "Logout"));

    // Closing the menu deletes it; a new click builds a fresh one.
    menu->close();
    // Closing deletes the menu later, so QPointer becomes null only after the deletes are flushed.
    // The next click then leaves a single menu child.
    ViewTest::flushDeletes();
    EXPECT_TRUE(menu.isNull());
    QPointer<QMenu> again = openAvatarMenu();
    ASSERT_TRUE(again);
    EXPECT_EQ(bar->findChildren<QMenu*>().size(), 1);
}

TEST_F(Titlebar, RedeemCenterEntryOpensItsWindowOverTheMainWindow)
{
    QWidget* main = nullptr;
    QPointer<QMenu> menu;
    ASSERT_NO_FATAL_FAILURE(chooseRedeemCenter(main, menu));

    auto* window = dynamic_cast<ProbeWindow*>(openView(ViewType::RedeemCenter));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->parentWidget(), main);
    // The window is not modal and gets no parameters.
    EXPECT_EQ(window->windowModality(), Qt::NonModal);
    EXPECT_TRUE(window->initParams().empty());
    EXPECT_TRUE(window->isVisible());
    ViewTest::flushDeletes();
    // Once an entry is chosen the menu closes and deletes itself.
    EXPECT_TRUE(menu.isNull()) << "the menu closes and deletes itself";
}

TEST_F(Titlebar, RedeemCenterEntryWithoutItsWindowSaysSo)
{
    // As in a build without the redeem-centre window.
    manager->registerFactory(ViewType::RedeemCenter, [](const OpenParams&) -> ZorBaseWindow* { return nullptr; });
    QWidget* main = nullptr;
    QPointer<QMenu> menu;
    ASSERT_NO_FATAL_FAILURE(chooseRedeemCenter(main, menu));

    EXPECT_FALSE(manager->findView(ViewType::RedeemCenter));
    // Instead of a window the user gets a single toast.
    EXPECT_EQ(ViewTest::toastTexts(), QStringList { QString::fromUtf8("该功能暂未开放") });
    EXPECT_TRUE(main->isVisible());
}

TEST_F(Titlebar, LogoutSignsOutAtOnceWithoutAsking)
{
    auto session = getModel<UserSessionModel>();
    ASSERT_TRUE(session->isLoggedIn());
    QSignalSpy before(session.get(), &UserSessionModel::sigUserBeforeLogout);
    QSignalSpy after(session.get(), &UserSessionModel::sigUserDidLogout);

    makeBar();
    QMenu* menu = openAvatarMenu();
    ASSERT_TRUE(menu);
    QAction* logout = actionNamed(menu, QCoreApplication::translate("TitlebarView", "Logout"));
    ASSERT_TRUE(logout);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(logout).center());

    // sigUserBeforeLogout fires inside the click, while the logout request ends later.
    EXPECT_EQ(before.count(), 1) << "signing out starts before the click returns";
    EXPECT_EQ(openDialog(), nullptr) << "no confirmation";
    ASSERT_TRUE(TestEnv::waitFor([&] { return after.count() == 1; }, 15000));
    EXPECT_FALSE(session->isLoggedIn());
    // Logging out sends exactly one DELETE for the current token.
    const auto deletes = server.requestsTo(kLogoutPath);
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0].method, "DELETE");
}

// ---- message button ---------------------------------------------------------

TEST_F(Titlebar, MessageButtonAndUnreadDotFollowTheMessagesModel)
{
    auto messages = getModel<PushMsgModel>();
    ASSERT_TRUE(messages);
    int statusSignals = 0;
    // Counting the status signals lets each model update be waited for; the connection is dropped
    // at the end.
    QMetaObject::Connection counter
        = QObject::connect(messages.get(), &PushMsgModel::sigPushMsgStatusChanged, [&] { ++statusSignals; });

    makeBar();
    PushMsgButton* msg = messageButton();
    ASSERT_TRUE(msg);

    // The model's flag unset while it counts unread messages: still hidden.
    server.reply("GET", kMessagesPath, StandIn::Reply::json({ { "no_read_num", 4 }, { "messages", json::array() } }));
    // Four unread messages while hasMessages is false leave the button hidden: the button follows
    // the flag, not the count.
    messages->onUserInfoUpdated();
    ASSERT_TRUE(TestEnv::waitFor([&] { return statusSignals == 1; }, 15000));
    ASSERT_FALSE(messages->hasMessages());
    ASSERT_EQ(messages->unreadCount(), 4);
    EXPECT_FALSE(msg->isVisible());

    const struct {
        const char* what;
        const char* op;
        int unread;
        bool dot;
    } steps[] = {
        { "a new message", "message", 3, true },
        { "all read", "read_msgs", 0, false },
        { "all read again", "read_msgs", 0, false },
        { "two unread", "read_msgs", 2, true },
    };
    // After each push the button is shown, and the dot shows only while the unread number is above
    // 0.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        push(s.op, { { "no_read_num", s.unread } });
        EXPECT_TRUE(msg->isVisible());
        EXPECT_EQ(msg->redDot()->isVisible(), s.dot);
    }

    // Once shown the button stays; a status without messages changes nothing.
    server.reply("GET", kMessagesPath, StandIn::Reply::json({ { "no_read_num", 0 }, { "messages", json::array() } }));
    const int seen = statusSignals;
    messages->onUserInfoUpdated();
    ASSERT_TRUE(TestEnv::waitFor([&] { return statusSignals == seen + 1; }, 15000));
    EXPECT_TRUE(msg->isVisible());
    EXPECT_TRUE(msg->redDot()->isVisible());

    // A new bar does not read the model at start: hidden until the next signal.
    push("read_msgs", { { "no_read_num", 1 } });
    // The new bar reads nothing at start, so it stays hidden until the next push.
    makeBar();
    EXPECT_FALSE(messageButton()->isVisible());
    push("read_msgs", { { "no_read_num", 1 } });
    EXPECT_TRUE(messageButton()->isVisible());
    EXPECT_TRUE(messageButton()->redDot()->isVisible());
    QObject::disconnect(counter);
}

TEST_F(Titlebar, MessageButtonOpensTheMessageCentreOverTheMainWindow)
{
    manager->Route(ViewType::Main, {}, nullptr, false);
    QWidget* main = openView(ViewType::Main);
    ASSERT_TRUE(main);
    makeBar();
    push("message", { { "no_read_num", 1 } });
    ASSERT_TRUE(messageButton()->isVisible());

    QTest::mouseClick(messageButton(), Qt::LeftButton);
    auto* window = dynamic_cast<ProbeWindow*>(openView(ViewType::MessageCenter));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->parentWidget(), main);
    // The message centre is a non-modal child of the main window and gets no parameters.
    EXPECT_EQ(window->windowModality(), Qt::NonModal);
    EXPECT_TRUE(window->initParams().empty());

    // A second click raises the same window.
    QTest::mouseClick(messageButton(), Qt::LeftButton);
    int centres = 0;
    // Counts the manager's registry entries of the message-centre type; after a second click there
    // must still be one.
    for (const auto& entry : manager->registry())
        centres += entry.first == ViewType::MessageCenter;
    EXPECT_EQ(centres, 1);
}

// ---- relaunch ---------------------------------------------------------------

TEST_F(Titlebar, RelaunchButtonAppearsWithANewVersionAndAsksFirst)
{
    makeBar();
    QPushButton* relaunch = button("relaunchbtn");
    ASSERT_FALSE(relaunch->isVisible());
    auto upgrade = getModel<SilentUpgradeModel>();
    ASSERT_TRUE(upgrade);

    // The button appears with the first new version, and a later signal, even with 0, does not
    // hide it.
    Q_EMIT upgrade->sigNewVersionReady(1700);
    EXPECT_TRUE(relaunch->isVisible());
    Q_EMIT upgrade->sigNewVersionReady(0);
    EXPECT_TRUE(relaunch->isVisible()) << "a further version keeps it shown";

    // Cancelling leaves everything as it is.
    LogCapture log;
    QTest::mouseClick(relaunch, Qt::LeftButton);
    QPointer<ConfirmDialog> dialog = openDialog();
    ASSERT_TRUE(dialog);
    auto* content = dialog->findChild<QLabel*>("content");
    ASSERT_TRUE(content);
    EXPECT_EQ(content->text(), QCoreApplication::translate("TitlebarViewModel", "Are you sure to relaunch?"));
    EXPECT_EQ(dialog->findChild<QLabel*>("titlebar")->text(), QCoreApplication::translate("ConfirmDialog", "Confirm"));
    QPushButton* cancel = dialog->findChild<QPushButton*>("cancel");
    ASSERT_TRUE(cancel);
    EXPECT_TRUE(cancel->isVisibleTo(dialog));
    // The OK button is highlighted, and the dialog has no "don't ask again" box.
    EXPECT_EQ(dialog->findChild<QPushButton*>("ok")->property("highlight").toBool(), true);
    EXPECT_EQ(dialog->findChild<QCheckBox*>("noMoreCkb"), nullptr);

    EXPECT_EQ(exitCodeOf([&] { cancel->click(); }), 42) << "the program quit";
    ViewTest::flushDeletes();
    EXPECT_TRUE(dialog.isNull());
    // Cancelling must neither relaunch nor hide the button.
    EXPECT_FALSE(log.contains("relaunch application"));
    EXPECT_TRUE(relaunch->isVisible());

    // OK asks the application model to relaunch; without a launcher it says so
    // and the program keeps running.
    QTest::mouseClick(relaunch, Qt::LeftButton);
    dialog = openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(exitCodeOf([&] { dialog->findChild<QPushButton*>("ok")->click(); }), 42);
    // The temporary install folder has no launcher, so running it fails: an error is logged and a
    // toast tells the user.
    EXPECT_TRUE(hasLine(log, "info", "relaunch application launcher"));
    EXPECT_TRUE(hasLine(log, "error", "runExecutable fail"));
    EXPECT_EQ(toastText(), QCoreApplication::translate("AppModel", "Fail to relaunch application"));
}

TEST_F(Titlebar, ConfirmedRelaunchStartsTheLauncherAndQuits)
{
    const QString launcher = LauncherInfo::launcherPath();
    ASSERT_TRUE(launcher.startsWith(installDir.path())) << launcher.toStdString();
    {
        QFile f(launcher);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The script creates ran.tmp and then renames it, so ran.txt appears only once the script
        // has run.
        f.write("#!/bin/sh\ntouch ran.tmp && mv ran.tmp ran.txt\n");
    }
    ASSERT_TRUE(QFile::setPermissions(launcher, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    makeBar();
    // Calling the view model directly shows the relaunch button without going through the upgrade
    // model.
    bar->viewModel()->onNewVersionReady(1700);
    QTest::mouseClick(button("relaunchbtn"), Qt::LeftButton);
    ConfirmDialog* dialog = openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(exitCodeOf([&] { dialog->findChild<QPushButton*>("ok")->click(); }), 0);
    EXPECT_TRUE(TestEnv::waitFor([&] { return QFileInfo::exists(installDir.path() + "/ran.txt"); }, 20000))
        << "the launcher did not run";
}

// ---- advertising icon -------------------------------------------------------

// The icon's configuration fetched from the server, its picture downloaded
// and shown, and a click that reports and opens the link with a fresh token.
// The client keeps a fetched setting for the rest of the process: this is the
// one test that lets the server answer it.
TEST_F(Titlebar, AdIconFromTheServersConfiguration)
{
    const std::string image = serve("/static/welfare-e2e.png", png(64, 32));
    const std::string link = server.baseUrl() + "/welfare?token={auth_token}&from=pc";
    // adConfig is set before the bar exists, so the bar's own request for the group is answered.
    adConfig = json { { "img", image }, { "url", link } }.dump();

    RecordingOpener opener;
    makeBar();
    TitleAdBtn* ad = adButton();
    EXPECT_FALSE(ad->isVisible()) << "hidden until the configuration yields an image";
    ASSERT_TRUE(TestEnv::waitFor([&] { return ad->isVisible(); }, 15000));
    const auto asked = server.requestsTo(kConfigPath);
    // Other models ask for their own groups at the same time.
    EXPECT_TRUE(std::any_of(asked.begin(), asked.end(),
                            [](const auto& r) { return r.json() == json({ { "groups", { "welfare_icon" } } }); }));
    EXPECT_EQ(bar->viewModel()->adUrl(), link);

    ASSERT_TRUE(TestEnv::waitFor([&] { return !ad->imageLabel()->pixmap(Qt::ReturnByValue).isNull(); },
                                 15000));
    // A 64 x 32 picture fits the 32 x 32 button at 32 x 16, with its aspect ratio kept.
    EXPECT_EQ(ad->imageLabel()->pixmap(Qt::ReturnByValue).size(), QSize(32, 16)) << "scaled with its aspect ratio kept";
    EXPECT_EQ(ad->imageLabel()->geometry(), QRect(0, 0, 32, 32));
    // The label fills the button and lets mouse events through, so a click on the picture reaches
    // the button.
    EXPECT_TRUE(ad->imageLabel()->testAttribute(Qt::WA_TransparentForMouseEvents));

    QTest::mouseClick(ad, Qt::LeftButton);
    ASSERT_TRUE(TestEnv::waitFor([&] { return !opener.opened.empty(); }, 15000));
    // The placeholder is replaced with the token fetched on this click; exactly one token request
    // is made.
    EXPECT_EQ(opener.opened, (std::vector<std::string> { server.baseUrl() + "/welfare?token=" + kAuthToken + "&from=pc" }));
    EXPECT_EQ(server.requestsTo(kAuthTokenPath).size(), 1u);

    drain();
    ASSERT_TRUE(TestEnv::waitFor([&] { return !behaviorRecords("welfare_icon_click").empty(); }, 15000));
    const auto records = behaviorRecords("welfare_icon_click");
    ASSERT_EQ(records.size(), 1u);
    // The report carries the link as configured, with the placeholder still in it.
    EXPECT_EQ(records[0]["extra_data"].value("welfare_url", ""), link);
}

// The configuration's value as the view model reads it. Each case starts
// from a bar that already holds a link.
TEST_F(Titlebar, AdIconConfigurationValues)
{
    ModelResult ok;
    ok.success = true;
    ModelResult failed("server busy");
    const std::string img = "https://cdn.example/icon.gif";
    const std::string url = "https://www.example/welfare";

    const struct {
        const char* what;
        ModelResult result;
        std::string value;
        std::vector<std::string> shown; // images the bar was asked to show
        std::string adUrl;              // the link afterwards
        bool errorLogged;
    } cases[] = {
        { "image and link", ok, json { { "img", img }, { "url", url } }.dump(), { img }, url, false },
        { "image without link", ok, json { { "img", img } }.dump(), { img }, "", false },
        { "extra members", ok, json { { "img", img }, { "url", url }, { "n", 1 } }.dump(), { img }, url, false },
        { "failed lookup", failed, json { { "img", img }, { "url", url } }.dump(), {}, "prev", false },
        { "empty value", ok, "", {}, "prev", false },
        { "not JSON", ok, "{img:", {}, "prev", true },
        { "no image", ok, json { { "url", url } }.dump(), {}, "prev", true },
        { "image not a text", ok, json { { "img", 5 }, { "url", url } }.dump(), {}, "prev", true },
        { "link not a text", ok, json { { "img", img }, { "url", json::array() } }.dump(), {}, "prev", true },
        { "an array", ok, json::array({ img }).dump(), {}, "prev", true },
        { "a text", ok, json(img).dump(), {}, "prev", true },
    };
    // A successful answer with an image shows it and takes its link, or an empty link when there
    // is none. A failed lookup or an empty value changes nothing and logs nothing. A value that is
    // malformed, or has an image or link that is not a text, logs an error and keeps "prev".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingDelegate screen;
        auto vm = std::make_shared<TitlebarViewModel>(&screen);
        // Each case starts from a view model that already holds the link "prev", and the image
        // list is cleared after that first answer.
        vm->onAdIconConfig(ok, json { { "img", "https://cdn.example/prev.png" }, { "url", "prev" } }.dump());
        screen.adIcons.clear();

        LogCapture log;
        vm->onAdIconConfig(c.result, c.value);
        EXPECT_EQ(screen.adIcons, c.shown);
        EXPECT_EQ(vm->adUrl(), c.adUrl);
        EXPECT_EQ(log.contains("error|"), c.errorLogged) << log.text();
        if (!c.errorLogged) {
            EXPECT_EQ(log.text(), "") << "nothing is logged";
        }
        // The configuration never touches the message or relaunch buttons.
        EXPECT_TRUE(screen.pushMsg.empty() && screen.relaunch.empty());
    }
}

// The bar shows the button as soon as it is asked to, and keeps it shown
// when the picture cannot be had.
TEST_F(Titlebar, AdButtonShownBeforeThePictureAndAfterAFailure)
{
    makeBar();
    const std::string url = server.baseUrl() + "/static/never-there.png";
    LogCapture log;
    // The button shows as soon as it is asked to, before the picture arrives, and stays shown
    // after the download fails.
    bar->showAdIcon(url);
    EXPECT_TRUE(adButton()->isVisible());
    ASSERT_TRUE(TestEnv::waitFor([&] { return log.contains("download fail " + url); }, 15000));
    EXPECT_TRUE(adButton()->isVisible());
}

// What the picture turns into in the 32 x 32 button. (A button of its own:
// a bar also shows whatever icon this process fetched earlier.)
TEST_F(Titlebar, AdIconPictures)
{
    // Still pictures are scaled into 32 x 32 with their aspect ratio kept: 64 x 32 gives 32 x 16,
    // 20 x 40 gives 16 x 32, and 8 x 8 is scaled up to 32 x 32. An animation plays instead,
    // stretched to 32 x 32.
    const struct {
        const char* what;
        std::string path;
        std::optional<QByteArray> content; // none: not served (404)
        QSize pixmap;                      // empty: no still picture
        bool animated;
        const char* log; // "<level>|<message>" or empty
    } cases[] = {
        { "wide still image", "/static/wide.png", png(64, 32), { 32, 16 }, false, "" },
        { "tall still image", "/static/tall.png", png(20, 40), { 16, 32 }, false, "" },
        { "small still image", "/static/small.png", png(8, 8), { 32, 32 }, false, "" },
        { "animation", "/static/anim.gif", animatedGif(), {}, true, "" },
        { "not a picture", "/static/garbage.png", QByteArray("<html>not an image</html>"), {}, false,
          "warning|invalid downloaded image " },
        { "missing", "/static/missing.png", std::nullopt, {}, false, "error|download fail " },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string url = c.content ? serve(c.path, *c.content) : server.baseUrl() + c.path;
        LogCapture log;
        auto owned = std::make_unique<TitleAdBtn>();
        TitleAdBtn* ad = owned.get();
        ad->show();
        ad->loadIcon(url);

        QLabel* label = ad->imageLabel();
        // The wait ends on whichever comes first: a picture, an animation or one of the two
        // failure lines.
        auto done = [&] {
            return !label->pixmap(Qt::ReturnByValue).isNull() || label->movie() || log.contains("invalid downloaded")
                || log.contains("download fail");
        };
        ASSERT_TRUE(TestEnv::waitFor(done, 15000));
        EXPECT_EQ(ad->size(), QSize(32, 32));
        if (c.pixmap.isValid()) {
            EXPECT_EQ(label->pixmap(Qt::ReturnByValue).size(), c.pixmap);
        } else {
            EXPECT_TRUE(label->pixmap(Qt::ReturnByValue).isNull());
        }
        if (c.animated) {
            ASSERT_TRUE(label->movie());
            EXPECT_EQ(label->movie()->scaledSize(), QSize(32, 32)) << "stretched to the button";
            EXPECT_EQ(label->movie()->state(), QMovie::Running);
            EXPECT_EQ(label->movie()->frameCount(), 2);
            // The animation counts as playing only once it reaches its second frame.
            EXPECT_TRUE(TestEnv::waitFor([&] { return label->movie()->currentFrameNumber() == 1; }, 5000))
                << "it plays";
        } else {
            EXPECT_EQ(label->movie(), nullptr);
        }
        // The expected log is split at its first '|' into a level and a message, and the message
        // is followed by the URL.
        if (*c.log) {
            const std::string line = c.log;
            const size_t bar = line.find('|');
            EXPECT_TRUE(hasLine(log, line.substr(0, bar), line.substr(bar + 1) + url)) << log.text();
        } else {
            EXPECT_FALSE(log.contains("download fail") || log.contains("invalid downloaded")) << log.text();
        }
    }
}

// A later picture replaces an animation that is still playing.
TEST_F(Titlebar, AdIconPictureReplacesAPlayingAnimation)
{
    TitleAdBtn ad;
    QLabel* label = ad.imageLabel();
    ad.loadIcon(serve("/static/first.gif", animatedGif()));
    ASSERT_TRUE(TestEnv::waitFor([&] { return label->movie() != nullptr; }, 15000));
    QPointer<QMovie> first = label->movie();

    ad.loadIcon(serve("/static/second.png", png(64, 64)));
    ASSERT_TRUE(TestEnv::waitFor([&] { return !label->pixmap(Qt::ReturnByValue).isNull(); }, 15000));
    EXPECT_EQ(label->pixmap(Qt::ReturnByValue).size(), QSize(32, 32));
    EXPECT_EQ(label->movie(), nullptr);
    // The QPointer shows that the old animation was deleted when the picture replaced it.
    EXPECT_TRUE(first.isNull()) << "the old animation is gone with the bytes it read";
}

// Clicking the icon: what is reported and opened for each kind of link.
TEST_F(Titlebar, AdIconClicks)
{
    const std::string own = server.baseUrl();
    // Only an https link to this server's own host and port gets the token. Every other link with
    // the placeholder is reported but refused with a toast, and the token is never asked for.
    // Without a link nothing is reported.
    const struct {
        const char* what;
        std::string link;
        std::optional<StandIn::Reply> tokenReply; // none: the stand-in's default
        std::vector<std::string> opened;
        bool reported;
        bool tokenAsked;
        QString toast;
    } cases[] = {
        { "link with the placeholder", own + "/w?t={auth_token}", std::nullopt, { own + "/w?t=" + kAuthToken }, true,
          true, "" },
        { "link without the placeholder", "https://www.example.com/welfare?a=1", std::nullopt,
          { "https://www.example.com/welfare?a=1" }, true, false, "" },
        { "token lookup fails", own + "/w?t={auth_token}",
          StandIn::Reply::error(500, 10001, "server busy", u8"服务繁忙"), {}, true, true, QString::fromUtf8("服务繁忙") },
        { "no link", "", std::nullopt, {}, false, false, "" },
        // The token goes over https to the operator's own origin only.
        { "own host over plain http", "http://" + server.hostPort() + "/w?t={auth_token}", std::nullopt, {}, true,
          false, "url not allowed" },
        { "own host on another port", "https://127.0.0.1:" + std::to_string(server.port() % 65535 + 1) +
              "/w?t={auth_token}", std::nullopt, {}, true, false, "url not allowed" },
        { "own host on the default port", "https://127.0.0.1/w?t={auth_token}", std::nullopt, {}, true, false,
          "url not allowed" },
        { "another host", "https://www.example.com/w?t={auth_token}", std::nullopt, {}, true, false,
          "url not allowed" },
        { "own host as user name", "https://" + server.hostPort() + "@www.example.com/w?t={auth_token}",
          std::nullopt, {}, true, false, "url not allowed" },
        { "script", "javascript:open('" + own + "/w?t={auth_token}')", std::nullopt, {}, true, false,
          "url not allowed" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a cleared request log and its own token reply.
        server.clearRequests();
        if (c.tokenReply)
            server.reply("GET", kAuthTokenPath, *c.tokenReply);
        else
            server.reply("GET", kAuthTokenPath, StandIn::Reply::json({ { "auth_token", kAuthToken } }));

        makeBar();
        json config = { { "img", serve("/static/click.png", png(32, 32)) } };
        if (!c.link.empty())
            config["url"] = c.link;
        ModelResult ok;
        ok.success = true;
        bar->viewModel()->onAdIconConfig(ok, config.dump());
        ASSERT_TRUE(adButton()->isVisible());

        RecordingOpener opener;
        QTest::mouseClick(adButton(), Qt::LeftButton);
        if (c.tokenAsked) {
            ASSERT_TRUE(TestEnv::waitFor([&] { return !server.requestsTo(kAuthTokenPath).empty(); }, 15000));
        }
        if (!c.opened.empty()) {
            ASSERT_TRUE(TestEnv::waitFor([&] { return !opener.opened.empty(); }, 15000));
        }
        if (!c.toast.isEmpty()) {
            ASSERT_TRUE(TestEnv::waitFor([&] { return !toastText().isEmpty(); }, 15000));
        }
        // The pause and drain let late effects arrive before the final checks, including for cases
        // that expect nothing.
        pause(200);
        drain();
        if (c.reported) {
            ASSERT_TRUE(TestEnv::waitFor([&] { return !behaviorRecords("welfare_icon_click").empty(); }, 15000));
        }

        EXPECT_EQ(opener.opened, c.opened);
        EXPECT_EQ(server.requestsTo(kAuthTokenPath).empty(), !c.tokenAsked);
        EXPECT_EQ(toastText(), c.toast);
        const auto records = behaviorRecords("welfare_icon_click");
        if (c.reported) {
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0]["extra_data"].value("welfare_url", ""), c.link);
        } else {
            EXPECT_TRUE(records.empty());
        }
        // Toasts are closed so the next case's toastText starts empty.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<ToastWindow*>(w))
                w->close();
        }
        ViewTest::flushDeletes();
    }
}

// Answers that arrive after the bar is gone do nothing.
TEST_F(Titlebar, LateAnswersAfterTheBarIsGone)
{
    StandIn::Reply slow = StandIn::Reply::json({ { "auth_token", kAuthToken } });
    // The token reply is held for 300 ms, so the bar can be destroyed while the answer is still on
    // its way.
    slow.delayMs = 300;
    server.reply("GET", kAuthTokenPath, slow);
    makeBar();
    ModelResult ok;
    ok.success = true;
    const json config = { { "img", "https://127.0.0.1:9/x.png" }, { "url", server.baseUrl() + "/w?t={auth_token}" } };
    bar->viewModel()->onAdIconConfig(ok, config.dump());

    RecordingOpener opener;
    QTest::mouseClick(adButton(), Qt::LeftButton);
    bar.reset();
    ViewTest::flushDeletes();
    ASSERT_TRUE(TestEnv::waitFor([&] { return !server.requestsTo(kAuthTokenPath).empty(); }, 15000));
    // After the request has arrived, 800 ms are left for the late answer; it must open nothing and
    // show no toast.
    pause(800);
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_TRUE(toastText().isEmpty());
}
