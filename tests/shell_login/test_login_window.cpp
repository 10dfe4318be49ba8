// The login window against the local stand-in: input checks and their order,
// the validators, error texts, the SMS-code countdown, sign-in, the refusal
// of an account under deletion and the relogin that cancels the deletion,
// the stored boxes and phone, the agreement links and the close button.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "AppEnvironment.h"
#include "DeleteAccountWindow.h"
#include "LoadingWindow.h"
#include "LogCapture.h"
#include "LoginViewModel.h"
#include "LoginWindow.h"
#include "MainWindow.h"
#include "PhoneLineEdit.h"
#include "PlatformShell.h"
#include "RepositoryModel.h"
#include "ShellLoginSupport.h"
#include "SmsLineEdit.h"
#include "UserSessionModel.h"
#include "UxDefaultButton.h"
#include "ViewTypes.h"

using nlohmann::json;
using namespace ShellLogin;

namespace {

// Eleven digits, which the phone field takes as complete; the same number is expected again in
// kCodePath and in the sign-in body.
const char* const kPhone = "13800000000";
const char* const kTokensPath = "/api/v1/tokens";
// The route is scripted on the server with a braced segment, while kCodePath is the concrete path
// the window must ask for, so a test can check that country code 86 and the number reached the
// URL.
const char* const kCodeRoute = "/api/v1/phone-captchas/{ctcode_phone}";
// Built as std::string because a const char* literal cannot be joined to kPhone with + on its own.
const std::string kCodePath = std::string("/api/v1/phone-captchas/86-") + kPhone;

// Looks the text up in the catalogues installed by the global environment under the given context,
// so expectations follow the installed language; with no translation Qt returns the source text.
QString tr(const char* context, const char* text)
{
    return QCoreApplication::translate(context, text);
}
// The window's own messages are looked up under the LoginWindow context; the field texts use
// PhoneLineEdit and SmsLineEdit instead.
QString loginTr(const char* text)
{
    return tr("LoginWindow", text);
}
// Kept as source text; callers pass it through loginTr before comparing with a toast.
const char* const kAgreementToast
    = "Please read and agree to the Brimwald Cloud Mobile Platform License and Service Agreement and other agreements";

// A loading box on screen, wherever it belongs.
bool loadingBoxOnScreen()
{
    // Searches the top-level widgets instead of asking the login window, so a loading box is found
    // even when the window no longer hands it out.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<LoadingWindow*>(w) && w->isVisible())
            return true;
    }
    // False also when a loading box exists but is hidden.
    return false;
}

// Whether a loading box was on screen when the main window came up.
struct LoadingBoxWhenMainShows : QObject {
    // Latches on the first Show of a MainWindow, so a later Show cannot overwrite what was
    // recorded.
    bool seen = false;
    // What loadingBoxOnScreen reported at the moment of that first Show.
    bool onScreen = false;
    // Installed on qApp, it sees events for every object. It only watches: returning false lets
    // the Show reach the window as usual.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Show events of widgets that are not a MainWindow are ignored.
        if (event->type() == QEvent::Show && qobject_cast<MainWindow*>(watched) && !seen) {
            seen = true;
            onScreen = loadingBoxOnScreen();
        }
        return false;
    }
};

// Each test starts from a repository with auto-login off, agreement unticked and no stored phone,
// so a window's first state comes only from what the test sets.
class LoginWindowTest : public ShellLoginFixture {
protected:
    void SetUp() override
    {
        // The base set-up runs first; the repository is fetched after it.
        ShellLoginFixture::SetUp();
        repo = getModel<RepositoryModel>();
        // An ASSERT in SetUp stops the test before any body runs without a repository.
        ASSERT_TRUE(repo);
        repo->setAutoLogin(false);
        repo->setAgreeProtocol(false);
        repo->setLastPhone("");
    }

    // Opens the login window through the view manager, as start-up does.
    LoginWindow* open()
    {
        // Opened through Route as start-up does; the window is then looked up by type, not taken
        // from the call.
        manager()->Route(ViewType::Login, {}, 0, false);
        window = qobject_cast<LoginWindow*>(manager()->findView(ViewType::Login));
        // EXPECT rather than ASSERT because gtest's ASSERT macros need a void function; callers
        // wrap open() in ASSERT_TRUE to stop on null.
        EXPECT_TRUE(window);
        if (!window)
            return nullptr;
        // These members are looked up again on every open(), because a window from an earlier
        // open() may already be deleted.
        phone = window->findChild<PhoneLineEdit*>();
        sms = window->findChild<SmsLineEdit*>();
        // Only the auto-login box has this object name; the agreement box is taken below as the
        // last checkbox without one.
        autoLogin = window->findChild<QCheckBox*>("autologin");
        for (QCheckBox* box : window->findChildren<QCheckBox*>()) {
            if (box->objectName().isEmpty())
                agree = box;
        }
        // The helpers below dereference these pointers unchecked.
        EXPECT_TRUE(phone && sms && autoLogin && agree);
        return window;
    }

    // setText is not filtered by the validators, so a test can hand the window's checks input that
    // typing could never produce, such as a number starting with 0.
    void fill(const QString& phoneText, const QString& code, bool agreed)
    {
        phone->lineEdit()->setText(phoneText);
        sms->lineEdit()->setText(code);
        agree->setChecked(agreed);
    }

    // click() emits clicked at once, so the window's checks have run when it returns.
    void clickLogin() { window->findChild<UxDefaultButton*>("login")->click(); }

    // The stand-in answers the sign-in with a token it knows.
    void scriptLoginSuccess()
    {
        // The answer carries a token the server issued for kOffset, and kOffset as a decimal
        // string under encrypt.
        const std::string token = server.issueToken(kOffset);
        server.reply("POST", kTokensPath,
                     StandIn::Reply::json({ { "token", token }, { "encrypt", std::to_string(kOffset) } }));
    }

    std::shared_ptr<RepositoryModel> repo;
    // A QPointer, so it turns null once the window is deleted; tests read that as "closed".
    QPointer<LoginWindow> window;
    PhoneLineEdit* phone = nullptr;
    SmsLineEdit* sms = nullptr;
    QCheckBox* autoLogin = nullptr;
    QCheckBox* agree = nullptr;
};

}

// ---- construction -----------------------------------------------------------

TEST_F(LoginWindowTest, BuildsTheWindowItsRulesAsk)
{
    // Each test asserts on open() because every member below depends on it.
    ASSERT_TRUE(open());
    EXPECT_EQ(window->objectName(), "root");
    EXPECT_EQ(window->size(), QSize(400, 490));
    EXPECT_FALSE(window->isResizable());
    ASSERT_TRUE(window->titleWidget());
    EXPECT_EQ(window->titleWidget()->objectName(), "banner");
    EXPECT_EQ(window->titleWidget()->height(), 139);
    // qt_metacast returns non-null only if the meta-object system knows the window under that
    // name, so the window is checked to be usable as the view model's delegate.
    EXPECT_TRUE(window->qt_metacast("LoginViewModel::Delegate"));

    auto* close = window->findChild<UxDefaultButton*>("closebtn");
    ASSERT_TRUE(close);
    EXPECT_EQ(close->parentWidget(), window.data());
    EXPECT_EQ(close->size(), QSize(14, 14));
    // QRect::topRight gives x = left + width - 1. With width 400 this is (395, 4), so the 14-pixel
    // button spans x 382 to 395, leaving 4 pixels to the right edge and 4 to the top.
    EXPECT_EQ(close->geometry().topRight(), QPoint(window->width() - 1 - 4, 4));

    EXPECT_EQ(phone->size(), QSize(308, 72));
    EXPECT_EQ(sms->size(), QSize(308, 72));
    EXPECT_EQ(phone->lineEdit()->placeholderText(), tr("PhoneLineEdit", "Please type mobile number"));
    EXPECT_EQ(sms->lineEdit()->placeholderText(), tr("SmsLineEdit", "Please type sms code"));
    EXPECT_EQ(sms->smsButton()->objectName(), "smsbtn");
    EXPECT_EQ(sms->smsButton()->size(), QSize(100, 35));
    EXPECT_EQ(sms->smsButton()->text(), tr("SmsLineEdit", "Get Sms Code"));
    EXPECT_TRUE(sms->smsButton()->isEnabled());
    // 1000 ms: one countdown step per second.
    EXPECT_EQ(sms->countDownInterval(), SmsLineEdit::kDefaultCountDownInterval);
    EXPECT_EQ(SmsLineEdit::kDefaultCountDownInterval, 1000);
    EXPECT_EQ(autoLogin->text(), loginTr("Auto Login"));
    EXPECT_EQ(window->findChild<UxDefaultButton*>("login")->text(), loginTr("Login"));
    EXPECT_EQ(window->findChild<UxDefaultButton*>("login")->height(), 57);
    // The casts give the braced list a single element type, so it deduces as
    // std::initializer_list<QWidget*>.
    for (QWidget* input : { static_cast<QWidget*>(phone), static_cast<QWidget*>(sms) }) {
        auto* bg = input->findChild<QFrame*>("bg");
        ASSERT_TRUE(bg);
        EXPECT_EQ(bg->height(), 52);
        // Both inputs start with the error property unset.
        EXPECT_FALSE(bg->property("error").toBool());
        EXPECT_TRUE(input->findChild<QLabel*>("icon"));
        EXPECT_TRUE(input->findChild<QLabel*>("errmsg"));
    }
}

TEST_F(LoginWindowTest, StartsWithTheStoredBoxesAndPhone)
{
    struct Case {
        bool autoLogin;
        bool agree;
        std::string lastPhone;
    };
    // The third case stores four digits starting with 0, which the phone validator drops when
    // typed.
    for (const Case& c : { Case { true, true, "13912345678" }, Case { false, false, "" },
                           Case { true, false, "0123" } }) {
        repo->setAutoLogin(c.autoLogin);
        repo->setAgreeProtocol(c.agree);
        repo->setLastPhone(c.lastPhone);
        ASSERT_TRUE(open());
        EXPECT_EQ(autoLogin->isChecked(), c.autoLogin) << c.lastPhone;
        EXPECT_EQ(agree->isChecked(), c.agree) << c.lastPhone;
        // A stored phone is shown as stored, even one the validator would refuse.
        EXPECT_EQ(phone->text().toStdString(), c.lastPhone);
        // Closed and flushed before the next open(), so findView returns the new window and not
        // one still waiting for deferred deletion.
        manager()->closeAllViews();
        ViewTest::flushDeletes();
    }
}

TEST_F(LoginWindowTest, TheAgreementBoxIsStoredAsItChanges)
{
    ASSERT_TRUE(open());
    // setChecked signals the change at once, and the repository is read straight after with no
    // event loop.
    agree->setChecked(true);
    EXPECT_TRUE(repo->agreeProtocol());
    agree->setChecked(false);
    EXPECT_FALSE(repo->agreeProtocol());
    // The auto-login box is stored only by a successful sign-in.
    autoLogin->setChecked(true);
    EXPECT_FALSE(repo->autoLogin());
}

// ---- checks before any request -------------------------------------------------

TEST_F(LoginWindowTest, ValidatorsKeepBadCharactersOut)
{
    ASSERT_TRUE(open());
    struct Case {
        bool phoneField;
        const char* typed;
        const char* kept;
    };
    // Typed text is filtered key by key: the phone field drops a leading 0, letters, '+', blanks
    // and a twelfth digit; the code field keeps digits only, at most ten, and drops '-'.
    for (const Case& c : { Case { true, "0138", "138" }, Case { true, "13a8b", "138" },
                           Case { true, "138000000001", "13800000000" }, Case { true, "+86 138", "86138" },
                           Case { false, "12ab34", "1234" }, Case { false, "12345678901", "1234567890" },
                           Case { false, "-7", "7" } }) {
        QLineEdit* edit = c.phoneField ? phone->lineEdit() : sms->lineEdit();
        // keyClicks sends one key event per character, so a refused character is dropped and the
        // rest still arrive.
        edit->clear();
        QTest::keyClicks(edit, c.typed);
        EXPECT_EQ(edit->text(), c.kept) << c.typed;
    }
}

// A paste goes through the same pattern as typing: text it cannot match is
// refused whole, blanks included, and the field keeps what it had.
TEST_F(LoginWindowTest, PastedTextIsTakenOnlyWhenThePatternAllowsIt)
{
    ASSERT_TRUE(open());
    struct Case {
        bool phoneField;
        const char* before; // already in the field, cursor at its end
        const char* pasted; // UTF-8
        const char* kept;
        bool complete;
    };
    // Unlike typing, a paste is checked as one insert: "138" plus " 0013 8000" fails the pattern
    // as a whole, so the field keeps "138" and the phone is not complete.
    const Case cases[] = {
        { true, "", "13800138000", "13800138000", true },
        { true, "", "138 0013 8000", "", false },
        { true, "", "138-0013-8000", "", false },
        { true, "", "138001380001", "", false },       // a twelfth digit
        { true, "138", "00138000", "13800138000", true },
        { true, "138", " 0013 8000", "138", false },
        { false, "", "407754", "407754", true },
        { false, "", "407 754", "", false },
        { false, "", "407\u00a0754", "", false },      // no-break space
        { false, "40", "7754", "407754", true },
        { false, "12", "ab 34", "12", true },
        { false, "", "12345678901", "", false },        // an eleventh digit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " + [" + c.pasted + "]");
        QLineEdit* edit = c.phoneField ? phone->lineEdit() : sms->lineEdit();
        // setText with the starting text, then end(false) puts the cursor at the end without a
        // selection, so the paste appends rather than replaces.
        edit->setText(c.before);
        edit->end(false);
        QApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
        edit->paste();
        EXPECT_EQ(edit->text(), c.kept);
        // Phone completeness needs all eleven digits, while the code field counts any digits: "12"
        // after "ab 34" is refused is already complete, an empty field is not.
        EXPECT_EQ(c.phoneField ? phone->isValid() : sms->isValid(), c.complete);
    }

    // Typed, each blank is refused on its own and the digits stay.
    sms->lineEdit()->clear();
    // Typed, "407 754" loses the blank alone and keeps "407754", the same text that was refused
    // whole when pasted.
    QTest::keyClicks(sms->lineEdit(), "407 754");
    EXPECT_EQ(sms->text(), "407754");
}

TEST_F(LoginWindowTest, ChecksRunInOrderAndTheFirstFailureStops)
{
    ASSERT_TRUE(open());
    const QString phoneError = loginTr("Please input correct mobile number");
    const QString codeError = loginTr("Please input sms code");
    const QString agreementToast = loginTr(kAgreementToast);
    enum Action { GetCode, Login };
    struct Case {
        const char* name;
        Action action;
        const char* phone;
        const char* code;
        bool agreed;
        QString phoneErr;
        QString codeErr;
        bool toast;
    };
    // The cases fix the order: the phone is checked first, then the agreement, then (for sign-in)
    // the code. So an empty phone with no agreement shows only the phone error, and a good phone
    // with no agreement shows only the toast, even with an empty code.
    const Case cases[] = {
        { "code: short phone", GetCode, "1380000000", "", true, phoneError, "", false },
        { "code: empty phone, no agreement", GetCode, "", "", false, phoneError, "", false },
        { "code: no agreement", GetCode, kPhone, "", false, "", "", true },
        { "login: short phone", Login, "1380000000", "123456", true, phoneError, "", false },
        { "login: phone before agreement", Login, "", "", false, phoneError, "", false },
        { "login: agreement before code", Login, kPhone, "", false, "", "", true },
        { "login: empty code", Login, kPhone, "", true, "", codeError, false },
        { "login: stored phone starting 0", Login, "0138000000", "123456", true, phoneError, "", false },
    };
    for (const Case& c : cases) {
        // Errors, toasts and dialogs are reset per case so leftovers from the previous case cannot
        // satisfy the expectations.
        phone->setError({});
        sms->setError({});
        closeToastsAndDialogs();
        fill(c.phone, c.code, c.agreed);
        if (c.action == GetCode)
            sms->smsButton()->click();
        else
            clickLogin();
        EXPECT_EQ(phone->errorText(), c.phoneErr) << c.name;
        EXPECT_EQ(phone->hasError(), !c.phoneErr.isEmpty()) << c.name;
        EXPECT_EQ(sms->errorText(), c.codeErr) << c.name;
        EXPECT_EQ(sms->hasError(), !c.codeErr.isEmpty()) << c.name;
        EXPECT_EQ(toastTexts().contains(agreementToast), c.toast) << c.name;
        // Nothing started: the code button is not held, no loading box.
        EXPECT_TRUE(sms->smsButton()->isEnabled()) << c.name;
        // A null loading window is how the tests see that no sign-in was started.
        EXPECT_FALSE(window->loadingWindow()) << c.name;
    }
    // Lets queued work run, so a request sent late would still be counted; none of the eight cases
    // may reach the server.
    settle();
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(LoginWindowTest, EditingAnInputClearsOnlyItsOwnError)
{
    ASSERT_TRUE(open());
    phone->setError(loginTr("Please input correct mobile number"));
    sms->setError(loginTr("Please input sms code"));
    ASSERT_TRUE(phone->hasError() && sms->hasError());

    // One typed key in the code field clears that field's error alone.
    QTest::keyClicks(sms->lineEdit(), "5");
    EXPECT_FALSE(sms->hasError());
    EXPECT_TRUE(sms->errorText().isEmpty());
    EXPECT_TRUE(phone->hasError()) << "the code field's edit left the phone error";
    EXPECT_EQ(phone->errorText(), loginTr("Please input correct mobile number"));

    QTest::keyClicks(phone->lineEdit(), "1");
    EXPECT_FALSE(phone->hasError());
    EXPECT_TRUE(phone->errorText().isEmpty());

    // A check that passes does not clear an error by itself.
    phone->lineEdit()->setText(kPhone);
    agree->setChecked(false);
    phone->setError("kept");
    sms->smsButton()->click();
    EXPECT_EQ(phone->errorText(), "kept");
    EXPECT_TRUE(phone->hasError());
}

// ---- SMS code ---------------------------------------------------------------

TEST_F(LoginWindowTest, CodeRequestCountsTheCooldownDown)
{
    ASSERT_TRUE(open());
    const QString getCode = tr("SmsLineEdit", "Get Sms Code");
    // Formats the seconds into the translated "retry in %1s" text.
    auto retry = [](int s) { return tr("SmsLineEdit", "retry in %1s").arg(s); };
    struct Case {
        int cooldown;
        int counted;
    };
    // A positive cooldown is counted as given; zero or a negative value falls back to 60 seconds.
    for (const Case& c : { Case { 5, 5 }, Case { 0, 60 }, Case { -4, 60 } }) {
        server.clearRequests();
        // An empty captcha with the given cooldown.
        server.reply("POST", kCodeRoute, StandIn::Reply::json({ { "captcha", "" }, { "cooldown", c.cooldown } }));
        // Stepped by hand below: the timer must not fire on its own.
        sms->setCountDownInterval(3600 * 1000);
        fill(kPhone, "", true);
        sms->smsButton()->click();
        // Disabled by the click itself, before any answer arrives.
        EXPECT_FALSE(sms->smsButton()->isEnabled()) << "held while the request runs";
        ASSERT_TRUE(TestEnv::waitFor([&] { return sms->isCountingDown(); }, 15000)) << c.cooldown;
        // Country code and number travel in the path.
        ASSERT_EQ(server.requestsTo(kCodePath).size(), 1u) << c.cooldown;

        EXPECT_FALSE(sms->smsButton()->isEnabled());
        // Traced for cooldown 5: the answer shows "retry in 5s"; four onTimeout calls show 4, 3, 2
        // and 1; the fifth reaches zero, stops the countdown, enables the button and restores its
        // text.
        EXPECT_EQ(sms->secondsLeft(), c.counted);
        EXPECT_EQ(sms->smsButton()->text(), retry(c.counted)) << c.cooldown;
        for (int left = c.counted - 1; left >= 1; --left) {
            sms->onTimeout();
            EXPECT_EQ(sms->smsButton()->text(), retry(left));
            EXPECT_FALSE(sms->smsButton()->isEnabled());
        }
        sms->onTimeout();
        EXPECT_TRUE(sms->smsButton()->isEnabled()) << c.cooldown;
        EXPECT_FALSE(sms->isCountingDown());
        EXPECT_EQ(sms->smsButton()->text(), getCode);
        EXPECT_TRUE(sms->text().isEmpty()) << "an empty captcha leaves the field alone";
    }
}

TEST_F(LoginWindowTest, CountdownRunsOnItsTimer)
{
    ASSERT_TRUE(open());
    server.reply("POST", kCodeRoute, StandIn::Reply::json({ { "captcha", "" }, { "cooldown", 3 } }));
    // With 20 ms steps, a 3-second cooldown ends after about 60 ms, well inside the 5-second wait,
    // so the timer is shown to drive the countdown.
    sms->setCountDownInterval(20);
    fill(kPhone, "", true);
    sms->smsButton()->click();
    ASSERT_TRUE(TestEnv::waitFor([&] { return sms->isCountingDown(); }, 15000));
    ASSERT_TRUE(TestEnv::waitFor([&] { return sms->smsButton()->isEnabled(); }, 5000));
    EXPECT_EQ(sms->secondsLeft(), 0);
    EXPECT_EQ(sms->smsButton()->text(), tr("SmsLineEdit", "Get Sms Code"));
    EXPECT_FALSE(sms->isCountingDown());
}

TEST_F(LoginWindowTest, ACaptchaInTheAnswerFillsTheCodeField)
{
    ASSERT_TRUE(open());
    server.reply("POST", kCodeRoute, StandIn::Reply::json({ { "captcha", "246810" }, { "cooldown", 30 } }));
    // The "77" already in the field is replaced by the captcha from the answer.
    fill(kPhone, "77", true);
    sms->smsButton()->click();
    ASSERT_TRUE(TestEnv::waitFor([&] { return sms->isCountingDown(); }, 15000));
    EXPECT_EQ(sms->text(), "246810");
    EXPECT_EQ(sms->secondsLeft(), 30);
}

TEST_F(LoginWindowTest, AFailedCodeRequestEnablesTheButtonAtOnce)
{
    ASSERT_TRUE(open());
    // The last argument is the text the window shows as a toast, as the wait below looks for it.
    StandIn::Reply refused = StandIn::Reply::error(429, 1010, "too many requests", "请求过于频繁");
    // The delay keeps the request running long enough to see the button held with its text
    // unchanged.
    refused.delayMs = 200;
    server.reply("POST", kCodeRoute, refused);
    fill(kPhone, "", true);
    sms->smsButton()->click();
    EXPECT_FALSE(sms->smsButton()->isEnabled());
    EXPECT_EQ(sms->smsButton()->text(), tr("SmsLineEdit", "Get Sms Code")) << "text unchanged while it runs";
    ASSERT_TRUE(TestEnv::waitFor([&] { return toastTexts().contains("请求过于频繁"); }, 15000));
    // Enabled as soon as the refusal arrives, with no countdown started.
    EXPECT_TRUE(sms->smsButton()->isEnabled());
    EXPECT_FALSE(sms->isCountingDown());
    EXPECT_EQ(sms->smsButton()->text(), tr("SmsLineEdit", "Get Sms Code"));
}

TEST_F(LoginWindowTest, AnAnswerAfterTheWindowIsGoneDoesNothing)
{
    ASSERT_TRUE(open());
    StandIn::Reply slow = StandIn::Reply::json({ { "captcha", "1" }, { "cooldown", 5 } });
    // Both answers are delayed 300 ms, so they arrive after the window is closed and deleted;
    // settle(600) covers both delays.
    slow.delayMs = 300;
    server.reply("POST", kCodeRoute, slow);
    StandIn::Reply slowRefusal = StandIn::Reply::error(400, 1001, "bad code", "验证码错误");
    slowRefusal.delayMs = 300;
    server.reply("POST", kTokensPath, slowRefusal);
    fill(kPhone, "123456", true);
    sms->smsButton()->click();
    clickLogin();
    manager()->closeAllViews();
    ViewTest::flushDeletes();
    // A null pointer here proves the window was deleted before either answer came back.
    ASSERT_FALSE(window);
    // Both requests must have reached the server, or the test would prove nothing about late
    // answers.
    ASSERT_TRUE(TestEnv::waitFor([&] { return server.requests().size() >= 2; }, 15000));
    settle(600);
    EXPECT_TRUE(toastTexts().isEmpty());
    EXPECT_FALSE(manager()->findView(ViewType::DeleteAccount));
}

// ---- sign-in ------------------------------------------------------------------

TEST_F(LoginWindowTest, SignInClosesTheWindowAndOpensTheMainWindow)
{
    // Both values of the auto-login box, since the stored phone depends on it.
    for (bool keep : { true, false }) {
        ASSERT_TRUE(open());
        scriptLoginSuccess();
        server.clearRequests();
        fill(kPhone, "482913", true);
        autoLogin->setChecked(keep);

        // The filter lives on the stack, so it is removed from qApp before the loop iteration ends
        // and destroys it.
        LoadingBoxWhenMainShows watch;
        qApp->installEventFilter(&watch);
        // The first function starts the sign-in; the second is the condition the run watches for,
        // here a main window existing.
        const int rc = runApplication([&] { clickLogin(); },
                                      [&] { return manager()->findView(ViewType::Main) != nullptr; });
        qApp->removeEventFilter(&watch);
        EXPECT_EQ(rc, 42) << "the program quit or no main window opened";
        EXPECT_TRUE(watch.seen);
        EXPECT_FALSE(watch.onScreen) << "the loading box left with the login window";
        // Deferred deletions run here, so the QPointer shows whether the login window really went.
        ViewTest::flushDeletes();
        EXPECT_FALSE(window) << "the login window closed";
        EXPECT_FALSE(manager()->findView(ViewType::Login));
        EXPECT_TRUE(manager()->findView(ViewType::Main)->isVisible());

        const auto sent = server.requestsTo(kTokensPath);
        ASSERT_EQ(sent.size(), 1u);
        // The first sign-in sends phone-captcha as its method, country code and number separately,
        // the code as captcha, and no remove_canceling key.
        const json body = sent[0].json();
        EXPECT_EQ(body.value("auth_method", ""), "phone-captcha");
        EXPECT_EQ(body.value("ctcode", ""), "86");
        EXPECT_EQ(body.value("phone", ""), kPhone);
        EXPECT_EQ(body.value("captcha", ""), "482913");
        EXPECT_FALSE(body.contains("remove_canceling"));
        EXPECT_EQ(repo->autoLogin(), keep);
        // The phone is stored only when the auto-login box was ticked at sign-in.
        EXPECT_EQ(repo->lastPhone(), keep ? kPhone : "");
        manager()->closeAllViews();
        ViewTest::flushDeletes();
    }
}

TEST_F(LoginWindowTest, TheLoadingBoxLeavesWithItsWindow)
{
    ASSERT_TRUE(open());
    // The loading box is made here and handed out by loadingWindow() while it exists.
    window->showLoading(true);
    QPointer<LoadingWindow> box = window->loadingWindow();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());

    // Hidden and shown again with the window (as the tray does), still
    // covering it while the work runs.
    window->hide();
    // Hidden together with the window.
    EXPECT_FALSE(loadingBoxOnScreen());
    window->show();
    EXPECT_TRUE(box->isVisible());

    // Closed by a sign-in: gone from the screen at once, before the window
    // itself is deleted.
    window->closeWindow();
    // Still alive, only off screen, until deferred deletions run.
    ASSERT_TRUE(box);
    EXPECT_FALSE(loadingBoxOnScreen());
    ViewTest::flushDeletes();
    EXPECT_TRUE(window.isNull());
    // The box goes with the window it covered.
    EXPECT_TRUE(box.isNull());
}

TEST_F(LoginWindowTest, ARefusedSignInShowsItsMessageAndKeepsTheWindow)
{
    ASSERT_TRUE(open());
    server.reply("POST", kTokensPath, StandIn::Reply::error(400, 1001, "wrong code", "验证码错误"));
    fill(kPhone, "111111", true);
    clickLogin();
    // Shown synchronously by the click, before the refusal arrives.
    ASSERT_TRUE(window->loadingWindow()) << "the loading box covers the window while it runs";
    EXPECT_EQ(window->loadingWindow()->text(), loginTr("Loading"));
    ASSERT_TRUE(TestEnv::waitFor([&] { return toastTexts().contains("验证码错误"); }, 15000));
    // Removed once the refusal arrives; both inputs keep their text so the user can try again.
    EXPECT_FALSE(window->loadingWindow());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(phone->text(), kPhone);
    EXPECT_EQ(sms->text(), "111111");
    EXPECT_FALSE(manager()->findView(ViewType::Main));
    EXPECT_FALSE(manager()->findView(ViewType::DeleteAccount));
}

// ---- account under deletion -------------------------------------------------------

TEST_F(LoginWindowTest, AnAccountUnderDeletionOpensTheDeletionWindow)
{
    ASSERT_TRUE(open());
    // This refusal leads the window to the deletion window, as the checks below show; its message
    // text is passed on unchanged.
    server.reply("POST", kTokensPath, StandIn::Reply::error(403, 2104, "account canceling", "账号注销中，30天后删除"));
    fill(kPhone, "123456", true);
    clickLogin();
    ASSERT_TRUE(TestEnv::waitFor([] { return manager()->findView(ViewType::DeleteAccount) != nullptr; }, 15000));
    auto* deletion = qobject_cast<DeleteAccountWindow*>(manager()->findView(ViewType::DeleteAccount));
    ASSERT_TRUE(deletion);
    // The deletion window receives the scene name and the server's message as its start
    // parameters.
    EXPECT_EQ(deletion->initParams().at("scene"), "under_deleting");
    EXPECT_EQ(deletion->initParams().at("under_deleting_msg"), "账号注销中，30天后删除");
    EXPECT_EQ(deletion->currentScene(), DeleteAccountWindow::UnderDeleting);
    EXPECT_EQ(deletion->findChild<QLabel*>("title")->text(), tr("DeleteAccountWindow", "Hint"));
    auto* stack = deletion->findChild<QStackedWidget*>();
    EXPECT_EQ(stack->currentWidget()->findChild<QLabel*>("content")->text(), "账号注销中，30天后删除");
    // Top-level and non-modal, so the login window stays usable beside it.
    EXPECT_EQ(deletion->parentWidget(), nullptr);
    EXPECT_EQ(deletion->windowModality(), Qt::NonModal);
    // The login window stays as it was, without a toast.
    EXPECT_TRUE(window && window->isVisible());
    EXPECT_FALSE(window->loadingWindow());
    EXPECT_EQ(sms->text(), "123456");
    // No toast: the refusal opens the deletion window instead.
    EXPECT_TRUE(toastTexts().isEmpty());
}

TEST_F(LoginWindowTest, CancellingTheDeletionLogsInAgainWithTheFlag)
{
    struct Case {
        const char* name;
        bool clearCode;
    };
    for (const Case& c : { Case { "same inputs", false }, Case { "code cleared meanwhile", true } }) {
        ASSERT_TRUE(open());
        // A fresh token for each case, since the handler below captures it by value.
        const std::string token = server.issueToken(kOffset);
        // Refused while the account is being deleted, accepted once the
        // request asks to cancel the deletion.
        server.on("POST", kTokensPath, [token](const StandIn::Request& r) {
            if (r.json().value("remove_canceling", false))
                return StandIn::Reply::json({ { "token", token }, { "encrypt", std::to_string(kOffset) } });
            return StandIn::Reply::error(403, 2104, "account canceling", "账号注销中");
        });
        // Clearing after scripting leaves only this case's requests to count.
        server.clearRequests();
        fill(kPhone, "654321", true);
        clickLogin();
        ASSERT_TRUE(TestEnv::waitFor([] { return manager()->findView(ViewType::DeleteAccount) != nullptr; }, 15000))
            << c.name;
        QPointer<QWidget> deletion = manager()->findView(ViewType::DeleteAccount);
        // The relogin reads the inputs as they are now and runs the same checks, so an emptied
        // code stops it with the code error and nothing is sent.
        if (c.clearCode)
            sms->lineEdit()->clear();

        // Cancelling the deletion asks for confirmation first; pressing ok in that dialog starts
        // the relogin.
        deletion->findChild<UxDefaultButton*>("cancelDeleteBtn")->click();
        ConfirmDialog* dialog = openConfirmDialog();
        ASSERT_TRUE(dialog) << c.name;
        dialog->findChild<QPushButton*>("ok")->click();
        // Runs deferred deletions so the QPointer can show the deletion window closed.
        ViewTest::flushDeletes();
        EXPECT_FALSE(deletion) << c.name << ": the deletion window closed";

        if (c.clearCode) {
            EXPECT_EQ(sms->errorText(), loginTr("Please input sms code"));
            settle();
            EXPECT_EQ(server.requestsTo(kTokensPath).size(), 1u) << "nothing sent again";
            EXPECT_TRUE(window && window->isVisible());
        } else {
            ASSERT_TRUE(TestEnv::waitFor([] { return manager()->findView(ViewType::Main) != nullptr; }, 15000));
            const auto sent = server.requestsTo(kTokensPath);
            // Two requests: the refused one without the flag and the relogin with it, the same
            // phone, code and country code.
            ASSERT_EQ(sent.size(), 2u);
            EXPECT_FALSE(sent[0].json().contains("remove_canceling"));
            const json again = sent[1].json();
            EXPECT_EQ(again.value("remove_canceling", false), true);
            EXPECT_EQ(again.value("phone", ""), kPhone);
            EXPECT_EQ(again.value("captcha", ""), "654321");
            EXPECT_EQ(again.value("ctcode", ""), "86");
            ViewTest::flushDeletes();
            EXPECT_FALSE(window);
        }
        // Views, toasts and dialogs are cleared so the next case starts from nothing.
        manager()->closeAllViews();
        closeToastsAndDialogs();
    }
}

// ---- links and closing ----------------------------------------------------------

TEST_F(LoginWindowTest, AgreementLinksOpenTheEnvironmentsPages)
{
    ASSERT_TRUE(open());
    QStringList opened;
    // Replaces the desktop's URL opener, so no browser starts and the links can be counted;
    // returning true reports success.
    Platform::setUrlOpener([&opened](const QUrl& url) {
        opened << url.toString();
        return true;
    });
    QLabel* links = nullptr;
    // The last rich-text label found is taken as the agreement sentence.
    for (QLabel* l : window->findChildren<QLabel*>()) {
        if (l->textFormat() == Qt::RichText)
            links = l;
    }
    ASSERT_TRUE(links);
    EXPECT_TRUE(links->wordWrap());
    for (const char* name : { "EULA", "Privacy Policy", "List of third-party services",
                              "Minor Personal Information Protection and Guide for Guardians" })
        EXPECT_TRUE(links->text().contains(loginTr(name))) << name;
    // The whole sentence, with the four names in their places.
    const QString sentence
        = loginTr("I agree with <a href=\"eula\"><font color=#6D52F7>%1</font></a>, "
                  "<a href=\"privacy\"><font color=#6D52F7>%2</font></a>, "
                  "<a href=\"thirdpartysrv\"><font color=#6D52F7>%3</font></a> and "
                  "<a href=\"minor\"><font color=#6D52F7>%4</font></a>")
              .arg(loginTr("EULA"), loginTr("Privacy Policy"), loginTr("List of third-party services"),
                   loginTr("Minor Personal Information Protection and Guide for Guardians"));
    EXPECT_EQ(links->text(), sentence);

    LogCapture log;
    // Five links including an unknown one, which must open nothing, hence four URLs below.
    for (const char* link : { "eula", "privacy", "thirdpartysrv", "minor", "elsewhere" })
        Q_EMIT links->linkActivated(link);
    // The opener is restored before the assertions, so a failed assertion cannot leave it
    // referring to the local list after the test ends.
    Platform::setUrlOpener({});

    AppEnvironment* env = AppEnvironment::instance();
    // The order of the four links: eula, privacy, thirdpartysrv, minor.
    const QStringList expected { QString::fromStdString(env->agreementUrl()),
                                 QString::fromStdString(env->privacyPolicyUrl()),
                                 QString::fromStdString(env->sdkServerUrl()),
                                 QString::fromStdString(env->policyAttachmentUrl()) };
    ASSERT_EQ(opened.size(), 4) << opened.join(", ").toStdString();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(QUrl(opened[i]), QUrl(expected[i])) << i;
    // The window writes a trace line per activated link, the unknown one included.
    for (const char* link : { "eula", "minor", "elsewhere" })
        EXPECT_TRUE(hasLine(log, "trace", std::string("link ") + link)) << link;
}

TEST_F(LoginWindowTest, ClosingByHandQuitsTheApplication)
{
    ASSERT_TRUE(open());
    // The condition never holds, so the run ends only if the close quits the application, or after
    // 2000 ms.
    const int rc = runApplication([&] { window->findChild<UxDefaultButton*>("closebtn")->click(); },
                                  [] { return false; }, 2000);
    EXPECT_EQ(rc, 0) << "the event loop ended with exit code 0";
    ViewTest::flushDeletes();
    EXPECT_FALSE(window) << "the window closed too";

    // Any other close (Alt+F4, the window menu) quits the same way.
    ASSERT_TRUE(open());
    // A plain close() takes the same path as the close button.
    EXPECT_EQ(runApplication([&] { window->close(); }, [] { return false; }, 2000), 0);
}

// ---- keyboard, hints and what a person sees ------------------------------------

TEST_F(LoginWindowTest, ReturnInTheFieldsSendsNothing)
{
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {
        { "Return", Qt::Key_Return, Qt::NoModifier },
        { "keypad Enter", Qt::Key_Enter, Qt::KeypadModifier },
    };
    ASSERT_TRUE(open());
    // The window is made active so setFocus and the key events reach the fields.
    QApplication::setActiveWindow(window);
    // A sign-in is scripted to succeed, so a request sent by Return would be accepted and seen.
    scriptLoginSuccess();
    server.clearRequests();
    fill(kPhone, "482913", true);
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        for (QLineEdit* field : { phone->lineEdit(), sms->lineEdit() }) {
            field->setFocus();
            // Keypad Enter carries KeypadModifier, as it does from a real keypad.
            QTest::keyClick(field, k.key, k.modifiers);
            EXPECT_EQ(QApplication::focusWidget(), field) << "focus stays";
        }
    }
    // Lets anything queued by the keys run before counting requests.
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.requestsTo(kTokensPath).empty()) << "only the button signs in";
    EXPECT_FALSE(manager()->findView(ViewType::Main));
}

TEST_F(LoginWindowTest, SpacePressesTheFocusedButtonAndReturnDoesNot)
{
    // With an empty number the login button's press shows the number error,
    // the code button's likewise: the press is seen without a request.
    const struct {
        const char* name;
        const char* button;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool pressed;
    } cases[] = {
        { "login, Space", "login", Qt::Key_Space, Qt::NoModifier, true },
        { "code, Space", "smsbtn", Qt::Key_Space, Qt::NoModifier, true },
        { "login, Return", "login", Qt::Key_Return, Qt::NoModifier, false },
        { "login, keypad Enter", "login", Qt::Key_Enter, Qt::KeypadModifier, false },
        { "code, Return", "smsbtn", Qt::Key_Return, Qt::NoModifier, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(open());
        QApplication::setActiveWindow(window);
        // An empty phone makes any real press show the phone error without sending a request.
        fill("", "", true);
        auto* button = window->findChild<QPushButton*>(c.button);
        ASSERT_TRUE(button);
        button->setFocus();
        ASSERT_TRUE(button->hasFocus());
        // Counts clicked signals, so the refused keys are shown to press nothing.
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        QTest::keyClick(button, c.key, c.modifiers);
        auto* error = phone->findChild<QLabel*>("errmsg");
        ASSERT_TRUE(error);
        if (c.pressed) {
            // Waited for rather than read at once, in case the press is handled after the key
            // event.
            EXPECT_TRUE(TestEnv::waitFor(
                [&] { return error->text() == loginTr("Please input correct mobile number"); }, 3000));
        } else {
            QCoreApplication::processEvents();
            EXPECT_EQ(clicked.count(), 0);
            EXPECT_TRUE(error->text().isEmpty());
        }
        manager()->closeAllViews();
        ViewTest::flushDeletes();
    }
}

TEST_F(LoginWindowTest, FocusIsVisibleOnEveryControl)
{
    ASSERT_TRUE(open());
    QApplication::setActiveWindow(window);
    // The empty name stands for the agreement box, which has no object name.
    const char* const names[] = { "login", "smsbtn", "autologin", "" };
    for (const char* name : names) {
        SCOPED_TRACE(*name ? name : "agreement box");
        QWidget* control = *name ? window->findChild<QWidget*>(name) : static_cast<QWidget*>(agree);
        ASSERT_TRUE(control);
        // Focus starts on the phone field, so the first grab shows the control without focus.
        phone->lineEdit()->setFocus();
        const QImage plain = control->grab().toImage();
        // Tab focus, as when the control is reached from the keyboard.
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasFocus());
        const QImage focused = control->grab().toImage();
        // The two grabs of the control must differ.
        EXPECT_NE(plain, focused) << "focus changes nothing on screen";
    }
}

TEST_F(LoginWindowTest, AnUntickedAgreementBoxIsToldByTheToastAlone)
{
    ASSERT_TRUE(open());
    fill(kPhone, "123456", false);
    clickLogin();
    EXPECT_TRUE(ViewTest::toastTexts().contains(loginTr(kAgreementToast)));
    // The only hint is the toast; the window has no label named agreehint.
    EXPECT_FALSE(window->findChild<QLabel*>("agreehint")) << "no label of its own";
    EXPECT_TRUE(server.requestsTo(kTokensPath).empty());
}

TEST_F(LoginWindowTest, AfterSignOutOnlyTheStoredNumberIsShown)
{
    ASSERT_TRUE(open());
    scriptLoginSuccess();
    fill(kPhone, "482913", true);
    // Unticked, so the successful sign-in stores no phone.
    autoLogin->setChecked(false);
    ASSERT_EQ(runApplication([&] { clickLogin(); }, [&] { return manager()->findView(ViewType::Main) != nullptr; }),
              42);
    EXPECT_EQ(repo->lastPhone(), "") << "nothing stored without automatic login";

    // Signing out replaces the main window with a new login window.
    getModel<UserSessionModel>()->logout();
    ASSERT_TRUE(TestEnv::waitFor(
        [&] {
            // Deferred deletions run on each poll, so findView sees the main window gone.
            ViewTest::flushDeletes();
            return manager()->findView(ViewType::Login) != nullptr && !manager()->findView(ViewType::Main);
        },
        15000));
    auto* again = qobject_cast<LoginWindow*>(manager()->findView(ViewType::Login));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->findChild<PhoneLineEdit*>()->lineEdit()->text(), "") << "nothing was stored";
    EXPECT_EQ(repo->lastPhone(), "");
}

TEST_F(LoginWindowTest, ALinkTheDesktopRefusesIsOfferedToCopy)
{
    ASSERT_TRUE(open());
    // The opener reports failure, which makes the window offer the link for copying.
    Platform::setUrlOpener([](const QUrl&) { return false; });
    QLabel* links = nullptr;
    for (QLabel* l : window->findChildren<QLabel*>()) {
        if (l->textFormat() == Qt::RichText)
            links = l;
    }
    ASSERT_TRUE(links);
    Q_EMIT links->linkActivated("eula");
    Platform::setUrlOpener({});
    const QString url = QString::fromStdString(AppEnvironment::instance()->agreementUrl());
    ConfirmDialog* dialog = ViewTest::visibleConfirmDialog();
    ASSERT_TRUE(dialog) << "the user is told";
    // The dialog text holds the URL in QUrl's normalised form.
    EXPECT_TRUE(dialog->findChild<QLabel*>("content")->text().contains(QUrl(url).toString()));
    auto* copy = dialog->findChild<QPushButton*>("ok");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->text(), QCoreApplication::translate("QObject", "Copy link"));
    // The clipboard is emptied, so its content afterwards proves the copy button wrote it.
    QApplication::clipboard()->clear();
    copy->click();
    EXPECT_EQ(QUrl(QApplication::clipboard()->text()), QUrl(url));
    EXPECT_TRUE(ViewTest::toastTexts().contains(QCoreApplication::translate("QObject", "Copied to the clipboard")));
    // The dialog and toast are removed so later tests start from none.
    ViewTest::clearDialogsAndToasts();
}
