// The FAQ and feedback window against the local operator stand-in: the
// question list and its answers, single choice among the titles, the form's
// checks, and posting with its outcome toasts.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStackedWidget>
#include <QTest>
#include <QTextCursor>
#include <QWebEnginePage>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "AnalyticsRecords.h"
#include "../view/SuccessToasts.h"
#include "../view/ToolTipText.h"
#include "../view/ViewTestSupport.h"
#include "AppEnvironment.h"
#include "BaseWebEnginePage.h"
#include "BaseWebEngineView.h"
#include "BehaviorModel.h"
#include "ConfirmDialog.h"
#include "FeedbackEdits.h"
#include "FeedbackItems.h"
#include "FeedbackWindow.h"
#include "StandInFixture.h"
#include "TestEnv.h"
#include "ToastWindow.h"
#include "ViewTypes.h"
#include "ZorApplication.h"
#include "ZorViewManager.h"

using nlohmann::json;
using Feedback::FeedbackWindow;

namespace {

const char kQuestions[] = "/api/v1/questions";
const char kFeedbacks[] = "/api/v2/feedbacks";
const char kBehaviorPath[] = "/logsink/behavior";
// TearDown points the behaviour outlet back at this address, so a test that redirected it to this
// fixture's server leaves no URL to that server behind for later tests.
const char kNowhere[] = "https://127.0.0.1:9";

// Looks the text up in the "FeedbackViewModel" translation context, so the expected toast texts
// match what the window shows under whatever translation is loaded.
QString tr(const char* text)
{
    return QCoreApplication::translate("FeedbackViewModel", text);
}

// Builds one question record in the shape the questions endpoint returns; only id, title and
// content vary, and the tests below never check the fixed timestamps, rank or type.
json question(const std::string& id, const std::string& title, const std::string& content)
{
    return { { "question_id", id }, { "title", title }, { "content", content }, { "create_time", 1704067200 },
             { "update_time", 1704067200 }, { "rank", 1 }, { "type", "t" } };
}

// Wraps the questions in the list envelope; total is the array's size, so an empty array gives
// total 0, and types is always empty.
StandIn::Reply questionsReply(const json& questions)
{
    return StandIn::Reply::json({ { "total", questions.size() }, { "types", json::array() },
                                  { "questions", questions } });
}

// The texts of the toasts on show.
using ViewTest::toastTexts;

// The page's text once it holds `expected` (or whatever it holds at the end).
QString pageTextWhenItHolds(QWebEnginePage* page, const QString& expected)
{
    // The outer wait polls for up to 20 s; each poll asks the page for its text and waits up to 2
    // s for the answer. The text of the last poll is returned even if it never held `expected`, so
    // the caller can print it in the failure message.
    QString text;
    TestEnv::waitFor(
        [&] {
            bool done = false;
            // toPlainText hands its result to a callback rather than returning it, which is why
            // the lambda writes into captured locals and sets a flag the inner wait watches.
            page->toPlainText([&](const QString& t) {
                text = t;
                done = true;
            });
            TestEnv::waitFor([&] { return done; }, 2000);
            return text.contains(expected);
        },
        20000);
    return text;
}

class FeedbackWindowTest : public StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        // Toasts stay up for a minute, so checks on toastTexts() cannot race the toast closing
        // itself.
        ToastWindow::setCloseInterval(60000);
    }

    void TearDown() override
    {
        ToastWindow::setCloseInterval(ToastWindow::kDefaultCloseInterval);
        AnalyticsSettings::setUrl(AnalyticsSettings::Outlet::Behavior, true, kNowhere);
        // Closes any feedback window, toast or confirm dialog a test left open, then flushes
        // pending deletions before the base fixture's own teardown runs.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<FeedbackWindow*>(w) || qobject_cast<ToastWindow*>(w) || qobject_cast<ConfirmDialog*>(w))
                w->close();
        }
        ViewTest::flushDeletes();
        StandInFixture::TearDown();
    }

    // Opens the window the way the client does, by its view type.
    FeedbackWindow* open()
    {
        // Route does not return the window, so it is found by scanning top-level widgets; taking
        // only a visible one skips any hidden FeedbackWindow still among them.
        ZorApplication::instance()->viewManager()->Route(ViewType::Feedback, {}, nullptr, false);
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<FeedbackWindow*>(w); window && window->isVisible())
                return window;
        }
        // ADD_FAILURE rather than ASSERT because this helper returns a value; callers check for
        // null themselves.
        ADD_FAILURE() << "no feedback window";
        return nullptr;
    }

    // Opens the window and waits until the questions are on show.
    FeedbackWindow* openWithQuestions()
    {
        FeedbackWindow* window = open();
        if (!window)
            return nullptr;
        // The stack reaches FAQPage only once a non-empty question list has been handled (a failed
        // or empty query stays on EmptyPage), so this wait is the signal that the list is shown.
        EXPECT_TRUE(TestEnv::waitFor([&] { return window->stack()->currentIndex() == FeedbackWindow::FAQPage; },
                                     15000))
            << "questions not shown";
        return window;
    }

    // Waits until the question query was answered and its answer handled.
    void settleAfterQuery()
    {
        // First waits for the query to reach the server; the predicate that never holds then makes
        // waitFor run its full 500 ms as a fixed pause for the reply to come back and be handled.
        ASSERT_TRUE(TestEnv::waitFor([&] { return !server.requestsTo(kQuestions).empty(); }, 15000));
        TestEnv::waitFor([] { return false; }, 500);
    }

    // The behaviour records of the action at the collector.
    std::vector<json> behaviorRecords(const std::string& action)
    {
        // Keeps only the records posted to the behaviour path whose action matches.
        return StandIn::analyticsRecords(server, kBehaviorPath, action);
    }

    static QPushButton* emptyPageFeedbackButton(FeedbackWindow* window)
    {
        // Both EmptyPage and FAQPage hold a button named "feedback"; searching within the
        // EmptyPage widget picks that page's one.
        return window->stack()->widget(FeedbackWindow::EmptyPage)->findChild<QPushButton*>("feedback");
    }
};

}

// ---- questions and answers ---------------------------------------------------

TEST_F(FeedbackWindowTest, OpensOnTheEmptyPageWithATitleStrip)
{
    // The reply is held back 3 s, so the checks below see the window before any question arrives
    // and prove it starts on EmptyPage.
    StandIn::Reply slow = questionsReply(json::array({ question("q-1", "One", "a") }));
    slow.delayMs = 3000;
    server.reply("GET", kQuestions, slow);
    FeedbackWindow* window = open();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->stack()->currentIndex(), FeedbackWindow::EmptyPage);
    EXPECT_EQ(window->width(), 770);
    // qt_metacast with the delegate's interface name must give the same pointer as a static_cast,
    // i.e. the window declares that interface to Qt's meta-object system.
    EXPECT_EQ(window->qt_metacast("FeedbackViewModel::Delegate"),
              static_cast<FeedbackViewModel::Delegate*>(window));
    EXPECT_FALSE(window->isResizable());
    QWidget* title = window->titleWidget();
    ASSERT_TRUE(title);
    EXPECT_EQ(title->objectName(), "title");
    EXPECT_EQ(title->height(), 32);
    auto* close = title->findChild<QPushButton*>("closebtn");
    ASSERT_TRUE(close);
    EXPECT_EQ(close->size(), QSize(13, 13));

    // The close button closes (and so deletes) the window.
    QPointer<FeedbackWindow> guard(window);
    // QPointer turns null once its object is destroyed; after the click, flushDeletes runs pending
    // deletions, so a null guard shows that closing also deleted the window.
    close->click();
    ViewTest::flushDeletes();
    EXPECT_TRUE(guard.isNull());
}

TEST_F(FeedbackWindowTest, QuestionsListedInServerOrderWithTheFirstAnswerShown)
{
    FeedbackWindow* window = openWithQuestions();
    ASSERT_TRUE(window);

    const auto requests = server.requestsTo(kQuestions);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query, "") << "the query carries no filter";

    Feedback::FAQList* list = window->faqList();
    const std::vector<std::pair<std::string, std::string>> expected = {
        { "q-11", "云手机黑屏怎么办？" }, { "q-12", "如何上传文件到云手机？" }, { "q-21", "支付后设备没有到账？" }
    };
    ASSERT_EQ(list->listWidget()->count(), 3);
    ASSERT_EQ(list->faqs().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list->faqs()[size_t(i)].id, expected[size_t(i)].first);
        Feedback::ButtonItem* item = list->buttonAt(i);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->objectName(), "faqitem");
        EXPECT_EQ(item->item().id, expected[size_t(i)].first);
        EXPECT_EQ(item->button()->text(), QString::fromStdString(expected[size_t(i)].second));
        // The tooltip carries the full title even when the title is short enough to show whole.
        EXPECT_EQ(ViewTest::shownToolTip(item->button()->toolTip()), QString::fromStdString(expected[size_t(i)].second));
        EXPECT_EQ(list->listWidget()->item(i)->sizeHint().height(), 38);
        EXPECT_FALSE(item->isChecked());
        // An unchecked title is drawn at 0.7 opacity; a checked or hovered one at 1.0, as later
        // tests show.
        EXPECT_DOUBLE_EQ(item->opacity(), 0.7);
    }
    EXPECT_EQ(list->listWidget()->selectionMode(), QAbstractItemView::NoSelection);
    EXPECT_EQ(list->listWidget()->focusPolicy(), Qt::NoFocus);
    // No title is checked at first, yet the answer view shows the first question's answer, as the
    // wait below checks.
    EXPECT_EQ(list->group()->currentItem(), nullptr) << "no title highlighted at first";

    // The answer is rendered in a web page, so its text arrives asynchronously and is polled for.
    const QString text = pageTextWhenItHolds(window->answerView()->page(), "请尝试重启设备");
    EXPECT_TRUE(text.contains(QString::fromUtf8("请尝试重启设备；如仍黑屏，请联系客服。"))) << text.toStdString();
}

TEST_F(FeedbackWindowTest, NoQuestionsKeepTheEmptyPageWhoseButtonOpensTheForm)
{
    // Three kinds of failed or empty query; in each the window stays on EmptyPage without a toast,
    // and that page's button still reaches the form.
    struct Case {
        const char* name;
        StandIn::Reply reply;
    };
    const Case cases[] = {
        { "empty list", questionsReply(json::array()) },
        { "server error", StandIn::Reply::error(500, 500001, "internal") },
        { "not JSON", StandIn::Reply::text("<html>oops</html>", "text/html") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the recorded requests makes settleAfterQuery wait for this case's query rather
        // than one left from the previous case.
        server.clearRequests();
        server.reply("GET", kQuestions, c.reply);
        FeedbackWindow* window = open();
        ASSERT_TRUE(window);
        settleAfterQuery();
        EXPECT_EQ(window->stack()->currentIndex(), FeedbackWindow::EmptyPage);
        EXPECT_EQ(window->faqList()->listWidget()->count(), 0);
        EXPECT_TRUE(toastTexts().isEmpty()) << "a failed query shows nothing";

        QPushButton* feedback = emptyPageFeedbackButton(window);
        ASSERT_TRUE(feedback);
        EXPECT_EQ(feedback->size(), QSize(86, 30));
        feedback->click();
        EXPECT_EQ(window->stack()->currentIndex(), FeedbackWindow::FormPage);
        // Closing and flushing deletions makes the next case's open() find a fresh window rather
        // than this one.
        window->close();
        ViewTest::flushDeletes();
    }
}

TEST_F(FeedbackWindowTest, FAQPageFeedbackButtonOpensTheForm)
{
    FeedbackWindow* window = openWithQuestions();
    ASSERT_TRUE(window);
    auto* feedback = window->stack()->widget(FeedbackWindow::FAQPage)->findChild<QPushButton*>("feedback");
    ASSERT_TRUE(feedback);
    feedback->click();
    EXPECT_EQ(window->stack()->currentIndex(), FeedbackWindow::FormPage);
}

TEST_F(FeedbackWindowTest, LongTitleElidedInItsButtonAndWholeInTheTooltip)
{
    // The title must be wider than 200 px in the title font so its button shows it elided.
    const std::string longTitle = "为什么我的云手机在长时间运行之后会出现画面卡顿、声音延迟以及操作响应变慢的问题？";
    server.reply("GET", kQuestions,
                 questionsReply(json::array({ question("q-1", longTitle, "<p>a</p>"), question("q-2", "短", "b") })));
    FeedbackWindow* window = openWithQuestions();
    ASSERT_TRUE(window);
    Feedback::ButtonItem* item = window->faqList()->buttonAt(0);
    ASSERT_TRUE(item);
    const QString full = QString::fromStdString(longTitle);
    EXPECT_EQ(ViewTest::shownToolTip(item->button()->toolTip()), full);
    const QString shown = item->button()->text();
    EXPECT_NE(shown, full);
    // The shown text ends in an ellipsis (U+2026), the rest of it is a prefix of the full title,
    // and its width in the title font is at most 200 px.
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(full.startsWith(shown.left(shown.size() - 1)));
    EXPECT_LE(QFontMetrics(Feedback::ButtonItem::titleFont()).horizontalAdvance(shown), 200);
    EXPECT_EQ(window->faqList()->buttonAt(1)->button()->text(), QString::fromUtf8("短"));
}

TEST_F(FeedbackWindowTest, ClickingTitlesIsASingleChoiceShowingTheAnswerAndReportingEachClick)
{
    AnalyticsSettings::setUrl(AnalyticsSettings::Outlet::Behavior, true, server.baseUrl() + kBehaviorPath);
    server.reply("GET", kQuestions,
                 questionsReply(json::array({ question("q-1", "One", "<p>first answer</p>"),
                                              question("q-2", "Two", "<p>second <a href='https://x.invalid/'>answer</a></p>"),
                                              question("q-3", "Three", "<p>third answer</p>") })));
    FeedbackWindow* window = openWithQuestions();
    ASSERT_TRUE(window);
    Feedback::FAQList* list = window->faqList();
    std::vector<std::string> clicked;
    QObject::connect(list, &Feedback::FAQList::sigFAQClicked, [&](const std::string& id) { clicked.push_back(id); });
    Feedback::ButtonItem* items[] = { list->buttonAt(0), list->buttonAt(1), list->buttonAt(2) };
    for (auto* item : items)
        ASSERT_TRUE(item);

    struct Step {
        int click;
        int current;
        const char* answer;
    };
    // Each step gives the title clicked, the title that must then be current, and text its answer
    // must hold. The third step clicks the checked title again: it stays checked rather than
    // toggling off, yet still emits sigFAQClicked and still reports a click.
    const Step steps[] = { { 1, 1, "second answer" }, { 2, 2, "third answer" }, { 2, 2, "third answer" },
                           { 0, 0, "first answer" } };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.click);
        items[s.click]->button()->click();
        EXPECT_EQ(list->group()->currentItem(), items[s.current]);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(items[i]->isChecked(), i == s.current) << i;
            // Only the current title is at full opacity; e.g. after the first step item 1 is at
            // 1.0 and items 0 and 2 at 0.7.
            EXPECT_DOUBLE_EQ(items[i]->opacity(), i == s.current ? 1.0 : 0.7) << i;
        }
        const QString text = pageTextWhenItHolds(window->answerView()->page(), s.answer);
        EXPECT_TRUE(text.contains(s.answer)) << text.toStdString();
    }
    // The signal fires on every click, the repeated one on q-3 included, in click order.
    EXPECT_EQ(clicked, (std::vector<std::string> { "q-2", "q-3", "q-3", "q-1" }));

    // One "FAQ_click" per click, the same title twice included.
    ASSERT_TRUE(TestEnv::waitFor([&] { return behaviorRecords("FAQ_click").size() >= 4; }, 15000));
    std::vector<std::string> reported;
    for (const json& rec : behaviorRecords("FAQ_click"))
        reported.push_back(rec["extra_data"].value("id", ""));
    std::sort(reported.begin(), reported.end()); // posts may arrive in any order
    EXPECT_EQ(reported, (std::vector<std::string> { "q-1", "q-2", "q-3", "q-3" }));
}

TEST_F(FeedbackWindowTest, TitleOpacityFollowsPointerAndPressUnlessChecked)
{
    FeedbackWindow* window = openWithQuestions();
    ASSERT_TRUE(window);
    Feedback::ButtonItem* item = window->faqList()->buttonAt(0);
    ASSERT_TRUE(item);
    int hoveredSignals = 0;
    // Enter and leave each emit sigHovered once, so two events give a count of 2.
    QObject::connect(item, &Feedback::CheckableItem::sigHovered, [&](bool) { ++hoveredSignals; });

    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(item, &enter);
    EXPECT_TRUE(item->isHovered());
    EXPECT_DOUBLE_EQ(item->opacity(), 1.0);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(item, &leave);
    EXPECT_FALSE(item->isHovered());
    EXPECT_DOUBLE_EQ(item->opacity(), 0.7);
    EXPECT_EQ(hoveredSignals, 2);

    // pressed and released are emitted directly, without a mouse, so the opacity handlers run on
    // their own: press raises opacity to 1.0 and release drops it back to 0.7.
    emit item->button()->pressed();
    EXPECT_DOUBLE_EQ(item->opacity(), 1.0);
    emit item->button()->released();
    EXPECT_DOUBLE_EQ(item->opacity(), 0.7);

    // Checked: the pointer and the press no longer dim it.
    item->button()->click();
    ASSERT_TRUE(item->isChecked());
    QApplication::sendEvent(item, &enter);
    QApplication::sendEvent(item, &leave);
    emit item->button()->released();
    EXPECT_DOUBLE_EQ(item->opacity(), 1.0);
}

TEST_F(FeedbackWindowTest, WheelOverTheAnswerScrollsTheAnswerArea)
{
    FeedbackWindow* window = openWithQuestions();
    ASSERT_TRUE(window);
    QScrollBar* bar = window->answerArea()->verticalScrollBar();
    // The range is set by hand so the scroll steps below are not clamped by the answer's real
    // height; the value starts mid-range at 500.
    bar->setRange(0, 1000);
    bar->setValue(500);
    struct Case {
        int delta;
        int value;
    };
    // Half the delta, rounded toward zero.
    for (const Case& c : { Case { 120, 440 }, Case { -121, 500 }, Case { 3, 499 }, Case { -1, 499 } }) {
        window->onViewScroll(c.delta);
        EXPECT_EQ(bar->value(), c.value) << c.delta;
    }
    // The answer view's onWheel signal reaches the same handler: 240 halves to 120, so 499 becomes
    // 379.
    emit window->answerView()->onWheel(240);
    EXPECT_EQ(bar->value(), 379);
}

// ---- the form ------------------------------------------------------------------

TEST_F(FeedbackWindowTest, DescriptionIsCutCountedAndGatesTheSubmitButton)
{
    FeedbackWindow* window = open();
    ASSERT_TRUE(window);
    emptyPageFeedbackButton(window)->click();
    ASSERT_EQ(window->stack()->currentIndex(), FeedbackWindow::FormPage);
    Feedback::BaseTextEdit* edit = window->descriptionEdit();
    QPushButton* submit = window->submitButton();
    // The counter shows characters used out of the 500 allowed and starts at "0/500", with submit
    // disabled.
    EXPECT_EQ(window->counterLabel()->text(), "0/500");
    EXPECT_EQ(window->counterLabel()->objectName(), "tag");
    EXPECT_FALSE(submit->isEnabled());
    EXPECT_FALSE(edit->acceptRichText());

    const QString emoji = QString::fromUtf8("😀"); // two UTF-16 units
    struct Case {
        const char* name;
        QString pasted;
        QString kept;
        bool enabled;
    };
    // The limit counts UTF-16 units, as QString::size does. 499 z plus the emoji would need 501
    // units, so a cut at 500 would split the pair and the whole pair is dropped, leaving 499; 498
    // z plus the emoji fills exactly 500 and is kept, while "tail" is cut. Any non-empty text,
    // blanks only included, enables submit.
    const Case cases[] = {
        { "empty", "", "", false },
        { "spaces only", "   ", "   ", true },
        { "blanks of every kind", QString::fromUtf8(" \t\n\u3000 "), QString::fromUtf8(" \t\n\u3000 "), true },
        { "one character", "a", "a", true },
        { "text between spaces", "  need help  ", "  need help  ", true },
        { "exactly 500", QString(500, 'x'), QString(500, 'x'), true },
        { "600 pasted", QString(600, 'y'), QString(500, 'y'), true },
        { "501 spaces", QString(501, ' '), QString(500, ' '), true },
        { "a cut through a surrogate pair keeps the pair out", QString(499, 'z') + emoji + "tail",
          QString(499, 'z'), true },
        { "a pair that fits stays", QString(498, 'z') + emoji + "tail", QString(498, 'z') + emoji, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edit->setPlainText(c.pasted);
        EXPECT_EQ(edit->toPlainText(), c.kept);
        EXPECT_EQ(window->counterLabel()->text(), QString("%1/500").arg(c.kept.size()));
        EXPECT_EQ(submit->isEnabled(), c.enabled);
        // Only when text was cut is the cursor checked: it must sit at the end of what was kept.
        if (c.kept != c.pasted) {
            EXPECT_EQ(edit->textCursor().position(), c.kept.size()) << "cursor at the end of the cut text";
        }
    }

    // Typing counts as it goes.
    edit->clear();
    // keyClicks types through key events rather than setPlainText, and the counter follows each
    // keystroke.
    QTest::keyClicks(edit, "abc");
    EXPECT_EQ(edit->toPlainText(), "abc");
    EXPECT_EQ(window->counterLabel()->text(), "3/500");
    EXPECT_TRUE(submit->isEnabled());

    // Blanks alone are text: they are sent, trimmed to an empty description.
    edit->setPlainText("    ");
    ASSERT_TRUE(submit->isEnabled());
    submit->click();
    ASSERT_TRUE(TestEnv::waitFor([&] { return !server.requestsTo(kFeedbacks).empty(); }, 15000));
    // The fallback "?" tells a missing description key apart from an empty one.
    EXPECT_EQ(server.requestsTo(kFeedbacks)[0].json().value("description", "?"), "");
}

TEST_F(FeedbackWindowTest, ContactIsLimitedTo85Characters)
{
    FeedbackWindow* window = open();
    ASSERT_TRUE(window);
    emptyPageFeedbackButton(window)->click();
    Feedback::BaseLineEdit* contact = window->contactEdit();
    // Typing 90 digits into a field capped at 85 keeps only the first 85.
    EXPECT_EQ(contact->maxLength(), 85);
    QTest::keyClicks(contact, QString(90, '7'));
    EXPECT_EQ(contact->text(), QString(85, '7'));
    EXPECT_EQ(contact->height(), 46);
}

TEST_F(FeedbackWindowTest, EditorsFollowTheirFocus)
{
    FeedbackWindow* window = open();
    ASSERT_TRUE(window);
    emptyPageFeedbackButton(window)->click();
    Feedback::TextEditWidget* box = window->descriptionBox();
    Feedback::BaseLineEdit* contact = window->contactEdit();
    EXPECT_FALSE(box->isFocused());
    EXPECT_FALSE(contact->isFocused());

    // Focus events are sent directly instead of moving real focus, so the result does not depend
    // on the window being active. The box mirrors its inner editor's focus as a "focused" dynamic
    // property that style sheets can select on.
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(window->descriptionEdit(), &in);
    EXPECT_TRUE(box->isFocused());
    EXPECT_EQ(box->property("focused").toBool(), true);
    QApplication::sendEvent(window->descriptionEdit(), &out);
    EXPECT_FALSE(box->isFocused());

    QApplication::sendEvent(contact, &in);
    EXPECT_TRUE(contact->property("focused").toBool());
    QApplication::sendEvent(contact, &out);
    EXPECT_FALSE(contact->property("focused").toBool());
}

TEST_F(FeedbackWindowTest, FocusedLookAppliesAtOnce)
{
    FeedbackWindow* window = open();
    ASSERT_TRUE(window);
    emptyPageFeedbackButton(window)->click();
    QCoreApplication::processEvents();
    // The left border's middle pixel: the sheet draws it in the accent colour
    // only while the widget is focused.
    const auto borderIsAccent = [](QWidget* w) {
        // Samples the left edge at half height and counts the pixel as accent when blue is high
        // and red and green low.
        const QColor c = w->grab().toImage().pixelColor(0, w->height() / 2);
        return c.blue() > 200 && c.red() < 160 && c.green() < 130;
    };
    struct Case {
        const char* name;
        QWidget* widget;
        std::function<void(bool)> set;
    };
    const Case cases[] = {
        { "description box", window->descriptionBox(), [&](bool f) { window->descriptionBox()->setFocused(f); } },
        { "contact", window->contactEdit(), [&](bool f) { window->contactEdit()->setFocused(f); } },
    };
    // setFocused is called with no focus event, and the widget is grabbed right after each call,
    // so the restyle must take effect at once, not on a later repaint.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(borderIsAccent(c.widget));
        c.set(true);
        EXPECT_TRUE(borderIsAccent(c.widget));
        c.set(false);
        EXPECT_FALSE(borderIsAccent(c.widget));
    }
}

TEST_F(FeedbackWindowTest, HoveredRepolishesAndSignalsEvenWhenUnchanged)
{
    // A lone ButtonItem outside any window; its sheet colours the button text only while the
    // "hovered" property is "true", so a colour change shows that setHovered re-polished the item.
    Feedback::ButtonItem item(FAQItem { "q", "Title", "c" });
    item.setStyleSheet("Feedback--ButtonItem[hovered=\"true\"] QPushButton { color: #ff0000; }");
    item.ensurePolished();
    std::vector<bool> hovered;
    QObject::connect(&item, &Feedback::CheckableItem::sigHovered, [&](bool h) { hovered.push_back(h); });
    const auto textColor = [&] { return item.button()->palette().color(QPalette::ButtonText); };
    EXPECT_NE(textColor(), QColor("#ff0000"));
    item.setHovered(true);
    EXPECT_EQ(textColor(), QColor("#ff0000"));
    // The second setHovered(true) changes nothing, yet still emits sigHovered, giving true, true,
    // false in all.
    item.setHovered(true);
    item.setHovered(false);
    EXPECT_NE(textColor(), QColor("#ff0000"));
    EXPECT_EQ(hovered, (std::vector<bool> { true, true, false }));
}

// ---- posting -------------------------------------------------------------------

TEST_F(FeedbackWindowTest, PostOutcomes)
{
    struct Case {
        const char* name;
        StandIn::Reply reply;
        bool closes;
        const char* toast;
    };
    // Both replies are held back 800 ms, so the in-flight state can be checked, and a second send
    // tried, before the answer comes.
    StandIn::Reply ok = StandIn::Reply::json({ { "customer_service_user_ids", json::array() }, { "feedback_id", "f" } });
    ok.delayMs = 800;
    StandIn::Reply failed = StandIn::Reply::error(400, 400123, "bad feedback", "反馈无效");
    failed.delayMs = 800;
    const Case cases[] = {
        { "success", ok, true, "post feedback success" },
        { "failure", failed, false, "post feedback failed" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        server.reply("POST", kFeedbacks, c.reply);
        FeedbackWindow* window = openWithQuestions();
        ASSERT_TRUE(window);
        QPointer<FeedbackWindow> guard(window);
        window->stack()->widget(FeedbackWindow::FAQPage)->findChild<QPushButton*>("feedback")->click();
        // Leading and trailing blanks in both fields; the posted body must carry them trimmed,
        // while on failure the fields must keep them as typed.
        window->descriptionEdit()->setPlainText(QString::fromUtf8("  画面卡住了\n  "));
        window->contactEdit()->setText(" 13800000000 ");

        // Whether the window was still on show when the toast appeared.
        struct ToastWatch : QObject {
            QPointer<FeedbackWindow> window;
            bool seen = false;
            bool windowVisible = false;
            bool eventFilter(QObject* o, QEvent* e) override
            {
                if (e->type() == QEvent::Show && qobject_cast<ToastWindow*>(o) && !seen) {
                    seen = true;
                    windowVisible = window && window->isVisible();
                }
                return false;
            }
        } watch;
        watch.window = window;
        qApp->installEventFilter(&watch);

        QPushButton* submit = window->submitButton();
        ASSERT_TRUE(submit->isEnabled());
        submit->click();
        EXPECT_FALSE(submit->isEnabled()) << "disabled while the post is in flight";
        EXPECT_TRUE(window->isPostInFlight());
        // Exactly one post reaches the server below, which shows this second send while in flight
        // was dropped.
        window->postFeedback(); // a second send while in flight goes nowhere

        ASSERT_TRUE(TestEnv::waitFor([&] { return watch.seen; }, 15000)) << "no toast";
        qApp->removeEventFilter(&watch);
        EXPECT_TRUE(toastTexts().contains(tr(c.toast))) << toastTexts().join("|").toStdString();
        EXPECT_TRUE(ViewTest::successToastTexts().isEmpty()) << "both toasts have the plain look";

        const auto posts = server.requestsTo(kFeedbacks);
        ASSERT_EQ(posts.size(), 1u);
        const json body = posts[0].json();
        // The whole body must match: trimmed description and contact, empty images and tags, empty
        // target_user_id, and game_type from the app environment's product code.
        EXPECT_EQ(body, (json { { "description", "画面卡住了" }, { "images", json::array() },
                                { "contact", "13800000000" }, { "tags", json::array() },
                                { "target_user_id", "" },
                                { "game_type", AppEnvironment::instance()->productCode() } }));

        ViewTest::flushDeletes();
        // On success the window was already hidden when the toast appeared, then deleted; on
        // failure it stays on the form with both fields as typed, no post in flight, and submit
        // enabled again.
        if (c.closes) {
            EXPECT_FALSE(watch.windowVisible) << "closed before the toast";
            EXPECT_TRUE(guard.isNull());
        } else {
            ASSERT_FALSE(guard.isNull());
            EXPECT_TRUE(window->isVisible());
            EXPECT_EQ(window->stack()->currentIndex(), FeedbackWindow::FormPage);
            EXPECT_EQ(window->descriptionEdit()->toPlainText(), QString::fromUtf8("  画面卡住了\n  "));
            EXPECT_EQ(window->contactEdit()->text(), " 13800000000 ");
            EXPECT_FALSE(window->isPostInFlight());
            EXPECT_TRUE(submit->isEnabled()) << "enabled again to try once more";
            window->close();
        }
        // Closing the toasts before the next case keeps its toastTexts() and its watch free of
        // this case's toast.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<ToastWindow*>(w))
                w->close();
        }
        ViewTest::flushDeletes();
    }
}

TEST_F(FeedbackWindowTest, AnswerAfterTheWindowClosedIsDropped)
{
    StandIn::Reply slow = StandIn::Reply::json({ { "feedback_id", "f" } });
    // The post reply is held back 800 ms; the window is closed and deleted once the request
    // reached the server, and the 1.5 s pause covers the reply's arrival, after which no toast may
    // show.
    slow.delayMs = 800;
    server.reply("POST", kFeedbacks, slow);
    FeedbackWindow* window = open();
    ASSERT_TRUE(window);
    emptyPageFeedbackButton(window)->click();
    window->descriptionEdit()->setPlainText("help");
    window->submitButton()->click();
    ASSERT_TRUE(TestEnv::waitFor([&] { return !server.requestsTo(kFeedbacks).empty(); }, 15000));
    window->close();
    ViewTest::flushDeletes();
    TestEnv::waitFor([] { return false; }, 1500);
    EXPECT_TRUE(toastTexts().isEmpty());
}
