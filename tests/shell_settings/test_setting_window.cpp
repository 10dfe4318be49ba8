// The settings window opened through the view manager, with its view model
// over the real settings store, the desktop hand-over and the stand-in.
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QPushButton>
#include <QUrl>
#include <QLabel>
#include <QPointer>
#include <QSettings>
#include <gtest/gtest.h>

#include "AppEnvironment.h"
#include "AppModel.h"
#include "ConfirmDialog.h"
#include "PlatformShell.h"
#include "HoveredButton.h"
#include "LoadingWindow.h"
#include "LogCapture.h"
#include "SettingWindow.h"
#include "ShellTestSupport.h"
#include "StandInFixture.h"
#include "UpgradeTestSupport.h"
#include "UxDefaultButton.h"
#include "ViewTypes.h"
#include "utils.h"

using nlohmann::json;
using namespace UpgradeTest;

namespace {

// QSettings key under which the close behaviour is stored. Setup and teardown both remove it, so a
// value left by one test never decides what the next test's window shows.
const char kExitStrategyKey[] = "setting/exitStrategy";

// Looks text up in the "SettingWindow" translation context, so the expectations match whatever the
// window itself shows, whether or not a translation is loaded.
QString tr(const char* text)
{
    return QCoreApplication::translate("SettingWindow", text);
}

// Each test starts with the sign-in set up by StandInFixture. The main, upgrade and delete-account
// screens are probe windows, so routing to them can be checked without building their real
// contents.
class SettingWindowTest : public StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        // Probes are registered before anything routes, and the registration lasts for the rest of
        // the process.
        ShellTest::useProbesFor({ ViewType::Main, ViewType::Upgrade, ViewType::DeleteAccount });
        QSettings().remove(kExitStrategyKey);
        // The sign-in above ran the application's upgrade check; let it end.
        UpgradeTest::drain();
        // Closing only after the drain also removes any window or toast that the sign-in's upgrade
        // check produced, so the toast lists in the tests start empty.
        ShellTest::closeEverything();
    }

    // Windows close before the base teardown runs, and the stored behaviour is cleared again, so
    // nothing from this test reaches the next.
    void TearDown() override
    {
        ShellTest::closeEverything();
        QSettings().remove(kExitStrategyKey);
        StandInFixture::TearDown();
    }

    // Routes to the settings screen with Main as the source, then looks the window up. The result
    // is null when routing built nothing. While the window is open, a second call returns that
    // same window.
    SettingWindow* open()
    {
        ShellTest::viewManager()->Route(ViewType::Setting, {}, ViewType::Main, false);
        return qobject_cast<SettingWindow*>(ShellTest::viewManager()->findView(ViewType::Setting));
    }

    // The window has a single combo box, the close-behaviour choice, so the first one found is it.
    static QComboBox* combo(SettingWindow* w) { return w->findChild<QComboBox*>(); }
    static QPushButton* button(SettingWindow* w, const char* name) { return w->findChild<QPushButton*>(name); }
    // Only a label whose whole text equals the given text counts; a label that merely contains it
    // does not.
    static bool hasLabel(SettingWindow* w, const QString& text)
    {
        for (QLabel* label : w->findChildren<QLabel*>()) {
            if (label->text() == text)
                return true;
        }
        return false;
    }
    // Reads the key fresh and returns an invalid QVariant when nothing is stored. This lets a test
    // tell "never written" apart from a stored 0.
    static QVariant storedStrategy() { return QSettings().value(kExitStrategyKey); }
};

}

TEST_F(SettingWindowTest, ShowsItsRowsAndTheVersion)
{
    SettingWindow* w = open();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->size(), QSize(462, 308));
    EXPECT_FALSE(w->isResizable());
    ASSERT_TRUE(w->titleWidget());
    EXPECT_EQ(w->titleWidget()->objectName(), "title");
    EXPECT_EQ(w->titleWidget()->height(), 32);

    // The version label fills the translated "%1" template from Util::appVersion(), so a version
    // change needs no test change.
    EXPECT_TRUE(hasLabel(w, tr("Current Version V%1").arg(QString::fromStdString(Util::appVersion()))));
    EXPECT_TRUE(hasLabel(w, tr("Settings")));
    for (const char* text : { "Version Info:", "When close application:", "Delete Account:", "About Us:" })
        EXPECT_TRUE(hasLabel(w, tr(text))) << text;

    const struct {
        const char* name;
        const char* text;
    } buttons[] = { { "checkversion", "Check Version" }, { "deleteaccount", "Click to delete account" } };
    for (const auto& b : buttons) {
        auto* btn = qobject_cast<UxDefaultButton*>(button(w, b.name));
        ASSERT_TRUE(btn) << b.name;
        EXPECT_EQ(btn->text(), tr(b.text));
        EXPECT_EQ(btn->height(), 24);
    }
    auto* close = qobject_cast<UxDefaultButton*>(button(w, "closebtn"));
    ASSERT_TRUE(close);
    EXPECT_EQ(close->size(), QSize(13, 13));

    QComboBox* c = combo(w);
    ASSERT_TRUE(c);
    // Item order and stored value differ: index 0 stores 1, index 1 stores 2 and index 2 stores 0.
    // "Ask every time" is therefore value 0 even though it is listed last.
    const std::vector<std::pair<QString, int>> items = { { tr("Minimize to system tray"), 1 },
                                                         { tr("Exit application"), 2 },
                                                         { tr("Ask every time"), 0 } };
    ASSERT_EQ(c->count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(c->itemText(i), items[i].first);
        EXPECT_EQ(c->itemData(i, Qt::UserRole), QVariant(items[i].second));
    }

    QStringList links;
    for (QPushButton* link : w->findChildren<QPushButton*>("protocol")) {
        EXPECT_TRUE(qobject_cast<HoveredButton*>(link));
        links << link->text();
    }
    // All four links share the name "protocol" and keep this order. Later tests pick them by
    // position, with the licence link last.
    EXPECT_EQ(links, QStringList({ tr("Privacy of Brimwald Cloudphone platform"),
                                   tr("Server protocol and access of Brimwald Cloudphone platform"),
                                   tr("List of third-party services"), tr("Open Source License") }));
}

TEST_F(SettingWindowTest, ShowsTheStoredCloseBehaviourWithoutStoringIt)
{
    const struct {
        std::optional<int> stored;
        int shown;
    } cases[] = { { std::nullopt, 0 }, { 0, 0 }, { 1, 1 }, { 2, 2 }, { 7, 0 }, { -1, 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : std::string("nothing"));
        if (c.stored)
            QSettings().setValue(kExitStrategyKey, *c.stored);
        else
            QSettings().remove(kExitStrategyKey);
        SettingWindow* w = open();
        ASSERT_TRUE(w);
        EXPECT_EQ(combo(w)->currentData(Qt::UserRole), QVariant(c.shown));
        // Opening writes nothing back.
        EXPECT_EQ(storedStrategy(), c.stored ? QVariant(*c.stored) : QVariant());
        // Closing inside the loop makes the next open build a new window that reads the key again,
        // instead of raising this one.
        ShellTest::closeEverything();
    }
}

TEST_F(SettingWindowTest, ChoosingABehaviourStoresItAtOnce)
{
    // Starting from the out-of-range 7, the window shows index 2. The first step, to index 1, is
    // therefore a real change and stores a value.
    QSettings().setValue(kExitStrategyKey, 7);
    SettingWindow* w = open();
    ASSERT_TRUE(w);
    QComboBox* c = combo(w);
    const struct {
        int index;
        int stored;
    } steps[] = { { 1, 2 }, { 0, 1 }, { 2, 0 }, { 1, 2 } };
    for (const auto& s : steps) {
        c->setCurrentIndex(s.index);
        EXPECT_EQ(storedStrategy().toInt(), s.stored) << "index " << s.index;
    }
    // The application model reads back the last choice, 2, so the window and the model use the
    // same store.
    EXPECT_EQ(getModel<AppModel>()->exitStrategy(), 2);
}

TEST_F(SettingWindowTest, UnknownStrategyIsLoggedAndChangesNothing)
{
    QSettings().setValue(kExitStrategyKey, 1);
    SettingWindow* w = open();
    ASSERT_TRUE(w);
    // Values outside the item data set are rejected with an error log line that names the value,
    // and the selection stays on the stored 1.
    for (int value : { 3, -1, 42 }) {
        LogCapture log;
        w->setExitStrategy(value);
        EXPECT_TRUE(log.contains("error|SettingWindow::setExitStrategy|unknown strategy data " + std::to_string(value)))
            << log.text();
        EXPECT_EQ(combo(w)->currentData(), QVariant(1));
    }
    // A known value is shown with the signals blocked, and their state restored.
    w->setExitStrategy(2);
    EXPECT_EQ(combo(w)->currentData(), QVariant(2));
    // Showing a value from code stores nothing, because the combo's signals are blocked while its
    // index changes, so the key keeps 1.
    EXPECT_EQ(storedStrategy().toInt(), 1);
    EXPECT_FALSE(combo(w)->signalsBlocked());
    combo(w)->blockSignals(true);
    w->setExitStrategy(0);
    // Signals that the caller had already blocked stay blocked afterwards: the method restores the
    // earlier state rather than simply unblocking them.
    EXPECT_TRUE(combo(w)->signalsBlocked());
    combo(w)->blockSignals(false);
    EXPECT_EQ(storedStrategy().toInt(), 1);
}

TEST_F(SettingWindowTest, LinksGoToTheDesktop)
{
    SettingWindow* w = open();
    ASSERT_TRUE(w);
    const QList<QPushButton*> links = w->findChildren<QPushButton*>("protocol");
    ASSERT_EQ(links.size(), 4);
    AppEnvironment* env = AppEnvironment::instance();
    // Only the first three links open addresses from the environment. The fourth link, the licence
    // folder, has its own test.
    const std::vector<QUrl> want = {
        QUrl(QString::fromStdString(env->privacyPolicyUrl())),
        QUrl(QString::fromStdString(env->agreementUrl())),
        QUrl(QString::fromStdString(env->sdkServerUrl())),
    };
    // The privacy address is built from the server's host and port, which also checks that the
    // environment points at the test server.
    EXPECT_EQ(want[0].toString(), QString::fromStdString("https://" + server.hostPort() + "/policy.html"));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // A new opener for each click makes every iteration see only the opens from its own click.
        RecordingOpener opener;
        links[i]->click();
        ASSERT_EQ(opener.opened.size(), 1u);
        EXPECT_EQ(opener.opened[0], want[i]);
    }
}

// The licence link reveals the "licenses" folder beside the program: its
// parent while it is missing, the folder itself once it exists. Both states
// live in one test because the folder is shared by every test process.
TEST_F(SettingWindowTest, LicenceLinkRevealsTheFolderBesideTheProgram)
{
    const QString folder = QString::fromStdString(Util::appFilePath("licenses"));
    const bool existedBefore = QFileInfo::exists(folder);
    SettingWindow* w = open();
    ASSERT_TRUE(w);
    QPushButton* licence = w->findChildren<QPushButton*>("protocol").last();
    // While the folder is missing, the click opens its parent, the program's folder. The test then
    // creates the folder, so the second click takes the other branch.
    if (!existedBefore) {
        RecordingOpener opener;
        licence->click();
        ASSERT_EQ(opener.opened.size(), 1u);
        EXPECT_EQ(opener.opened[0], QUrl::fromLocalFile(QFileInfo(folder).absolutePath()));
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    RecordingOpener opener;
    licence->click();
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0].toLocalFile(), QFileInfo(folder).absoluteFilePath());
    // Only a folder that this test created is removed; one that existed before is left in place.
    if (!existedBefore)
        QDir(folder).removeRecursively();
}

TEST_F(SettingWindowTest, DeleteAccountOpensItsWindowTopLevel)
{
    SettingWindow* w = open();
    ASSERT_TRUE(w);
    button(w, "deleteaccount")->click();
    QWidget* deletion = ShellTest::viewManager()->findView(ViewType::DeleteAccount);
    ASSERT_TRUE(deletion);
    // With no parent and no modality, the delete-account window is independent of the settings
    // window.
    EXPECT_EQ(deletion->parentWidget(), nullptr);
    EXPECT_EQ(deletion->windowModality(), Qt::NonModal);
    EXPECT_TRUE(w->isVisible()) << "the settings window stays open";
}

TEST_F(SettingWindowTest, CloseButtonClosesAndSecondOpenRaisesTheSameWindow)
{
    QPointer<SettingWindow> w = open();
    ASSERT_TRUE(w);
    // A second route to the settings screen returns the existing window instead of building
    // another.
    EXPECT_EQ(open(), w.data());
    button(w, "closebtn")->click();
    // The close button only schedules the deletion. Running the deferred deletes is what clears
    // the QPointer and removes the view from the manager.
    ViewTest::flushDeletes();
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(ShellTest::viewManager()->findView(ViewType::Setting), nullptr);
}

// ---- version check ------------------------------------------------------------------

TEST_F(SettingWindowTest, VersionCheckOutcomes)
{
    // Main is opened first because an upgrade window that opens is expected to be its child and
    // window modal over it.
    ShellTest::viewManager()->Route(ViewType::Main, {}, 0, false);
    QWidget* main = ShellTest::viewManager()->findView(ViewType::Main);
    ASSERT_TRUE(main);
    const json offer = versionRecord("https://127.0.0.1/x.pkg", "9e107d9d372bb6826bd81d3542a419d6");
    json latest = offer;
    latest["version"] = 45;

    struct Case {
        const char* name;
        StandIn::Reply reply;
        bool upgradeWindowBuilt;
        QStringList toasts;
        bool upgradeOpens;
    };
    const Case cases[] = {
        { "newer version", StandIn::Reply::json(offer), true, {}, true },
        // No dead end: the window stays and says why nothing opens.
        { "newer version, no upgrade window in this build", StandIn::Reply::json(offer), false,
          { ShellTest::notAvailableText() }, false },
        { "latest", StandIn::Reply::json(latest), true,
          { QCoreApplication::translate("SettingViewModel", "Already latest version") }, false },
        { "server error", StandIn::Reply::error(500, 1234, "boom", "服务繁忙"), true,
          { QString::fromUtf8("服务繁忙") }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Registrations last for the process, so each case sets its own factory. With no upgrade
        // window, routing yields null, and the window answers with the not-available toast.
        if (c.upgradeWindowBuilt)
            ShellTest::useProbesFor({ ViewType::Upgrade });
        else
            ShellTest::withoutWindowFor({ ViewType::Upgrade });
        StandIn::Reply reply = c.reply;
        // The 300 ms delay keeps the check running long enough for the loading overlay to be seen
        // right after the click.
        reply.delayMs = 300;
        server.reply("GET", kVersionV2, reply);
        QPointer<SettingWindow> w = open();
        ASSERT_TRUE(w);
        button(w, "checkversion")->click();
        ASSERT_TRUE(w->loadingWindow()) << "loading overlay while the check runs";
        EXPECT_TRUE(w->loadingWindow()->isVisible());
        EXPECT_EQ(w->loadingWindow()->text(), tr("Loading"));
        // The wait ends when the overlay is gone, or when the settings window itself was deleted,
        // as happens when the upgrade window opens.
        ASSERT_TRUE(TestEnv::waitFor([&] { return w.isNull() || !w->loadingWindow(); }, 15000));
        ViewTest::flushDeletes();

        QWidget* upgrade = ShellTest::viewManager()->findView(ViewType::Upgrade);
        if (c.upgradeOpens) {
            EXPECT_TRUE(w.isNull()) << "the settings window closes";
            ASSERT_TRUE(upgrade);
            EXPECT_EQ(upgrade->parentWidget(), main);
            EXPECT_EQ(upgrade->windowModality(), Qt::WindowModal);
        } else {
            ASSERT_FALSE(w.isNull()) << "the settings window stays open";
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(upgrade, nullptr);
        }
        EXPECT_EQ(ShellTest::toastTexts(), c.toasts);
        // The upgrade probe is deleted and the toasts are closed here, so each case starts with no
        // upgrade view and no toasts.
        if (upgrade)
            delete upgrade;
        if (w)
            w->close();
        for (QWidget* t : QApplication::allWidgets()) {
            if (qobject_cast<ToastWindow*>(t))
                t->close();
        }
        ViewTest::flushDeletes();
    }
}

TEST_F(SettingWindowTest, VersionCheckWithoutNetworkLeavesNoOverlay)
{
    // With the server stopped, the request fails to connect. The test asserts only that one
    // non-empty toast appears, not its wording, and that the window stays open.
    server.stop();
    QPointer<SettingWindow> w = open();
    ASSERT_TRUE(w);
    button(w, "checkversion")->click();
    ASSERT_TRUE(TestEnv::waitFor([&] { return !w->loadingWindow(); }, 30000));
    const QStringList toasts = ShellTest::toastTexts();
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_FALSE(toasts[0].isEmpty());
    EXPECT_FALSE(w.isNull());
    // The server is restarted so that teardown and later tests can reach it.
    ASSERT_TRUE(server.start());
}

TEST_F(SettingWindowTest, LateAnswerAfterTheWindowClosedDoesNothing)
{
    StandIn::Reply slow = StandIn::Reply::json(versionRecord("https://127.0.0.1/x.pkg", "0"));
    // The 400 ms delay lets the window close and be deleted before the answer arrives.
    slow.delayMs = 400;
    server.reply("GET", kVersionV2, slow);
    QPointer<SettingWindow> w = open();
    ASSERT_TRUE(w);
    button(w, "checkversion")->click();
    w->close();
    ViewTest::flushDeletes();
    ASSERT_TRUE(w.isNull());
    // This makes sure the request was received, so the answer really arrives after the window is
    // gone.
    ASSERT_TRUE(TestEnv::waitFor([&] { return !server.requestsTo(kVersionV2).empty(); }, 15000));
    // The condition is always false, so this is a plain 800 ms wait that outlasts the 400 ms
    // delay; drain then runs any queued completion.
    TestEnv::waitFor([] { return false; }, 800);
    drain();
    EXPECT_EQ(ShellTest::viewManager()->findView(ViewType::Upgrade), nullptr);
    EXPECT_TRUE(ShellTest::toastTexts().isEmpty());
}

// Where no browser or file manager answers, the user is told and gets the
// address to copy instead of a click that does nothing.
TEST_F(SettingWindowTest, LinksTheDesktopRefusesAreOfferedToCopy)
{
    SettingWindow* w = open();
    ASSERT_TRUE(w);
    const QList<QPushButton*> links = w->findChildren<QPushButton*>("protocol");
    ASSERT_EQ(links.size(), 4);
    const QString web = QUrl(QString::fromStdString(AppEnvironment::instance()->privacyPolicyUrl())).toString();
    const QString licences = QFileInfo(QString::fromStdString(Util::appFilePath("licenses"))).absolutePath();
    const struct {
        const char* name;
        int link;
        QString shown;
    } cases[] = {
        { "web link", 0, web },
        { "licence folder", 3, licences },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An opener that returns false acts as a desktop that refuses the address. It is reset
        // right after the click, so later code uses the normal opener.
        Platform::setUrlOpener([](const QUrl&) { return false; });
        links[c.link]->click();
        Platform::setUrlOpener({});
        ConfirmDialog* dialog = nullptr;
        // The last visible ConfirmDialog among the top-level widgets is taken as the one that the
        // refused click raised.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<ConfirmDialog*>(top); d && d->isVisible())
                dialog = d;
        }
        ASSERT_TRUE(dialog);
        // The dialog must show the address, and pressing OK must copy exactly that address to the
        // clipboard, which was cleared first.
        EXPECT_TRUE(dialog->findChild<QLabel*>("content")->text().contains(c.shown));
        QApplication::clipboard()->clear();
        dialog->findChild<QPushButton*>("ok")->click();
        EXPECT_EQ(QApplication::clipboard()->text(), c.shown);
        // The dialog is deleted at once, so the next case's search cannot find it.
        delete dialog;
    }
}
