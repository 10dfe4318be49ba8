// The clipboard window's history: what it shows and keeps in the settings
// file across windows, how new texts find room, locks, clearing, and how it
// treats large and markup-looking texts.
#include <QLabel>
#include <QScrollBar>
#include <QTranslator>

#include "TooltipControls.h"
#include "TooltipWindow.h"

#include "ClipboardFixture.h"
#include "LogCapture.h"

using namespace ClipboardTest;

namespace {

// Builds n texts named prefix plus index, so numbered(3, "t") gives t0, t1, t2; the eviction cases
// use these names to show which stored entry went.
QStringList numbered(int n, const QString& prefix)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << prefix + QString::number(i);
    return out;
}

// A lock list of n equal flags; the cases start from all true and open single slots by index, so
// the place of each unlocked entry is plain to see.
QList<bool> flags(int n, bool value)
{
    QList<bool> out;
    for (int i = 0; i < n; ++i)
        out << value;
    return out;
}

// An empty subclass, so these tests group under their own name while all setup and helpers come
// from ClipboardFixture.
class ClipboardHistoryTest : public ClipboardFixture { };

TEST_F(ClipboardHistoryTest, OpensThroughTheViewManagerAsAWindowOfTheCloudPhoneWindow)
{
    // Opens for dev-a with the count text "3"; the count shows only in the sequence pane's first
    // title label, which countFor(3) checks below.
    CloudPhoneClipBoardView* w = open("dev-a", "3");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->parentWidget(), parent.get());
    EXPECT_TRUE(w->isWindow());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowModality(), Qt::NonModal);
    EXPECT_EQ(w->size(), QSize(810, 531));
    EXPECT_EQ(w->viewModel()->deviceId(), "dev-a");
    // The title carries the number of stored entries; other tests move it as texts arrive, and
    // nothing is seeded here, so it reads 0.
    EXPECT_EQ(titleText(w), titleFor(0));
    EXPECT_EQ(sequencePane(w)->findChildren<QLabel*>("seq_title_bar").at(0)->text(), countFor(3));
    // Empty rows show their placeholder and an open lock.
    for (int i : { 0, 9 }) {
        // Rows 0 and 9 are the first and last of the ten slots; the placeholder numbers from 1, so
        // row 9 reads "10: No content available".
        HistoryPasteData* row = historyPane(w)->row(i);
        EXPECT_TRUE(row->field()->text().isEmpty());
        EXPECT_EQ(row->field()->placeholderText(), QCoreApplication::translate("HistoryClipBoard", "%1: No content available").arg(i + 1));
        EXPECT_FALSE(row->lockButton()->isChecked());
    }
    // The title bar closes the window.
    click(w->findChild<ClipBoardTitleBar*>(), "closebtn");
    EXPECT_TRUE(waitClosed());
}

TEST_F(ClipboardHistoryTest, DeviceCountIsReadAsDecimalText)
{
    struct Case {
        std::string text;
        int count;
    };
    // Only plain non-negative decimal text counts: empty text, a non-digit character, a letter and
    // "-2" all read as 0, and only those cases log "is not a count".
    for (const Case& c : { Case { "1", 1 }, Case { "3", 3 }, Case { "12", 12 }, Case { "200", 200 },
                           Case { "", 0 }, Case { "\x03", 0 }, Case { "x", 0 }, Case { "-2", 0 } }) {
        SCOPED_TRACE(c.text);
        // A fresh LogCapture in each pass, so each case sees only its own log lines.
        LogCapture log;
        CloudPhoneClipBoardView* w = open("dev-a", c.text);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->viewModel()->cloudPhoneNum(), c.count);
        EXPECT_EQ(sequencePane(w)->findChildren<QLabel*>("seq_title_bar").at(0)->text(),
                  countFor(c.count));
        // The log line carries the parsed count, so "-2" logs as 0 and not as -2.
        EXPECT_TRUE(log.contains("cloud phone num: " + std::to_string(c.count) + ", master id: dev-a"));
        EXPECT_EQ(log.contains("is not a count"), c.count == 0);
        // Each case closes and waits, so the next open() builds a new window; asking again for the
        // same host returns the existing one.
        w->close();
        ASSERT_TRUE(waitClosed());
    }
}

TEST_F(ClipboardHistoryTest, SystemClipboardTextIsTakenOnceAndKeptAcrossWindows)
{
    // First start: an empty store and text on the clipboard.
    setSystemClipboard("hello");
    // Opening is when the system clipboard text is taken: the title already counts it and the
    // store already holds it before the window closes.
    CloudPhoneClipBoardView* w = open("dev-a");
    ASSERT_TRUE(w);
    EXPECT_EQ(titleText(w), titleFor(1));
    EXPECT_EQ(rowTexts(w).at(0), "1:hello");
    EXPECT_FALSE(historyPane(w)->row(0)->lockButton()->isChecked());
    EXPECT_EQ(stored().texts, QStringList { "hello" });
    EXPECT_EQ(stored().locks, QList<bool> { false });
    w->close();
    ASSERT_TRUE(waitClosed());

    // The same text again (another device's window): nothing added.
    w = open("dev-b");
    EXPECT_EQ(titleText(w), titleFor(1));
    w->close();
    ASSERT_TRUE(waitClosed());

    // A different text goes to the front.
    setSystemClipboard("world");
    w = open("dev-a");
    EXPECT_EQ(titleText(w), titleFor(2));
    // The new text takes row 0 and the older one moves to row 1; row 2 is empty, which rowTexts
    // gives as an empty string, while filled rows read "n:text".
    EXPECT_EQ(rowTexts(w).mid(0, 3), (QStringList { "1:world", "2:hello", "" }));
    EXPECT_EQ(stored().texts, (QStringList { "world", "hello" }));
}

TEST_F(ClipboardHistoryTest, NewTextEvictsTheOldestUnlockedEntryOrIsDropped)
{
    struct Case {
        const char* name;
        QList<bool> locks;
        QStringList expected; // stored texts afterwards
    };
    // Ten entries fill every slot, so each case has to take the path that finds room for a new
    // text.
    const QStringList ten = numbered(10, "t");
    QList<bool> onlyThirdUnlocked = flags(10, true);
    onlyThirdUnlocked[2] = false;
    QList<bool> twoUnlocked = flags(10, true);
    // Unlocked at indices 2 and 7; the end of the list holds the oldest, so t7 is the entry
    // evicted and t2 stays.
    twoUnlocked[2] = twoUnlocked[7] = false;
    // Expected lists run newest first: the new text enters at index 0, the evicted entry is taken
    // out where it sat and the rest keep their order; with all locked the list stays as seeded.
    const std::vector<Case> cases = {
        { "none locked: the oldest goes", flags(10, false),
          QStringList { "new" } + ten.mid(0, 9) },
        { "only the third unlocked", onlyThirdUnlocked,
          QStringList { "new", "t0", "t1", "t3", "t4", "t5", "t6", "t7", "t8", "t9" } },
        { "the oldest unlocked of two", twoUnlocked,
          QStringList { "new", "t0", "t1", "t2", "t3", "t4", "t5", "t6", "t8", "t9" } },
        { "all locked: dropped", flags(10, true), ten },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seedHistory(ten, c.locks);
        // The clipboard is cleared before open so that opening adds nothing; the only addition is
        // the one made by the copy shortcut below.
        QGuiApplication::clipboard()->clear();
        CloudPhoneClipBoardView* w = open();
        ASSERT_TRUE(w);
        // The capture starts after open, so only messages from the copy count.
        LogCapture log;
        setSystemClipboard("new");
        // Ctrl+C on the window makes it take the text now on the system clipboard.
        QTest::keyClick(w, Qt::Key_C, Qt::ControlModifier);
        settle();
        EXPECT_EQ(stored().texts, c.expected);
        // The count stays at 10 in every case: an eviction swaps one entry for another and a drop
        // adds none.
        EXPECT_EQ(titleText(w), titleFor(10));
        // The "no space" message appears exactly when the stored list is unchanged, which happens
        // only in the all-locked case.
        EXPECT_EQ(log.contains("no space to save new paste data"), c.expected == ten);
        if (c.expected != ten) {
            EXPECT_EQ(rowTexts(w).at(0), "1:new");
            // The new entry starts unlocked, even when every other row is locked.
            EXPECT_FALSE(historyPane(w)->row(0)->lockButton()->isChecked());
        }
        w->close();
        ASSERT_TRUE(waitClosed());
    }
}

TEST_F(ClipboardHistoryTest, LocksPersistAndClearingKeepsLockedEntriesInOrder)
{
    seedHistory({ "a", "b", "c", "d" }, { false, false, false, false });
    CloudPhoneClipBoardView* w = open();
    ASSERT_TRUE(w);
    HistoryClipBoard* pane = historyPane(w);
    // A click on a row's lock toggles that entry's flag and writes the lock list at once, as the
    // next check reads it back from the store.
    QTest::mouseClick(pane->row(1)->lockButton(), Qt::LeftButton);
    QTest::mouseClick(pane->row(3)->lockButton(), Qt::LeftButton);
    EXPECT_EQ(stored().locks, (QList<bool> { false, true, false, true }));
    QTest::mouseClick(pane->row(3)->lockButton(), Qt::LeftButton); // unlocked again
    // Row 3 unlocked again and row 2 locked leaves b and c as the locked pair that the clear has
    // to keep.
    QTest::mouseClick(pane->row(2)->lockButton(), Qt::LeftButton);
    EXPECT_EQ(stored().locks, (QList<bool> { false, true, true, false }));

    // A lock on an empty row has no entry to lock.
    LogCapture log;
    // Row 6 lies past the four entries, so the handler logs its index and the store keeps its four
    // texts.
    QTest::mouseClick(pane->row(6)->lockButton(), Qt::LeftButton);
    EXPECT_TRUE(log.contains("[onHistoryPasteDataLock] wrong paste history index 6"));
    EXPECT_EQ(stored().texts.size(), 4);

    // Cancelled: nothing goes.
    click(pane, "clear");
    // Cancelling the clear button's confirmation leaves the store untouched.
    answerConfirmation(false);
    EXPECT_EQ(stored().texts.size(), 4);

    click(pane, "clear");
    answerConfirmation(true);
    settle();
    // Clearing drops only unlocked entries and keeps the locked ones in their earlier order, so b
    // and c move up to rows 0 and 1 with their locks.
    EXPECT_EQ(stored().texts, (QStringList { "b", "c" }));
    EXPECT_EQ(stored().locks, (QList<bool> { true, true }));
    EXPECT_EQ(titleText(w), titleFor(2));
    EXPECT_EQ(rowTexts(w).mid(0, 3), (QStringList { "1:b", "2:c", "" }));
    EXPECT_TRUE(pane->row(0)->lockButton()->isChecked());
    // Row 2 is empty now and its lock shows open, so the lock buttons follow the shifted rows.
    EXPECT_FALSE(pane->row(2)->lockButton()->isChecked());
}

TEST_F(ClipboardHistoryTest, StoredListsOfUnequalLengthReadMissingLocksAsUnlocked)
{
    // More than ten entries and fewer flags than texts: not written by the
    // client, but the window still opens with the first ten.
    seedHistory(numbered(12, "s"), { true, true });
    CloudPhoneClipBoardView* w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(titleText(w), titleFor(10));
    EXPECT_TRUE(historyPane(w)->row(1)->lockButton()->isChecked());
    EXPECT_FALSE(historyPane(w)->row(2)->lockButton()->isChecked());
    // Row 9 shows s9, so the first ten in stored order are kept, not the last ten.
    EXPECT_EQ(rowTexts(w).at(9), "10:s9");
}

TEST_F(ClipboardHistoryTest, ClipboardTextsAreSizeCappedAndShownAsPlainText)
{
    // The cap comes from the model itself: a text of exactly cap characters is kept, and cap + 1
    // is turned away with a log line.
    const int cap = CloudPhoneClipBoardViewModel::kMaxHistoryTextLength;
    struct Case {
        const char* name;
        QString text;
        bool kept;
    };
    const std::vector<Case> cases = {
        { "at the limit", QString(cap, QChar('a')), true },
        { "one over the limit", QString(cap + 1, QChar('b')), false },
        { "markup and line breaks", "<b>bold</b>\n<img src=x>\tend", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The store is emptied before each case, so it holds at most the one text under test.
        clearStore();
        setSystemClipboard(c.text);
        LogCapture log;
        CloudPhoneClipBoardView* w = open();
        ASSERT_TRUE(w);
        // A text over the cap leaves the store empty; no shortened copy is kept.
        EXPECT_EQ(stored().texts, c.kept ? QStringList { c.text } : QStringList {});
        EXPECT_EQ(log.contains("characters not kept"), !c.kept);
        if (c.kept) {
            ClickableLineEdit* field = historyPane(w)->row(0)->field();
            // One line, elided to the field; the tooltip holds the whole
            // text, markup shown as written.
            EXPECT_FALSE(field->text().contains('\n'));
            // The shown text fits the field's width in pixels, which a cap-length text can do only
            // when elided.
            EXPECT_LE(field->fontMetrics().horizontalAdvance(field->text()), field->width());
            EXPECT_FALSE(field->toolTip().contains("<b>"));
            EXPECT_FALSE(field->toolTip().contains("<img"));
            // The tooltip holds the "1:" prefix and the whole text HTML-escaped, so markup appears
            // as literal characters instead of being rendered.
            EXPECT_TRUE(field->toolTip().contains(("1:" + c.text).toHtmlEscaped()));
        }
        w->close();
        ASSERT_TRUE(waitClosed());
    }
    // The markup text, not elided, shows its characters literally.
    clearStore();
    // Short enough not to be elided, so the field shows the whole text with its line break turned
    // into a space.
    setSystemClipboard("<b>x</b>\ny");
    CloudPhoneClipBoardView* w = open();
    EXPECT_EQ(rowTexts(w).at(0), "1:<b>x</b> y");
    // The tooltip keeps the line break and escapes only the angle brackets.
    EXPECT_TRUE(historyPane(w)->row(0)->field()->toolTip().contains("1:&lt;b&gt;x&lt;/b&gt;\ny"));
}

TEST_F(ClipboardHistoryTest, RowSelectionMovesTheHighlight)
{
    seedHistory({ "a", "b", "c" }, { false, false, false });
    CloudPhoneClipBoardView* w = open();
    HistoryClipBoard* pane = historyPane(w);
    // No row is selected on open; -1 is the "none" value that the paste tests also run into.
    EXPECT_EQ(pane->selectedRow(), -1);
    QTest::mouseClick(pane->row(1)->field(), Qt::LeftButton);
    EXPECT_EQ(pane->selectedRow(), 1);
    EXPECT_TRUE(pane->row(1)->isChecked());
    // Selecting another row clears row 1's checked state and checks row 2.
    QTest::mouseClick(pane->row(2)->field(), Qt::LeftButton);
    EXPECT_EQ(pane->selectedRow(), 2);
    EXPECT_FALSE(pane->row(1)->isChecked());
    EXPECT_TRUE(pane->row(2)->isChecked());
}

TEST_F(ClipboardHistoryTest, CopyInTheSequencePaneAddsTheCopiedTextToTheHistory)
{
    CloudPhoneClipBoardView* w = open();
    SequenceClipBoard* pane = sequencePane(w);
    // In the input box.
    typeInput(w, "typed words");
    // The whole box is selected, so the copy takes all of its text.
    pane->inputBox()->selectAll();
    QTest::keyClick(pane->inputBox(), Qt::Key_C, Qt::ControlModifier);
    settle();
    EXPECT_EQ(stored().texts, QStringList { "typed words" });
    // In a committed line.
    w->setPasteLines({ "line one" }, QString());
    settle();
    CustomLineEdit* line = pane->lineWidgets().at(0);
    line->selectAll();
    QTest::keyClick(line, Qt::Key_C, Qt::ControlModifier);
    settle();
    // The copy from the line takes its shown text, prefix included, and the new entry goes to the
    // front.
    EXPECT_EQ(stored().texts, (QStringList { "1:line one", "typed words" }));
}

}

namespace {

// Checks only the basic CJK Unified Ideographs block, so a text with only punctuation or Latin
// letters counts as not Chinese.
bool hasChinese(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    }
    return false;
}

// Every text the window and its confirmations show comes from the catalogue.
TEST_F(ClipboardHistoryTest, ChineseCatalogueCoversEveryShownText)
{
    // The translator is installed just for this test and removed before the checks, so later tests
    // see the untranslated texts.
    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral(":/i18n/app_zh_CN.qm")));
    QCoreApplication::installTranslator(&translator);
    // One entry, so row 0 is filled while row 3 still shows its placeholder.
    seedHistory({ "a" }, { false });
    CloudPhoneClipBoardView* w = open();
    ASSERT_TRUE(w);
    QStringList shown { titleText(w), historyPane(w)->row(3)->field()->placeholderText(),
                        sequencePane(w)->inputBox()->placeholderText(),
                        w->findChild<TooltipButton*>("clipboard_help")->tooltipWindow()->label()->text() };
    for (QLabel* label : w->findChildren<QLabel*>("seq_title_bar"))
        shown << label->text();
    for (UnderlineButton* button : w->findChildren<UnderlineButton*>())
        shown << button->text();
    // Buttons without text are skipped, since icon-only buttons have nothing to translate.
    for (QPushButton* button : w->findChildren<QPushButton*>()) {
        if (!button->text().isEmpty())
            shown << button->text();
    }
    // Each button in both panes except the locks is expected to raise a confirm dialog; each is
    // cancelled, so nothing is pasted or cleared and the next button finds the same state.
    for (QWidget* pane : { static_cast<QWidget*>(historyPane(w)), static_cast<QWidget*>(sequencePane(w)) }) {
        for (QPushButton* button : pane->findChildren<QPushButton*>()) {
            // Lock buttons toggle at once without a dialog, so they are left out.
            if (button->objectName() == "pastehistorylock")
                continue;
            QTest::mouseClick(button, Qt::LeftButton);
            ConfirmDialog* dialog = ViewTest::visibleConfirmDialog();
            ASSERT_TRUE(dialog) << button->objectName().toStdString();
            for (QLabel* label : dialog->findChildren<QLabel*>())
                shown << label->text();
            // The OK button's text is gathered apart from the dialog's labels.
            shown << dialog->findChild<QPushButton*>("ok")->text();
            answerConfirmation(false);
        }
    }
    QCoreApplication::removeTranslator(&translator);
    // At least 20 texts, so a lookup that finds too few widgets fails here instead of letting the
    // check below pass with little to check.
    EXPECT_GE(shown.size(), 20);
    for (const QString& text : shown)
        EXPECT_TRUE(hasChinese(text)) << text.toStdString();
}

}
