// The account-deletion window against the local stand-in: scenes and titles
// by open parameters, scene switching and every close path, the deletion
// code with its countdown, the submit that signs the user out, failures,
// and the under-deletion notice.
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "DeleteAccountDeleteSubmittedView.h"
#include "DeleteAccountRulesView.h"
#include "DeleteAccountSmsConfirmationView.h"
#include "DeleteAccountUnderDeletingView.h"
#include "DeleteAccountWindow.h"
#include "LoadingWindow.h"
#include "ShellLoginSupport.h"
#include "UserSessionModel.h"
#include "UxDefaultButton.h"
#include "ViewTypes.h"
#include "ZorEventBus.h"

using nlohmann::json;
using namespace ShellLogin;

namespace {

// Phone number that SetUp requires in the cached user record and that the rules and code scenes
// must display.
const char* const kUserPhone = "13800000000"; // the stand-in's demo user
// Request paths the tests count. The token path is counted to tell whether a sign-out went out:
// one request after a successful deletion, and none otherwise.
const char* const kCaptchaPath = "/api/v2/cancellation/captcha";
const char* const kDeletePath = "/api/v2/self_cancellations";
const char* const kCurrentTokenPath = "/api/v2/tokens/@current";

// Expected texts go through the same translator as the views, so the checks hold whatever
// translation is loaded. windowTr and smsTr fix the context.
QString tr(const char* context, const char* text)
{
    return QCoreApplication::translate(context, text);
}
QString windowTr(const char* text)
{
    return tr("DeleteAccountWindow", text);
}
QString smsTr(const char* text)
{
    return tr("DeleteAccountSmsConfirmationView", text);
}

// Fixture with a signed-in session whose cached record carries the expected phone. It also keeps
// the open window and the code scene's field and button.
class DeleteAccountTest : public ShellLoginFixture {
protected:
    void SetUp() override
    {
        // When the cached record is empty, it is fetched and waited for for up to 15 s. The
        // callback sets the flag whatever the result, so a failed fetch shows up in the phone
        // check below instead.
        ShellLoginFixture::SetUp();
        session = getModel<UserSessionModel>();
        ASSERT_TRUE(session);
        // The scenes show the cached user record's phone.
        if (session->userInfo().user_id.empty()) {
            bool done = false;
            session->getUserInfo([&done](ModelResult, UserSession::GetUserInfo::Res) { done = true; });
            ASSERT_TRUE(TestEnv::waitFor([&] { return done; }, 15000));
        }
        ASSERT_EQ(session->userInfo().phone, kUserPhone);
        // Cleared after the fetch so the user-info request is not counted by any test's request
        // checks.
        server.clearRequests();
    }

    DeleteAccountWindow* open(OpenParams params = {})
    {
        // Route gives nothing back to use, so the window is looked up afterwards by its view type.
        manager()->Route(ViewType::DeleteAccount, std::move(params), 0, false);
        window = qobject_cast<DeleteAccountWindow*>(manager()->findView(ViewType::DeleteAccount));
        EXPECT_TRUE(window);
        return window;
    }

    // The window has one QStackedWidget; its current page is the scene on show.
    QWidget* scene() const { return window->findChild<QStackedWidget*>()->currentWidget(); }
    QString title() const { return window->findChild<QLabel*>("title")->text(); }
    QString content() const
    {
        auto* label = scene()->findChild<QLabel*>("content");
        return label ? label->text() : QString("<none>");
    }
    void click(const char* name)
    {
        auto* button = scene()->findChild<UxDefaultButton*>(name);
        // ASSERT_TRUE in a void helper ends only the helper; the button name in the message tells
        // which lookup failed.
        ASSERT_TRUE(button) << name;
        button->click();
    }

    // Opens the window and goes on to the code scene.
    DeleteAccountSmsConfirmationView* openSmsScene()
    {
        if (!open())
            return nullptr;
        click("continueBtn");
        auto* view = qobject_cast<DeleteAccountSmsConfirmationView*>(scene());
        EXPECT_TRUE(view);
        if (view) {
            captcha = nullptr;
            // The phone field is named "phoneLdt", so the code field is taken to be the unnamed
            // QLineEdit; if there were several, the last one would win.
            for (QLineEdit* e : view->findChildren<QLineEdit*>()) {
                if (e->objectName().isEmpty())
                    captcha = e;
            }
            captchaBtn = view->findChild<UxDefaultButton*>("captchaBtn");
            EXPECT_TRUE(captcha && captchaBtn);
        }
        return view;
    }

    // Waits for the sign-out that a successful deletion starts.
    bool waitLoggedOut() { return TestEnv::waitFor([this] { return !session->isLoggedIn(); }, 15000); }

    std::shared_ptr<UserSessionModel> session;
    // QPointer goes null when the window is deleted, which the close tests check with
    // EXPECT_FALSE(window).
    QPointer<DeleteAccountWindow> window;
    // Reset on each openSmsScene so a pointer never refers to a deleted scene from an earlier
    // case.
    QLineEdit* captcha = nullptr;
    UxDefaultButton* captchaBtn = nullptr;
};

}

// ---- scenes -------------------------------------------------------------------

TEST_F(DeleteAccountTest, OpenParametersChooseTheFirstScene)
{
    const QString locked = tr("DeleteAccountUnderDeletingView", "This account is in the locked period for cancellation.");
    struct Case {
        const char* name;
        OpenParams params;
        int scene;
        QString title;
        QString content;
    };
    // Any scene value other than "under_deleting" starts on the rules. For the under-deleting
    // scene, a missing or empty message falls back to the locked-period text, and a given message
    // replaces it.
    const Case cases[] = {
        { "no parameters", {}, 0, windowTr("Delete Account"), "" },
        { "another scene name", { { "scene", "rules" } }, 0, windowTr("Delete Account"), "" },
        { "under deleting, no message", { { "scene", "under_deleting" } }, 3, windowTr("Hint"), locked },
        { "under deleting, empty message", { { "scene", "under_deleting" }, { "under_deleting_msg", "" } }, 3,
          windowTr("Hint"), locked },
        // The server's text is shown as it is, never as markup.
        { "under deleting, message", { { "scene", "under_deleting" }, { "under_deleting_msg", "账号<b>注销</b>中" } }, 3,
          windowTr("Hint"), QString::fromUtf8("账号<b>注销</b>中") },
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(open(c.params)) << c.name;
        EXPECT_EQ(window->currentScene(), c.scene) << c.name;
        EXPECT_EQ(title(), c.title) << c.name;
        if (c.scene == 3) {
            EXPECT_TRUE(qobject_cast<DeleteAccountUnderDeletingView*>(scene())) << c.name;
            EXPECT_EQ(content(), c.content) << c.name;
            // Plain text format makes the tags in the server message show literally instead of
            // being rendered.
            EXPECT_EQ(scene()->findChild<QLabel*>("content")->textFormat(), Qt::PlainText);
        } else {
            EXPECT_TRUE(qobject_cast<DeleteAccountRulesView*>(scene())) << c.name;
            EXPECT_TRUE(content().contains(kUserPhone)) << c.name << ": the rules name the user's phone";
        }
        // Everything is closed between cases so each open creates a fresh window and `window`
        // points at it.
        manager()->closeAllViews();
        ViewTest::flushDeletes();
    }
}

TEST_F(DeleteAccountTest, WindowLayoutAndSceneOrder)
{
    ASSERT_TRUE(open());
    EXPECT_EQ(window->size(), QSize(650, 400));
    EXPECT_FALSE(window->isResizable());
    ASSERT_TRUE(window->titleWidget());
    EXPECT_EQ(window->titleWidget()->objectName(), "titlebar");
    EXPECT_EQ(window->titleWidget()->height(), 32);
    EXPECT_EQ(window->titleWidget()->findChild<UxDefaultButton*>("closebtn")->size(), QSize(13, 13));
    // A plain box layout: margins 24,0,24,0 and the style's default spacing.
    QLayout* strip = window->titleWidget()->layout();
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->contentsMargins(), QMargins(24, 0, 24, 0));
    // A spare QHBoxLayout supplies the style's default spacing, so no number is hard-coded.
    QWidget plain;
    auto* plainLayout = new QHBoxLayout(&plain);
    EXPECT_EQ(strip->spacing(), plainLayout->spacing());
    auto* stack = window->findChild<QStackedWidget*>();
    ASSERT_EQ(stack->count(), 4);
    EXPECT_TRUE(qobject_cast<DeleteAccountRulesView*>(stack->widget(0)));
    EXPECT_TRUE(qobject_cast<DeleteAccountSmsConfirmationView*>(stack->widget(1)));
    EXPECT_TRUE(qobject_cast<DeleteAccountDeleteSubmittedView*>(stack->widget(2)));
    EXPECT_TRUE(qobject_cast<DeleteAccountUnderDeletingView*>(stack->widget(3)));

    const QString titles[] = { windowTr("Delete Account"), windowTr("Delete Account"),
                               windowTr("Delete Account Success"), windowTr("Hint") };
    // Scenes are visited out of order, so each title has to come from the scene itself and not
    // from stepping through them.
    for (int s : { 2, 3, 1, 0 }) {
        window->switchScene(s);
        EXPECT_EQ(window->currentScene(), s);
        EXPECT_EQ(title(), titles[s]);
    }
    window->switchScene(2);
    // Indexes outside 0..3 (4, -1, 30) leave scene 2 and its title unchanged.
    for (int bad : { 4, -1, 30 }) {
        window->switchScene(bad);
        EXPECT_EQ(window->currentScene(), 2) << bad;
        EXPECT_EQ(title(), titles[2]) << bad;
    }
}

TEST_F(DeleteAccountTest, RulesLeadToTheCodeSceneWithThePhone)
{
    ASSERT_TRUE(open());
    EXPECT_EQ(scene()->findChild<UxDefaultButton*>("continueBtn")->text(),
              tr("DeleteAccountRulesView", "I understand"));
    click("continueBtn");
    EXPECT_EQ(window->currentScene(), 1);
    EXPECT_EQ(title(), windowTr("Delete Account"));
    // The phone comes from the cached user record and cannot be edited.
    auto* phone = scene()->findChild<QLineEdit*>("phoneLdt");
    ASSERT_TRUE(phone);
    EXPECT_EQ(phone->text(), kUserPhone);
    EXPECT_TRUE(phone->isReadOnly());
    EXPECT_EQ(scene()->findChild<UxDefaultButton*>("captchaBtn")->text(), smsTr("Get Captcha"));
    EXPECT_EQ(scene()->findChild<UxDefaultButton*>("continueBtn")->text(), smsTr("Continue Deletion"));
    EXPECT_EQ(scene()->findChild<UxDefaultButton*>("closeBtn")->text(), smsTr("Cancel Deletion"));
}

TEST_F(DeleteAccountTest, EveryClosePathClosesOnlyTheWindow)
{
    struct Case {
        const char* name;
        OpenParams params;
        int scene;
        const char* button; // in the scene, or the title bar's "closebtn"
    };
    const Case cases[] = {
        { "rules: Close", {}, 0, "closeBtn" },
        { "code: Cancel Deletion", {}, 1, "closeBtn" },
        { "submitted: I understand", {}, 2, "btn" },
        { "under deleting: Login to another account", { { "scene", "under_deleting" } }, 3, "reloginBtn" },
        { "title bar on rules", {}, 0, "closebtn" },
        { "title bar on under deleting", { { "scene", "under_deleting" } }, 3, "closebtn" },
    };
    bool relogin = false;
    auto bus = ZorApplication::instance()->eventBus();
    // Catches the event that asks for a new login; no close path may send it.
    auto c0 = QObject::connect(bus.get(), qOverload<ZorEventDataType::CancelAccountDeletionAndLogin>(&ZorEventBus::sigOnZorEvent),
                               [&relogin] { relogin = true; });
    for (const Case& c : cases) {
        ASSERT_TRUE(open(c.params)) << c.name;
        window->switchScene(c.scene);
        // "closebtn" is looked up in the title bar; every other name is looked up in the current
        // scene.
        auto* button = std::string(c.button) == "closebtn"
            ? window->titleWidget()->findChild<UxDefaultButton*>("closebtn")
            : scene()->findChild<UxDefaultButton*>(c.button);
        ASSERT_TRUE(button) << c.name;
        button->click();
        ViewTest::flushDeletes();
        EXPECT_FALSE(window) << c.name;
    }
    QObject::disconnect(c0);
    // Lets any late event or request arrive before the checks that nothing happened.
    settle();
    EXPECT_FALSE(relogin);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(session->isLoggedIn());
}

// ---- the deletion code ----------------------------------------------------------

TEST_F(DeleteAccountTest, CodeRequestStartsTheCountdown)
{
    struct Case {
        int cooldown;
        const char* captcha;
        int counted;
        const char* field;
    };
    // Cooldown 0 or negative counts from 60, and a positive cooldown is used as given. A non-empty
    // captcha in the answer is copied into the field. With cooldown 3 the button reads "retry in
    // 3s"; two ticks bring it to 1s, and a third re-enables it.
    const Case cases[] = { { 0, "135790", 60, "135790" }, { -2, "", 60, "" }, { 3, "", 3, "" } };
    for (const Case& c : cases) {
        auto* view = openSmsScene();
        ASSERT_TRUE(view);
        EXPECT_EQ(view->countDownInterval(), 1000);
        // An hour-long interval keeps the timer from firing, so only the onCountDown calls below
        // move the count.
        view->setCountDownInterval(3600 * 1000); // stepped by hand
        StandIn::Reply answer = StandIn::Reply::json({ { "captcha", c.captcha }, { "cooldown", c.cooldown } });
        // The delayed answer keeps the request pending long enough to see the button held.
        answer.delayMs = 150;
        server.reply("POST", kCaptchaPath, answer);
        // Cleared so the single counted request is the one made by this click.
        server.clearRequests();
        captchaBtn->click();
        EXPECT_FALSE(captchaBtn->isEnabled()) << "held while the request runs";
        EXPECT_EQ(captchaBtn->text(), smsTr("Get Captcha"));
        ASSERT_TRUE(TestEnv::waitFor([&] { return view->secondsLeft() > 0; }, 15000)) << c.cooldown;
        EXPECT_EQ(server.requestsTo(kCaptchaPath).size(), 1u);
        EXPECT_EQ(view->secondsLeft(), c.counted);
        EXPECT_FALSE(captchaBtn->isEnabled());
        EXPECT_EQ(captchaBtn->text(), smsTr("retry in %1s").arg(c.counted));
        EXPECT_EQ(captcha->text(), c.field);
        // Ticks from `counted` down to 1, leaving the last step for the re-enable check.
        for (int left = c.counted - 1; left >= 1; --left)
            view->onCountDown();
        EXPECT_EQ(captchaBtn->text(), smsTr("retry in %1s").arg(1));
        view->onCountDown();
        EXPECT_TRUE(captchaBtn->isEnabled());
        EXPECT_EQ(captchaBtn->text(), smsTr("Get Captcha"));
        manager()->closeAllViews();
        ViewTest::flushDeletes();
    }
}

TEST_F(DeleteAccountTest, CountdownRunsOnItsTimer)
{
    auto* view = openSmsScene();
    ASSERT_TRUE(view);
    // With the real timer at 20 ms, a cooldown of 2 re-enables the button after about 40 ms.
    view->setCountDownInterval(20);
    server.reply("POST", kCaptchaPath, StandIn::Reply::json({ { "captcha", "" }, { "cooldown", 2 } }));
    captchaBtn->click();
    ASSERT_TRUE(TestEnv::waitFor([&] { return view->secondsLeft() > 0; }, 15000));
    ASSERT_TRUE(TestEnv::waitFor([&] { return captchaBtn->isEnabled(); }, 5000));
    EXPECT_EQ(captchaBtn->text(), smsTr("Get Captcha"));
}

TEST_F(DeleteAccountTest, AFailedCodeRequestEnablesTheButtonWithAToast)
{
    auto* view = openSmsScene();
    ASSERT_TRUE(view);
    // A 429 answer: its message must appear as a toast, the button must return, and no countdown
    // may start.
    server.reply("POST", kCaptchaPath, StandIn::Reply::error(429, 1010, "too many requests", "请求过于频繁"));
    captchaBtn->click();
    ASSERT_TRUE(TestEnv::waitFor([] { return toastTexts().contains("请求过于频繁"); }, 15000));
    EXPECT_TRUE(captchaBtn->isEnabled());
    EXPECT_EQ(captchaBtn->text(), smsTr("Get Captcha"));
    EXPECT_EQ(view->secondsLeft(), 0);
    EXPECT_EQ(window->currentScene(), 1);
}

TEST_F(DeleteAccountTest, TheCodeFieldTakesUpToTenDigits)
{
    ASSERT_TRUE(openSmsScene());
    struct Case {
        const char* typed;
        const char* kept;
    };
    // Only digits are kept, ten at most: "12ab34" becomes "1234", twelve digits keep the first
    // ten, and " 7-" keeps "7".
    for (const Case& c : { Case { "12ab34", "1234" }, Case { "123456789012", "1234567890" }, Case { " 7-", "7" } }) {
        captcha->clear();
        QTest::keyClicks(captcha, c.typed);
        EXPECT_EQ(captcha->text(), c.kept) << c.typed;
    }
}

// ---- submitting ------------------------------------------------------------------

TEST_F(DeleteAccountTest, AnEmptyCodeIsRefusedBeforeAnyRequest)
{
    // The empty code is refused on the spot: a toast, no loading window, and no request even after
    // settling.
    ASSERT_TRUE(openSmsScene());
    click("continueBtn");
    EXPECT_TRUE(toastTexts().contains(smsTr("Please input sms code")));
    EXPECT_FALSE(window->loadingWindow());
    settle();
    EXPECT_TRUE(server.requestsTo(kDeletePath).empty());
    EXPECT_EQ(window->currentScene(), 1);
}

TEST_F(DeleteAccountTest, ASubmittedDeletionSignsOutThenShowsTheNotice)
{
    ASSERT_TRUE(openSmsScene());
    bool loggedOut = false;
    auto c0 = QObject::connect(session.get(), &UserSessionModel::sigUserDidLogout, [&loggedOut] { loggedOut = true; });
    StandIn::Reply accepted = StandIn::Reply::json({ { "errcode", 0 }, { "errmsg", "OK" } });
    // The delay keeps the loading window up long enough to be checked.
    accepted.delayMs = 150;
    server.reply("POST", kDeletePath, accepted);
    captcha->setText("7"); // one digit is sent: the server decides
    click("continueBtn");
    ASSERT_TRUE(window->loadingWindow());
    EXPECT_EQ(window->loadingWindow()->text(), smsTr("Loading"));
    ASSERT_TRUE(TestEnv::waitFor([&] { return window->currentScene() == 2; }, 15000));
    EXPECT_FALSE(window->loadingWindow());
    EXPECT_EQ(title(), windowTr("Delete Account Success"));
    EXPECT_EQ(content(), tr("DeleteAccountDeleteSubmittedView",
                            "We will review your account cancellation request within 15 days.\nDuring this period, "
                            "please do not log in or use your account to ensure a smooth cancellation process."));
    EXPECT_EQ(scene()->findChild<QLabel*>("iconLbl")->size(), QSize(25, 25));

    const auto sent = server.requestsTo(kDeletePath);
    ASSERT_EQ(sent.size(), 1u);
    // The request body carries the typed code under "captcha".
    EXPECT_EQ(sent[0].json().value("captcha", ""), "7");
    // The sign-out was started before the notice was shown.
    ASSERT_TRUE(waitLoggedOut());
    EXPECT_TRUE(loggedOut);
    // Exactly one request to the token path shows that one sign-out was sent.
    EXPECT_EQ(server.requestsTo(kCurrentTokenPath).size(), 1u);
    QObject::disconnect(c0);
    // The window stays on its notice until the user closes it.
    EXPECT_TRUE(window && window->isVisible());
    click("btn");
    ViewTest::flushDeletes();
    EXPECT_FALSE(window);
}

TEST_F(DeleteAccountTest, ARefusedDeletionKeepsTheSceneAndTheCode)
{
    ASSERT_TRUE(openSmsScene());
    // A 400 answer: the server's message appears as a toast and nothing else changes.
    server.reply("POST", kDeletePath, StandIn::Reply::error(400, 1001, "wrong code", "验证码错误"));
    captcha->setText("123456");
    click("continueBtn");
    ASSERT_TRUE(TestEnv::waitFor([] { return toastTexts().contains("验证码错误"); }, 15000));
    EXPECT_FALSE(window->loadingWindow());
    EXPECT_EQ(window->currentScene(), 1);
    EXPECT_EQ(captcha->text(), "123456");
    settle();
    // No token request and the session is still live, so a refused deletion does not sign out.
    EXPECT_TRUE(server.requestsTo(kCurrentTokenPath).empty());
    EXPECT_TRUE(session->isLoggedIn());
}

TEST_F(DeleteAccountTest, AnswersAfterTheWindowIsGoneDoNothing)
{
    ASSERT_TRUE(openSmsScene());
    // Both answers are delayed by 300 ms so the window is gone before either arrives.
    StandIn::Reply slowCode = StandIn::Reply::error(429, 1010, "too many", "请求过于频繁");
    slowCode.delayMs = 300;
    server.reply("POST", kCaptchaPath, slowCode);
    StandIn::Reply slowAccept = StandIn::Reply::json({ { "errcode", 0 }, { "errmsg", "OK" } });
    slowAccept.delayMs = 300;
    server.reply("POST", kDeletePath, slowAccept);
    captchaBtn->click();
    captcha->setText("123456");
    click("continueBtn");
    manager()->closeAllViews();
    ViewTest::flushDeletes();
    ASSERT_FALSE(window);
    // Waits until both requests reach the server, then settles for longer than the delay so both
    // answers are processed.
    ASSERT_TRUE(TestEnv::waitFor([&] { return server.requests().size() >= 2; }, 15000));
    settle(700);
    EXPECT_TRUE(toastTexts().isEmpty());
    EXPECT_TRUE(server.requestsTo(kCurrentTokenPath).empty()) << "no sign-out without its screen";
    EXPECT_TRUE(session->isLoggedIn());
}

// ---- under deletion -------------------------------------------------------------

TEST_F(DeleteAccountTest, CancelDeletionAsksFirst)
{
    ASSERT_TRUE(open({ { "scene", "under_deleting" }, { "under_deleting_msg", "账号注销中" } }));
    EXPECT_EQ(scene()->findChild<UxDefaultButton*>("cancelDeleteBtn")->text(),
              tr("DeleteAccountUnderDeletingView", "Cancel Deletion"));
    EXPECT_EQ(scene()->findChild<UxDefaultButton*>("reloginBtn")->text(),
              tr("DeleteAccountUnderDeletingView", "Login to another account"));
    int relogins = 0;
    auto bus = ZorApplication::instance()->eventBus();
    // Besides counting events, the handler checks that the window is already hidden when the login
    // is asked for.
    auto c0 = QObject::connect(bus.get(), qOverload<ZorEventDataType::CancelAccountDeletionAndLogin>(&ZorEventBus::sigOnZorEvent),
                               [&relogins, this] {
                                   ++relogins;
                                   // The window is closing when the login is asked for.
                                   EXPECT_FALSE(window && window->isVisible());
                               });

    // Dismissed: nothing happens.
    click("cancelDeleteBtn");
    ConfirmDialog* dialog = openConfirmDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->findChild<QLabel*>("content")->text().contains(
        tr("DeleteAccountUnderDeletingView", "Are you sure you want to cancel the account cancellation?")));
    // Cancelling the confirmation keeps the window on scene 3 and sends no event.
    dialog->findChild<QPushButton*>("cancel")->click();
    ViewTest::flushDeletes();
    EXPECT_TRUE(window && window->isVisible());
    EXPECT_EQ(window->currentScene(), 3);
    EXPECT_EQ(relogins, 0);

    // Confirmed: the window closes and the login window is asked to log in again.
    click("cancelDeleteBtn");
    dialog = openConfirmDialog();
    ASSERT_TRUE(dialog);
    // Accepting deletes the window and sends exactly one login event.
    dialog->findChild<QPushButton*>("ok")->click();
    ViewTest::flushDeletes();
    EXPECT_FALSE(window);
    EXPECT_EQ(relogins, 1);
    QObject::disconnect(c0);
    settle();
    // Settling first ensures that a late request would be caught.
    EXPECT_TRUE(server.requests().empty()) << "the login window sends the login, not this one";
}
