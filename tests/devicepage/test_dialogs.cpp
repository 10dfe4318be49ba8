// The alias dialog and the two group name dialogs, opened through the view
// manager against the stand-in's device world: what they show, what they
// refuse, what reaches the server and what the user sees when it refuses.
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../devices/DeviceFixture.h"
#include "../view/SuccessToasts.h"
#include "../view/ViewTestSupport.h"
#include "CommonRequest.h"
#include "DeviceGroupModel.h"
#include "LoadingWindow.h"
#include "ModifyDeviceAliasWindow.h"
#include "ModifyDeviceGroupViewModel.h"
#include "ModifyDeviceGroupWindow.h"
#include "NewDeviceGroupViewModel.h"
#include "NewDeviceGroupWindow.h"
#include "TestEnv.h"
#include "ToastWindow.h"
#include "ViewTypes.h"
#include "ZorViewManagerImpl.h"

using nlohmann::json;

namespace {

// Single-device alias path, sent with PATCH and a body of device_id and remark.
const std::string kRemark = "/api/v2/doruvidivaz/device_remark";
// Batch alias path, sent with PATCH and a body of device_ids, remark_prefix and
// remark_start_index; a single rename must never reach it.
const std::string kRemarks = "/api/v2/doruvidivaz/device_remarks";
const std::string kGroups = "/api/v2/doruvidivaz/device-groups";
// Route pattern with a {group_id} placeholder, given to server.on, reply and handler. Counts of
// requests for one group go by the concrete path, such as .../device-groups/g1.
const std::string kGroup = "/api/v2/doruvidivaz/device-groups/{group_id}";

// Looks the text up in the given translation context, so expectations match the dialog's
// translated strings in whatever language the application runs.
QString tr(const char* context, const char* text)
{
    return QCoreApplication::translate(context, text);
}

// A picture of the widget in the test's own folder, for a look by eye (kept
// with TALDRIX_TEST_KEEP).
void saveShot(QWidget* w, const QString& name)
{
    // Kept under TestEnv::root(); mkpath creates missing parent folders and succeeds when the
    // folder already exists.
    const QString folder = TestEnv::root() + "/screenshots";
    QDir().mkpath(folder);
    // grab() renders the widget as it is now into a pixmap; the file is overwritten on each run.
    w->grab().save(folder + "/" + name + ".png");
}

ZorViewManagerImpl* viewManager()
{
    // The tests call Route, findView and closeAllViews through this concrete type; dynamic_cast
    // yields null if the application's manager is of another type.
    return dynamic_cast<ZorViewManagerImpl*>(ZorApplication::instance()->viewManager().get());
}

// Each test starts from the same three own devices and ends with no dialog or toast left, so
// toastTexts and findView never see a window from an earlier test.
class NameDialogTest : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        // Toasts stay up for a minute, so checks on ViewTest::toastTexts() do not race with a
        // toast closing by itself.
        ToastWindow::setCloseInterval(60000);
        // List order (sort method 7: expiry first, ascending) is c, a, b.
        world.setOwn({ { "a", "Alpha", 20 * 86400 },
                       { "b", "A name longer than twenty chars", 30 * 86400 },
                       { "c", "Gamma", 10 * 86400 } });
        // The device world must be reloaded into the client after setOwn: the alias dialog takes
        // names and list order from the loaded list. The spans 10, 20 and 30 days give the c, a, b
        // order.
        ASSERT_TRUE(reload().result.success);
    }

    void TearDown() override
    {
        // Views first, then any toast still up; both only close here, so flushDeletes must run the
        // deferred deletions before DeviceFixture tears down what the windows may still use.
        viewManager()->closeAllViews();
        for (QWidget* w : QApplication::allWidgets()) {
            if (qobject_cast<ToastWindow*>(w))
                w->close();
        }
        ViewTest::flushDeletes();
        DeviceFixture::TearDown();
    }

    template <class W>
    W* open(int type, OpenParams params = {})
    {
        // Route is expected to create the view at once: findView is called right after without
        // waiting. qobject_cast yields null when no view of that type exists or it is not a W,
        // which callers check with ASSERT_TRUE.
        viewManager()->Route(type, std::move(params), 0, false);
        return qobject_cast<W*>(viewManager()->findView(type));
    }

    // Widgets are found by object name. The counter label reads "typed/limit": "5/20" for "Alpha"
    // in the alias edit.
    static QLineEdit* edit(QWidget* w) { return w->findChild<QLineEdit*>("lineedit"); }
    static QString counter(QWidget* w) { return w->findChild<QLabel*>("wordcntlbl")->text(); }
    static QString title(QWidget* w) { return w->findChild<QLabel*>("title")->text(); }
    static void clickOk(QWidget* w) { QTest::mouseClick(w->findChild<QPushButton*>("btn"), Qt::LeftButton); }
    // Clearing then typing key by key puts the text through the edit's length limit and the
    // counter's update, as a user's typing would. For example, 25 x's leave 20.
    static void setText(QWidget* w, const QString& text)
    {
        edit(w)->clear();
        QTest::keyClicks(edit(w), text);
    }

    // Waits until the stand-in has n requests to the path.
    std::vector<StandIn::Request> waitRequests(const std::string& path, size_t n)
    {
        // EXPECT, not ASSERT, so a timeout still returns what arrived. Callers read back() or an
        // index that the count n proves present.
        EXPECT_TRUE(TestEnv::waitFor([&] { return server.requestsTo(path).size() >= n; }, 15000))
            << "no request to " << path;
        return server.requestsTo(path);
    }

    // Closed windows are deleted later; run those deletions while waiting.
    bool waitClosed(int type)
    {
        // Polls for up to 15 s.
        return TestEnv::waitFor(
            [type] {
                // Without running DeferredDelete here, a closed dialog can stay registered until
                // the event loop reaches its deleteLater, and findView would keep returning it.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return viewManager()->findView(type) == nullptr;
            },
            15000);
    }

    // Waits for a round trip to the path after everything sent before it: the
    // answers of earlier requests have been handled by then.
    void drainAnswers()
    {
        bool done = false;
        // The probe goes out through the same CommonRequest path as the dialogs; device "probe" is
        // in no test's world.
        CommonRequest().setDeviceRemark("probe", "probe", [&done](const SetDeviceRemarkResp&) { done = true; });
        // An ASSERT inside a void helper only returns from the helper; the calling test goes on
        // but is marked failed.
        ASSERT_TRUE(TestEnv::waitFor([&] { return done; }, 15000));
    }
};

// ---- Alias dialog ----

TEST_F(NameDialogTest, AliasForOneDeviceShowsItsNameAndSendsTheTextAsTyped)
{
    auto* w = open<ModifyDeviceAliasWindow>(ViewType::ModifyDeviceAlias, { { "device_id", "a" } });
    ASSERT_TRUE(w);
    // Both naming dialogs share this 462 x 308 size; the group dialog checks it too.
    EXPECT_EQ(w->size(), QSize(462, 308));
    EXPECT_EQ(title(w), tr("ModifyDeviceAliasWindow", "Modify Device Alias Name"));
    EXPECT_EQ(edit(w)->text(), "Alpha");
    // "Alpha" is 5 characters against the alias limit of 20.
    EXPECT_EQ(counter(w), "5/20");
    saveShot(w, "modify_device_alias_window");

    // Untrimmed, blanks included: the server judges the alias.
    setText(w, " New  name ");
    // One leading blank, "New", two blanks, "name" and a trailing blank: 1+3+2+4+1 = 11.
    EXPECT_EQ(counter(w), "11/20");
    clickOk(w);
    const auto reqs = waitRequests(kRemark, 1);
    EXPECT_EQ(reqs[0].method, "PATCH");
    EXPECT_EQ(reqs[0].json(), json({ { "device_id", "a" }, { "remark", " New  name " } }));
    EXPECT_TRUE(waitClosed(ViewType::ModifyDeviceAlias));
    // A single device_id must take the single path only, never the batch path.
    EXPECT_TRUE(server.requestsTo(kRemarks).empty());
}

// Every naming dialog opens with the keyboard focus in its field: keys typed
// at once, as the window system delivers them (to whatever has the focus),
// land there, and Return confirms as OK does. A second Enter while the
// answer is on its way sends nothing more.
TEST_F(NameDialogTest, TypedAtOnceAndConfirmedWithReturnInEveryDialog)
{
    // route is the pattern handlers are registered under; path is the concrete URL requests are
    // counted by. The two differ only for the rename, where {group_id} becomes g1.
    struct Case {
        const char* what;
        int type;
        OpenParams params;
        QString before; // what the field holds when it opens
        std::string route;
        std::string path;
        std::string method;
        json body;
    };
    const std::vector<Case> cases = {
        { "alias", ViewType::ModifyDeviceAlias, { { "device_id", "a" } }, "Alpha", kRemark, kRemark, "PATCH",
          { { "device_id", "a" }, { "remark", "AlphaNamed" } } },
        { "new group", ViewType::NewDeviceGroup, {}, "", kGroups, kGroups, "POST", { { "name", "Named" } } },
        { "rename group", ViewType::ModifyDeviceGroup, { { "group_id", "g1" }, { "group_name", "ab" } }, "ab", kGroup,
          "/api/v2/doruvidivaz/device-groups/g1", "PATCH", { { "name", "abNamed" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The usual answer, late enough for the second Enter to find the
        // request on its way.
        const StandIn::Handler usual = server.handler(c.method, c.route);
        ASSERT_TRUE(usual);
        server.on(c.method, c.route, [usual](const StandIn::Request& r) {
            StandIn::Reply reply = usual(r);
            reply.delayMs = 1500;
            return reply;
        });
        // Requests from earlier loop cases are counted first, so the check below sees exactly this
        // case's request.
        const size_t before = server.requestsTo(c.path).size();
        viewManager()->Route(c.type, c.params, 0, false);
        QWidget* w = viewManager()->findView(c.type);
        ASSERT_TRUE(w);
        // Keys sent to the window handle reach the focus widget only once the window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        EXPECT_EQ(QApplication::focusWidget(), edit(w)) << "the field has no keyboard focus";
        EXPECT_EQ(edit(w)->text(), c.before);

        // QTest::keyClick on the QWindow goes through the window system's delivery, not straight
        // to the edit, so it shows where the focus really is.
        QWindow* window = w->windowHandle();
        for (const char key : std::string("Named"))
            QTest::keyClick(window, key);
        EXPECT_EQ(edit(w)->text(), c.before + "Named");
        QTest::keyClick(window, Qt::Key_Return);
        // Keypad Enter arrives while the delayed reply is still on its way; it must neither send
        // again nor close twice.
        QTest::keyClick(window, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_TRUE(waitClosed(c.type)) << "Return did not confirm";
        const auto reqs = server.requestsTo(c.path);
        // before + 1: the Return sent one request and the keypad Enter none.
        ASSERT_EQ(reqs.size(), before + 1);
        EXPECT_EQ(reqs.back().json(), c.body);
        // Restores the undelayed handler so the next case and later tests get prompt answers.
        server.on(c.method, c.route, usual);
    }
}

// Return does what OK does wherever the focus is, and the close button never
// takes the keyboard focus: Tab goes between the field and OK only.
TEST_F(NameDialogTest, ReturnAnywhereIsOkAndTheCloseButtonTakesNoFocus)
{
    auto* w = open<NewDeviceGroupWindow>(ViewType::NewDeviceGroup);
    ASSERT_TRUE(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    auto* ok = w->findChild<QPushButton*>("btn");
    auto* close = w->findChild<QPushButton*>("closebtn");
    ASSERT_TRUE(ok && close);
    EXPECT_EQ(close->focusPolicy(), Qt::NoFocus);
    QWindow* window = w->windowHandle();
    // From the field one Tab reaches OK and the next returns to the field, which also shows the
    // close button is skipped.
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), ok);
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), edit(w));

    // With the focus on OK, and with the focus on the window itself, an
    // empty name gets OK's hint and the dialog stays; a held Return (its
    // repeats) gives it once.
    const QStringList hint { tr("NewDeviceGroupWindow", "Please input group name") };
    // Closing earlier toasts lets each check below see only the toast its own key press caused.
    auto closeToasts = [] {
        for (QWidget* t : QApplication::allWidgets()) {
            if (qobject_cast<ToastWindow*>(t))
                t->close();
        }
    };
    ok->setFocus();
    QTest::keyClick(window, Qt::Key_Return);
    // A focused button is pressed as a click shows it: a moment later.
    EXPECT_TRUE(TestEnv::waitFor([&] { return ViewTest::toastTexts() == hint; }, 5000));
    closeToasts();
    // With the focus on the window itself, the refusal shows at once: no waitFor is needed here,
    // unlike the button case above.
    w->setFocus();
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(ViewTest::toastTexts(), hint);
    closeToasts();
    for (int i = 0; i < 3; ++i) {
        // The last argument marks the event as an auto-repeat, as a held key produces. sendEvent
        // delivers it to the dialog at once.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(w, &repeat);
    }
    EXPECT_TRUE(ViewTest::toastTexts().isEmpty()) << "a held key confirmed again";
    EXPECT_EQ(viewManager()->findView(ViewType::NewDeviceGroup), w);
    // Every refusal above came before any request to create a group.
    EXPECT_TRUE(server.requestsTo(kGroups).empty());
}

TEST_F(NameDialogTest, AliasWithOneIdInDevicesIsASingleRename)
{
    // A devices array of one id takes the single-device path: single title, that device's name,
    // device_id in the body.
    auto* w = open<ModifyDeviceAliasWindow>(ViewType::ModifyDeviceAlias, { { "devices", R"(["c"])" } });
    ASSERT_TRUE(w);
    EXPECT_EQ(title(w), tr("ModifyDeviceAliasWindow", "Modify Device Alias Name"));
    EXPECT_EQ(edit(w)->text(), "Gamma");
    clickOk(w);
    const auto reqs = waitRequests(kRemark, 1);
    EXPECT_EQ(reqs[0].json(), json({ { "device_id", "c" }, { "remark", "Gamma" } }));
    EXPECT_TRUE(server.requestsTo(kRemarks).empty());
}

TEST_F(NameDialogTest, BatchAliasSendsPrefixAndStartIndexWithIdsInListOrder)
{
    struct Case {
        QString text;
        std::string prefix;
        std::string startIndex;
    };
    // Each text's expected split into prefix and start index, as splitTrailingDigits gives it. An
    // empty text still sends both fields, empty.
    const std::vector<Case> cases = {
        { "Phone01", "Phone", "01" }, // leading zeros kept, as a text
        { "Phone", "Phone", "" },
        { "12345", "", "12345" },
        { "A1B2", "A1B", "2" },       // inner digits stay in the prefix
        { "", "", "" },
    };
    // Counts batch requests over all cases; waiting for ++sent makes each case wait for its own
    // request, read with back().
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // "gone" is not in the list any more and is left out.
        auto* w = open<ModifyDeviceAliasWindow>(ViewType::ModifyDeviceAlias,
                                                { { "devices", R"(["b","gone","a","c"])" } });
        ASSERT_TRUE(w);
        EXPECT_EQ(title(w), tr("ModifyDeviceAliasViewModel", "Batch Modify Device Alias Name"));
        // The first device's name, cut to the edit's 20 characters.
        EXPECT_EQ(edit(w)->text(), QString("A name longer than twenty chars").left(20));
        EXPECT_EQ(counter(w), "20/20");
        setText(w, c.text);
        clickOk(w);
        const auto reqs = waitRequests(kRemarks, ++sent);
        EXPECT_EQ(reqs.back().method, "PATCH");
        // Ids go in list order c, a, b, whatever order they were passed in, with "gone" dropped.
        EXPECT_EQ(reqs.back().json(), json({ { "device_ids", { "c", "a", "b" } },
                                             { "remark_prefix", c.prefix },
                                             { "remark_start_index", c.startIndex } }));
        EXPECT_TRUE(waitClosed(ViewType::ModifyDeviceAlias));
    }
    EXPECT_TRUE(server.requestsTo(kRemark).empty());
}

TEST_F(NameDialogTest, BatchAliasOfDevicesAllGoneSendsNoIds)
{
    auto* w = open<ModifyDeviceAliasWindow>(ViewType::ModifyDeviceAlias, { { "devices", R"(["x","y"])" } });
    ASSERT_TRUE(w);
    EXPECT_EQ(edit(w)->text(), "");
    clickOk(w);
    // Ids that match no listed device leave the field empty, yet a batch request still goes out,
    // with an empty device_ids array.
    EXPECT_EQ(waitRequests(kRemarks, 1)[0].json()["device_ids"], json::array());
}

TEST_F(NameDialogTest, SplitTrailingDigitsKeepsEveryDigitAfterTheLastNonDigit)
{
    // The split takes the longest run of digits at the end. Non-ASCII decimal digits count as
    // digits; a trailing blank ends the run, so "a1 " has no index.
    const std::vector<std::pair<QString, std::pair<QString, QString>>> cases = {
        { "Phone12", { "Phone", "12" } },
        { "Game007", { "Game", "007" } },
        { "A1B2", { "A1B", "2" } },
        { "Phone", { "Phone", "" } },
        { "2024", { "", "2024" } },
        { "", { "", "" } },
        { QString::fromUtf8("机\u0661\u0662"), { QString::fromUtf8("机"), QString::fromUtf8("\u0661\u0662") } },
        { "a1 ", { "a1 ", "" } },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(splitTrailingDigits(text), expected) << text.toStdString();
}

TEST_F(NameDialogTest, AliasEditRefusesATwentyFirstCharacter)
{
    auto* w = open<ModifyDeviceAliasWindow>(ViewType::ModifyDeviceAlias, { { "device_id", "a" } });
    ASSERT_TRUE(w);
    // Typed key by key, characters beyond 20 are refused, not cut afterwards.
    setText(w, QString(25, 'x'));
    EXPECT_EQ(edit(w)->text(), QString(20, 'x'));
    EXPECT_EQ(counter(w), "20/20");
}

TEST_F(NameDialogTest, AliasRefusedByTheServerShowsItsMessageAndStaysOpen)
{
    struct Case {
        std::string errmsg;
        std::string errmsgcn;
        std::string shown;
    };
    // The message in errmsgcn is shown when it is non-empty; with an empty errmsgcn, errmsg is
    // shown.
    const std::vector<Case> cases = {
        { "alias too long", "名称过长", "名称过长" },
        { "alias refused", "", "alias refused" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // Each case's reply replaces the one before for the same method and path.
        server.reply("PATCH", kRemark,
                     StandIn::Reply::json({ { "errcode", 1001 }, { "errmsg", c.errmsg }, { "errmsgcn", c.errmsgcn } },
                                          400));
        auto* w = open<ModifyDeviceAliasWindow>(ViewType::ModifyDeviceAlias, { { "device_id", "a" } });
        ASSERT_TRUE(w);
        setText(w, "Typed");
        clickOk(w);
        // Loading is up as soon as OK is clicked, before any answer; it must be gone once the
        // refusal toast appears.
        EXPECT_TRUE(w->loadingWindow());
        ASSERT_TRUE(TestEnv::waitFor([&] { return ViewTest::toastTexts().contains(QString::fromStdString(c.shown)); },
                                     15000));
        EXPECT_FALSE(w->loadingWindow());
        EXPECT_EQ(viewManager()->findView(ViewType::ModifyDeviceAlias), w);
        // A refusal keeps the typed text, so the user can correct it.
        EXPECT_EQ(edit(w)->text(), "Typed");
        // Closed and flushed so the next case opens a new dialog rather than finding this one.
        w->close();
        ViewTest::flushDeletes();
    }
}

TEST_F(NameDialogTest, AliasDialogWithoutADeviceClosesAndSendsNothing)
{
    // No params, an unparseable devices value, and an empty array with an empty device_id: in each
    // the dialog closes itself.
    for (const OpenParams& params : { OpenParams {}, OpenParams { { "devices", "not json" } },
                                      OpenParams { { "devices", "[]" }, { "device_id", "" } } }) {
        viewManager()->Route(ViewType::ModifyDeviceAlias, params, 0, false);
        EXPECT_TRUE(waitClosed(ViewType::ModifyDeviceAlias));
    }
    EXPECT_TRUE(server.requestsTo(kRemark).empty());
    EXPECT_TRUE(server.requestsTo(kRemarks).empty());
}

TEST_F(NameDialogTest, AliasAnswerAfterTheDialogClosedDoesNothing)
{
    // The answer waits until the dialog is gone.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    server.on("PATCH", kRemark, [released](const StandIn::Request& r) {
        if (r.json().value("device_id", "") == "a") {
            released.wait_for(std::chrono::seconds(15));
            return StandIn::Reply::error(400, 1, "late failure", "迟到的失败");
        }
        return StandIn::Reply::json({ { "errcode", 0 } });
    });
    QPointer<ModifyDeviceAliasWindow> w =
        open<ModifyDeviceAliasWindow>(ViewType::ModifyDeviceAlias, { { "device_id", "a" } });
    ASSERT_TRUE(w);
    clickOk(w);
    // Closing only after the request has reached the server makes sure the answer is still owed
    // when the dialog goes.
    waitRequests(kRemark, 1);
    w->close();
    ViewTest::flushDeletes();
    // The QPointer turns null when the window is deleted, which proves the dialog is gone before
    // the answer arrives.
    EXPECT_FALSE(w);
    release->set_value();
    // Releases the late answer, waits past it, then lets queued events run, so its callback has
    // had every chance to show a toast.
    drainAnswers();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ViewTest::toastTexts().contains(QString::fromUtf8("迟到的失败")));
}

// ---- Group name dialogs ----

TEST_F(NameDialogTest, NewGroupStartsEmptyAndTakesAtMostSevenCharacters)
{
    auto* w = open<NewDeviceGroupWindow>(ViewType::NewDeviceGroup);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->size(), QSize(462, 308));
    EXPECT_EQ(title(w), tr("NewDeviceGroupWindow", "New Group"));
    EXPECT_EQ(edit(w)->text(), "");
    // The group name limit is 7, against 20 for aliases.
    EXPECT_EQ(counter(w), "0/7");
    saveShot(w, "new_device_group_window");
    setText(w, "a");
    EXPECT_EQ(counter(w), "1/7");
    setText(w, "abcdefgh");
    // The eighth typed character is refused.
    EXPECT_EQ(edit(w)->text(), "abcdefg");
    EXPECT_EQ(counter(w), "7/7");
}

TEST_F(NameDialogTest, RenameShowsTheCurrentNameCutToSevenCharacters)
{
    auto* w = open<ModifyDeviceGroupWindow>(ViewType::ModifyDeviceGroup,
                                            { { "group_id", "g1" }, { "group_name", "abc" } });
    ASSERT_TRUE(w);
    EXPECT_EQ(title(w), tr("ModifyDeviceGroupWindow", "Modify Device Group Name"));
    EXPECT_EQ(edit(w)->text(), "abc");
    EXPECT_EQ(counter(w), "3/7");
    w->close();
    ViewTest::flushDeletes();

    w = open<ModifyDeviceGroupWindow>(ViewType::ModifyDeviceGroup,
                                      { { "group_id", "g1" }, { "group_name", "0123456789" } });
    ASSERT_TRUE(w);
    // "0123456789" is 10 characters; only the first 7 are shown.
    EXPECT_EQ(edit(w)->text(), "0123456");
    EXPECT_EQ(counter(w), "7/7");
}

TEST_F(NameDialogTest, EmptyNamesAreRefusedInBothDialogs)
{
    for (int type : { int(ViewType::NewDeviceGroup), int(ViewType::ModifyDeviceGroup) }) {
        const char* context = type == ViewType::NewDeviceGroup ? "NewDeviceGroupWindow" : "ModifyDeviceGroupWindow";
        for (const bool byReturn : { false, true }) {
            SCOPED_TRACE(std::string(context) + (byReturn ? " Return" : " OK"));
            // Both dialog types get the same params; the new-group test above shows that dialog
            // starts empty.
            viewManager()->Route(type, { { "group_id", "g1" }, { "group_name", "abc" } }, 0, false);
            QWidget* w = viewManager()->findView(type);
            ASSERT_TRUE(w);
            setText(w, QString());
            // Return sent straight to the field must refuse the same way OK does.
            if (byReturn)
                QTest::keyClick(edit(w), Qt::Key_Return);
            else
                clickOk(w);
            // The refusal toast shows at once, with no waiting.
            EXPECT_TRUE(ViewTest::toastTexts().contains(tr(context, "Please input group name")));
            EXPECT_EQ(viewManager()->findView(type), w);
            w->close();
            ViewTest::flushDeletes();
        }
    }
    EXPECT_TRUE(server.requestsTo(kGroups).empty());
    EXPECT_TRUE(server.requestsTo(kGroup).empty());
    // No PATCH to any path: the refused rename sent nothing, whatever the group URL.
    for (const auto& r : server.requests())
        EXPECT_NE(r.method, "PATCH") << r.path;
}

// Blanks are not an empty text: the new group's name goes as typed, and the
// rename's, simplified, goes as an empty name; the server judges both.
TEST_F(NameDialogTest, BlankNamesAreSent)
{
    auto* w = open<NewDeviceGroupWindow>(ViewType::NewDeviceGroup);
    ASSERT_TRUE(w);
    setText(w, "   ");
    clickOk(w);
    const auto created = waitRequests(kGroups, 1);
    ASSERT_EQ(created.size(), 1u);
    // Three blanks count as non-empty and go as typed.
    EXPECT_EQ(created[0].json(), json({ { "name", "   " } }));
    EXPECT_TRUE(waitClosed(ViewType::NewDeviceGroup));

    auto* r = open<ModifyDeviceGroupWindow>(ViewType::ModifyDeviceGroup,
                                            { { "group_id", "g1" }, { "group_name", "abc" } });
    ASSERT_TRUE(r);
    // " \t " passes the empty check on the typed text, then simplifies to "", which is sent.
    setText(r, " \t ");
    clickOk(r);
    const auto renamed = waitRequests("/api/v2/doruvidivaz/device-groups/g1", 1);
    ASSERT_EQ(renamed.size(), 1u);
    EXPECT_EQ(renamed[0].json(), json({ { "name", "" } }));
    EXPECT_TRUE(waitClosed(ViewType::ModifyDeviceGroup));
    EXPECT_FALSE(ViewTest::toastTexts().contains(tr("ModifyDeviceGroupWindow", "Please input group name")));
}

TEST_F(NameDialogTest, NewGroupSendsTheNameAsTypedAndClosesWithAToast)
{
    auto* w = open<NewDeviceGroupWindow>(ViewType::NewDeviceGroup);
    ASSERT_TRUE(w);
    setText(w, " ab");
    clickOk(w);
    const auto reqs = waitRequests(kGroups, 1);
    EXPECT_EQ(reqs[0].method, "POST");
    // The leading blank is kept: the new group's name is neither trimmed nor simplified.
    EXPECT_EQ(reqs[0].json(), json({ { "name", " ab" } }));
    EXPECT_TRUE(waitClosed(ViewType::NewDeviceGroup));
    // Told in the plain look, without the success mark.
    const QString told = tr("NewDeviceGroupViewModel", "Add device group success");
    EXPECT_TRUE(ViewTest::toastTexts().contains(told));
    // successToastTexts lists only toasts with the success mark; the message must be in the plain
    // list and not in that one.
    EXPECT_FALSE(ViewTest::successToastTexts().contains(told));
}

TEST_F(NameDialogTest, RenameSendsTheSimplifiedNameAndClosesSilently)
{
    auto* w = open<ModifyDeviceGroupWindow>(ViewType::ModifyDeviceGroup,
                                            { { "group_id", "g1" }, { "group_name", "abc" } });
    ASSERT_TRUE(w);
    // Simplified: both ends trimmed and the inner run of blanks cut to one, giving "x y".
    setText(w, " x  y ");
    clickOk(w);
    const auto reqs = waitRequests("/api/v2/doruvidivaz/device-groups/g1", 1);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "PATCH");
    EXPECT_EQ(reqs[0].json(), json({ { "name", "x y" } }));
    EXPECT_TRUE(waitClosed(ViewType::ModifyDeviceGroup));
    EXPECT_TRUE(ViewTest::toastTexts().isEmpty());
}

TEST_F(NameDialogTest, RenameToTheSameNameClosesWithoutARequest)
{
    // Each text simplifies to the current name "abc", so the dialog closes with no request and no
    // toast.
    for (const QString& text : { QString("abc"), QString("abc "), QString(" abc") }) {
        SCOPED_TRACE(text.toStdString());
        auto* w = open<ModifyDeviceGroupWindow>(ViewType::ModifyDeviceGroup,
                                                { { "group_id", "g1" }, { "group_name", "abc" } });
        ASSERT_TRUE(w);
        setText(w, text);
        clickOk(w);
        EXPECT_TRUE(waitClosed(ViewType::ModifyDeviceGroup));
    }
    EXPECT_TRUE(ViewTest::toastTexts().isEmpty());
    EXPECT_TRUE(server.requestsTo("/api/v2/doruvidivaz/device-groups/g1").empty());
}

TEST_F(NameDialogTest, GroupNameRefusedByTheServerShowsItsMessageAndStaysOpen)
{
    // Two forms of refusal: one with a message in errmsgcn, shown as is; one with an empty
    // errmsgcn, where errmsg is shown.
    server.reply("POST", kGroups, StandIn::Reply::error(400, 2001, "exists", "分组已存在"));
    server.reply("PATCH", kGroup,
                 StandIn::Reply::json({ { "errcode", 2002 }, { "errmsg", "too many" }, { "errmsgcn", "" } }, 400));
    struct Case {
        int type;
        QString shown;
    };
    for (const Case& c : { Case { ViewType::NewDeviceGroup, QString::fromUtf8("分组已存在") },
                           Case { ViewType::ModifyDeviceGroup, QString("too many") } }) {
        SCOPED_TRACE(c.type);
        viewManager()->Route(c.type, { { "group_id", "g1" }, { "group_name", "abc" } }, 0, false);
        // Both dialog classes are reached through ZorBaseWindow, which gives loadingWindow().
        auto* w = qobject_cast<ZorBaseWindow*>(viewManager()->findView(c.type));
        ASSERT_TRUE(w);
        setText(w, "new");
        clickOk(w);
        ASSERT_TRUE(TestEnv::waitFor([&] { return ViewTest::toastTexts().contains(c.shown); }, 15000));
        EXPECT_FALSE(w->loadingWindow());
        EXPECT_EQ(viewManager()->findView(c.type), w);
        EXPECT_EQ(edit(w)->text(), "new");
        w->close();
        ViewTest::flushDeletes();
    }
}

// The reserved name (the built-in group's, as translated) is refused before
// any request; the view models are driven directly, since the English name
// does not fit the seven-character edit.
class RecordingGroupDelegate : public ModifyDeviceGroupViewModel::Delegate {
public:
    void closeWindow() override { ++closed; }
    void showLoading(bool show) override { loading.push_back(show); }
    void setGroupNameText(std::string name) override { shownName = name; }
    // Counts closes and records each showLoading value in order, so a test can prove a refusal
    // neither showed loading nor closed.
    int closed = 0;
    std::vector<bool> loading;
    std::string shownName;
};

class RecordingNewGroupDelegate : public NewDeviceGroupViewModel::Delegate {
public:
    void closeWindow() override { ++closed; }
    void showLoading(bool show) override { loading.push_back(show); }
    int closed = 0;
    std::vector<bool> loading;
};

TEST_F(NameDialogTest, ReservedGroupNameIsRefusedWithoutARequest)
{
    // The names come from the group model, so the check follows whatever the model reserves.
    const std::vector<std::string> reserved = getModel<DeviceGroupModel>()->reservedGroupNames();
    ASSERT_FALSE(reserved.empty());

    RecordingNewGroupDelegate newDelegate;
    auto newVm = std::make_shared<NewDeviceGroupViewModel>(&newDelegate);
    // The new-group view model is given empty params, as Route gives it when opened with none.
    newVm->init({});
    newVm->newDeviceGroup(reserved.front());
    EXPECT_TRUE(ViewTest::toastTexts().contains(tr("NewDeviceGroupViewModel", "Device group name already exists")));
    // Refused before loading was shown, so no request was started.
    EXPECT_TRUE(newDelegate.loading.empty());
    EXPECT_EQ(newDelegate.closed, 0);

    RecordingGroupDelegate modifyDelegate;
    auto modifyVm = std::make_shared<ModifyDeviceGroupViewModel>(&modifyDelegate);
    modifyVm->init({ { "group_id", "g1" }, { "group_name", "abc" } });
    EXPECT_EQ(modifyDelegate.shownName, "abc");
    modifyVm->modifyGroupName(reserved.front());
    EXPECT_TRUE(
        ViewTest::toastTexts().contains(tr("ModifyDeviceGroupViewModel", "Device group name already exists")));
    EXPECT_TRUE(modifyDelegate.loading.empty());
    EXPECT_EQ(modifyDelegate.closed, 0);

    // Lets any request either view model might have sent reach the server before checking that
    // none did.
    drainAnswers();
    EXPECT_TRUE(server.requestsTo(kGroups).empty());
    EXPECT_TRUE(server.requestsTo("/api/v2/doruvidivaz/device-groups/g1").empty());
}

TEST_F(NameDialogTest, RenameWithoutAGroupIdLetsTheServerDecide)
{
    RecordingGroupDelegate delegate;
    auto vm = std::make_shared<ModifyDeviceGroupViewModel>(&delegate);
    vm->init({ { "group_name", "abc" } });
    vm->modifyGroupName("xyz");
    // Loading goes on for the request and off when the answer comes; two entries mean the answer
    // has been handled.
    ASSERT_TRUE(TestEnv::waitFor([&] { return delegate.loading.size() == 2; }, 15000));
    EXPECT_EQ(delegate.loading, (std::vector<bool> { true, false }));
    EXPECT_EQ(delegate.closed, 0);
    const auto last = server.lastRequest();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->method, "PATCH");
    // With no group_id the path ends in the bare slash; the request is still sent, the server
    // refuses, and one toast shows while the dialog stays.
    EXPECT_EQ(last->path, "/api/v2/doruvidivaz/device-groups/");
    EXPECT_EQ(ViewTest::toastTexts().size(), 1);
}

}

// The server keeps the new name and pushes it: the device list shows it
// without a reload, for one device and for a numbered batch.
TEST_F(NameDialogTest, ANewAliasReachesTheDeviceListThroughThePush)
{
    // With the push channel open, the new names arrive from the server; no reload runs until the
    // check after the batch.
    openPushChannel();
    auto nameOf = [this](const std::string& id) { return devices->deviceById(id).name; };

    auto* w = open<ModifyDeviceAliasWindow>(ViewType::ModifyDeviceAlias, { { "device_id", "a" } });
    ASSERT_TRUE(w);
    setText(w, "Renamed");
    clickOk(w);
    EXPECT_TRUE(waitClosed(ViewType::ModifyDeviceAlias));
    EXPECT_TRUE(TestEnv::waitFor([&] { return nameOf("a") == "Renamed"; }, 15000)) << nameOf("a");

    // List order c, a, b: numbered from the typed index, its width kept.
    w = open<ModifyDeviceAliasWindow>(ViewType::ModifyDeviceAlias, { { "devices", R"(["b","a","c"])" } });
    ASSERT_TRUE(w);
    // "Game08" gives prefix "Game" and index "08": in list order c gets Game08, a Game09 and b
    // Game10, two digits wide.
    setText(w, "Game08");
    clickOk(w);
    EXPECT_TRUE(waitClosed(ViewType::ModifyDeviceAlias));
    EXPECT_TRUE(TestEnv::waitFor([&] { return nameOf("b") == "Game10"; }, 15000)) << nameOf("b");
    EXPECT_EQ(nameOf("c"), "Game08");
    EXPECT_EQ(nameOf("a"), "Game09");
    // What a later reload brings agrees.
    ASSERT_TRUE(reload().result.success);
    EXPECT_EQ(nameOf("a"), "Game09");
    signOut();
}

TEST_F(NameDialogTest, AnAliasTheServerRefusesLeavesTheNameAndSaysWhy)
{
    // The lent device is in the list but not the user's own; the server refuses its alias with the
    // message checked below.
    world.setLent({ { "l", "Lent one" } });
    ASSERT_TRUE(reload().result.success);
    auto* w = open<ModifyDeviceAliasWindow>(ViewType::ModifyDeviceAlias, { { "device_id", "l" } });
    ASSERT_TRUE(w);
    setText(w, "Mine now");
    clickOk(w);
    EXPECT_TRUE(TestEnv::waitFor([] { return ViewTest::toastTexts().contains(QString::fromUtf8("设备不存在或不属于你")); },
                                 15000));
    // After the refusal the dialog is still open.
    EXPECT_TRUE(viewManager()->findView(ViewType::ModifyDeviceAlias));
    ASSERT_TRUE(reload().result.success);
    // After a reload the lent device keeps its old name.
    EXPECT_EQ(devices->deviceById("l").name, "Lent one");
}
