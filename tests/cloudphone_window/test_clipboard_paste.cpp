// Pastes from the clipboard window: which event-bus events leave it, in what
// order and for which device, the confirmations before them and the ones the
// user switched off, and the sequence pane's typing and layout.
#include <QScrollArea>
#include <QScrollBar>

#include "ClipboardFixture.h"
#include "LogCapture.h"

using namespace ClipboardTest;

namespace {

// An empty subclass over ClipboardFixture; its recorder gathers the paste events that leave the
// window, in the order they arrive.
class ClipboardPasteTest : public ClipboardFixture { };

TEST_F(ClipboardPasteTest, HistoryPasteSendsTheSelectedEntryToItsDeviceAndCloses)
{
    seedHistory({ "first", "second" }, { false, false });
    // Each subscriber stands for a device window on the bus: received holds every event it heard,
    // acted only those for its own device id.
    BusSubscriber windowA("dev-a");
    BusSubscriber windowB("dev-b");
    CloudPhoneClipBoardView* w = open("dev-a");
    ASSERT_TRUE(w);
    // Row 1 is selected, so "second" goes out and not the first entry.
    QTest::mouseClick(historyPane(w)->row(1)->field(), Qt::LeftButton);
    click(historyPane(w), "direct_paste");
    // The history paste asks first; OK sends the event and the window then closes.
    answerConfirmation(true);

    // One Direct event for the window's own device, carrying the single selected text.
    const std::vector<Paste> expected { { Paste::Direct, "dev-a", { "second" } } };
    EXPECT_EQ(recorder->received, expected);
    // Every window hears it; only the window of that device acts.
    EXPECT_EQ(windowA.acted, expected);
    EXPECT_EQ(windowB.received, expected);
    EXPECT_TRUE(windowB.acted.empty());
    EXPECT_TRUE(waitClosed());
}

TEST_F(ClipboardPasteTest, HistoryPasteWithoutASelectionOrCancelledSendsNothing)
{
    seedHistory({ "first" }, { false });
    CloudPhoneClipBoardView* w = open();
    LogCapture log;
    // Nothing selected: the confirmation still comes, then row -1 is refused.
    click(historyPane(w), "direct_paste");
    // The dialog comes before the row is checked, so after OK the refusal shows only in the log.
    answerConfirmation(true);
    EXPECT_TRUE(log.contains("[onPasteHistoryData] wrong paste history index -1"));
    // An empty row selected.
    QTest::mouseClick(historyPane(w)->row(4)->field(), Qt::LeftButton);
    click(historyPane(w), "direct_paste");
    answerConfirmation(true);
    EXPECT_TRUE(log.contains("[onPasteHistoryData] wrong paste history index 4"));
    // A real row, cancelled.
    QTest::mouseClick(historyPane(w)->row(0)->field(), Qt::LeftButton);
    click(historyPane(w), "direct_paste");
    answerConfirmation(false);

    EXPECT_TRUE(recorder->received.empty());
    // Pending deletes are run first, so a window that was closing would already have left the view
    // manager.
    ViewTest::flushDeletes();
    // The window is still registered: a refused or cancelled paste leaves it open.
    EXPECT_EQ(viewManager()->findView(ViewType::CloudPhoneClipBoard), w);
}

TEST_F(ClipboardPasteTest, TypedTextPastesAsEventsForTheWindowsDevice)
{
    struct Case {
        const char* name;
        QStringList committed;
        QString input;
        const char* button; // "direct_paste" or "seq_paste"
        std::vector<Paste> expected;
        QStringList history; // stored afterwards
    };
    // Direct joins the committed lines and the input with LF into one text and stores it in the
    // history. An empty input adds nothing, so { "x", "" } gives "x\n". Sequence sends one item
    // per line, splits the input at LF or CRLF, drops a trailing empty line ("c\n\nd\n" gives c,
    // "", d) and stores nothing.
    const std::vector<Case> cases = {
        { "direct: committed lines and input joined by LF", { "x", "y" }, "z", "direct_paste",
          { { Paste::Direct, "dev-7", { "x\ny\nz" } } }, { "x\ny\nz" } },
        { "direct: committed lines, empty input", { "x", "" }, "", "direct_paste",
          { { Paste::Direct, "dev-7", { "x\n" } } }, { "x\n" } },
        { "direct: nothing typed pastes nothing", {}, "", "direct_paste", {}, {} },
        { "sequence: committed lines, then the input's lines in order", { "a", "b" }, "c\n\nd\n", "seq_paste",
          { { Paste::Sequence, "dev-7", { "a", "b", "c", "", "d" } } }, {} },
        { "sequence: CRLF input", {}, "1\r\n2", "seq_paste", { { Paste::Sequence, "dev-7", { "1", "2" } } }, {} },
        { "sequence: nothing typed still sends an empty list", {}, "", "seq_paste",
          { { Paste::Sequence, "dev-7", {} } }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearStore();
        recorder->received.clear();
        // Device dev-7 and count "4": the events carry the device id given at open.
        CloudPhoneClipBoardView* w = open("dev-7", "4");
        ASSERT_TRUE(w);
        // Sets the committed lines and the input box together, without typing.
        w->setPasteLines(c.committed, c.input);
        click(sequencePane(w), c.button);
        answerConfirmation(true);
        EXPECT_EQ(recorder->received, c.expected);
        // Only a Direct paste leaves a history entry.
        EXPECT_EQ(stored().texts, c.history);
        // The window closes in every case, even when nothing was sent.
        EXPECT_TRUE(waitClosed()) << "the window closes after every paste";
    }
}

TEST_F(ClipboardPasteTest, TypedLinesCommitOnEnterAndKeepTheirOrder)
{
    CloudPhoneClipBoardView* w = open("dev-a");
    SequenceClipBoard* pane = sequencePane(w);
    // Shift+Enter and Ctrl+Enter break the line; Enter alone commits.
    typeInput(w, "a");
    // Shift+Return puts a line break inside the box instead of committing it.
    QTest::keyClick(pane->inputBox(), Qt::Key_Return, Qt::ShiftModifier);
    typeInput(w, "b");
    // Ctrl with Enter on the keypad breaks the line in the same way.
    QTest::keyClick(pane->inputBox(), Qt::Key_Enter, Qt::ControlModifier);
    typeInput(w, "c");
    EXPECT_TRUE(pane->lineWidgets().empty());
    EXPECT_EQ(pane->inputBox()->toPlainText(), "a\nb\nc");
    // Plain Return splits the box's three lines into three committed line widgets and empties the
    // box.
    QTest::keyClick(pane->inputBox(), Qt::Key_Return);
    settle();
    ASSERT_EQ(pane->lineWidgets().size(), 3u);
    // Both fullText and text carry the number prefix; these short lines are not elided.
    EXPECT_EQ(pane->lineWidgets()[0]->fullText(), "1:a");
    EXPECT_EQ(pane->lineWidgets()[2]->text(), "3:c");
    EXPECT_TRUE(pane->inputBox()->toPlainText().isEmpty());
    // The pane's second title label counts the committed lines.
    EXPECT_EQ(pane->findChildren<QLabel*>("seq_title_bar").at(1)->text(), lineCountFor(3));

    // A line holding a colon keeps it; then more typed text after the lines.
    typeInput(w, "d:e");
    // "d:e" commits as one line, and its colon stays part of the text.
    QTest::keyClick(pane->inputBox(), Qt::Key_Return);
    typeInput(w, "f");
    QTest::keyClick(pane->inputBox(), Qt::Key_Return, Qt::ShiftModifier);
    typeInput(w, "g");
    // pasteLines gives the committed lines without their prefixes, then the uncommitted input as
    // one item with its line break kept.
    EXPECT_EQ(pane->pasteLines(), (QStringList { "a", "b", "c", "d:e", "f\ng" }));
    click(pane, "seq_paste");
    answerConfirmation(true);
    // The Sequence event splits that last item at its break, so six items go out for five
    // pasteLines entries.
    const std::vector<Paste> expected { { Paste::Sequence, "dev-a", { "a", "b", "c", "d:e", "f", "g" } } };
    EXPECT_EQ(recorder->received, expected);
    EXPECT_TRUE(waitClosed());
}

TEST_F(ClipboardPasteTest, PastesFromSeveralWindowsArriveInOrderForTheirOwnDevices)
{
    seedHistory({ "kept" }, { false });
    BusSubscriber windowA("dev-a");
    BusSubscriber windowB("dev-b");
    // All three no-remind flags are set, so none of the three pastes below asks first and no
    // dialog needs an answer.
    getModel<RepositoryModel>()->setLocalClipBoardNoRemindChecked({ true, true, true });

    CloudPhoneClipBoardView* w = open("dev-b");
    QTest::mouseClick(historyPane(w)->row(0)->field(), Qt::LeftButton);
    click(historyPane(w), "direct_paste");
    // Each paste closes its window; the next open gets a new window for the device given.
    ASSERT_TRUE(waitClosed());

    w = open("dev-a");
    w->setPasteLines({ "l1", "l2" }, "l3");
    click(sequencePane(w), "seq_paste");
    ASSERT_TRUE(waitClosed());

    w = open("dev-a");
    typeInput(w, "direct text");
    click(sequencePane(w), "direct_paste");
    ASSERT_TRUE(waitClosed());

    const Paste toB { Paste::Direct, "dev-b", { "kept" } };
    const Paste seqA { Paste::Sequence, "dev-a", { "l1", "l2", "l3" } };
    const Paste directA { Paste::Direct, "dev-a", { "direct text" } };
    // Events arrive in the order the pastes were made, each with the device of the window that
    // sent it.
    EXPECT_EQ(recorder->received, (std::vector<Paste> { toB, seqA, directA }));
    EXPECT_EQ(windowA.received, recorder->received);
    // dev-a's subscriber hears all three events but acts only on its own two.
    EXPECT_EQ(windowA.acted, (std::vector<Paste> { seqA, directA }));
    EXPECT_EQ(windowB.acted, (std::vector<Paste> { toB }));
}

TEST_F(ClipboardPasteTest, ReminderBoxSwitchesAConfirmationOffForEveryLaterWindow)
{
    struct Case {
        const char* name;
        const char* button;
        bool historyPane;
        int position; // in the stored flags
    };
    // Positions 0, 1 and 2 in the stored no-remind list belong to history paste, sequence paste
    // and direct paste; the history and sequence panes each have a button named direct_paste, told
    // apart by their pane.
    for (const Case& c : { Case { "history paste", "direct_paste", true, 0 },
                           Case { "sequence paste", "seq_paste", false, 1 },
                           Case { "direct paste", "direct_paste", false, 2 } }) {
        SCOPED_TRACE(c.name);
        clearStore();
        seedHistory({ "entry" }, { false });
        recorder->received.clear();
        CloudPhoneClipBoardView* w = open("dev-a");
        QWidget* pane = c.historyPane ? static_cast<QWidget*>(historyPane(w)) : sequencePane(w);
        // Ticked, then cancelled: no paste, but the flag is set and stored.
        click(pane, c.button);
        // Ticks the no-remind box, then cancels.
        answerConfirmation(false, true);
        EXPECT_TRUE(recorder->received.empty());
        QList<bool> flags { false, false, false };
        flags[c.position] = true;
        // Only this button's flag is set; the others stay false because the store was emptied at
        // the start of the pass.
        EXPECT_EQ(stored().noRemind, flags);
        w->close();
        ASSERT_TRUE(waitClosed());

        // Another device's window pastes without asking.
        w = open("dev-b");
        // History paste needs a selected row and the sequence pane's buttons need typed text
        // before they send anything.
        if (c.historyPane)
            QTest::mouseClick(historyPane(w)->row(0)->field(), Qt::LeftButton);
        else
            typeInput(w, "t");
        // pane is taken again from the new window, since the old pointer belonged to the closed
        // one.
        click(pane = c.historyPane ? static_cast<QWidget*>(historyPane(w)) : sequencePane(w), c.button);
        // No dialog: the flag stored from dev-a's window holds for dev-b's window too.
        EXPECT_EQ(ViewTest::visibleConfirmDialog(), nullptr);
        ASSERT_EQ(recorder->received.size(), 1u);
        EXPECT_EQ(recorder->received[0].deviceId, "dev-b");
        ASSERT_TRUE(waitClosed());
    }
}

TEST_F(ClipboardPasteTest, UntickingTheReminderBoxAsksAgainInThisWindowOnly)
{
    CloudPhoneClipBoardView* w = open();
    SequenceClipBoard* pane = sequencePane(w);
    click(pane, "seq_paste");
    ConfirmDialog* dialog = ViewTest::visibleConfirmDialog();
    ASSERT_TRUE(dialog);
    // noMoreCkb is the dialog's no-remind box.
    auto* box = dialog->findChild<QCheckBox*>("noMoreCkb");
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
    // Ticking takes effect on the pane at once, before the dialog is answered.
    EXPECT_TRUE(pane->skipSequenceConfirmation());
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
    // Unticking clears the pane's own flag again.
    EXPECT_FALSE(pane->skipSequenceConfirmation());
    QTest::mouseClick(dialog->findChild<QPushButton*>("cancel"), Qt::LeftButton);
    ViewTest::flushDeletes();
    // Flags are only ever set in the store.
    EXPECT_EQ(stored().noRemind, (QList<bool> { false, true, false }));
    click(pane, "seq_paste");
    // The pane asks again because its own flag is false, even though the stored flag is true.
    EXPECT_TRUE(ViewTest::visibleConfirmDialog());
}

TEST_F(ClipboardPasteTest, ClearingTypedContentAsksFirst)
{
    CloudPhoneClipBoardView* w = open();
    SequenceClipBoard* pane = sequencePane(w);
    w->setPasteLines({ "a", "b" }, "c");
    click(pane, "clear");
    answerConfirmation(false);
    // Cancelled: the lines and the input stay, with the input "c" listed after "a" and "b".
    EXPECT_EQ(pane->pasteLines(), (QStringList { "a", "b", "c" }));
    click(pane, "clear");
    answerConfirmation(true);
    // After the clear, the empty input box still counts as one empty item in pasteLines.
    EXPECT_EQ(pane->pasteLines(), QStringList { "" });
    // Clearing sends no paste event.
    EXPECT_TRUE(recorder->received.empty());
}

// A committed line shows elided to its field; its tooltip holds the whole
// line, markup shown as written.
TEST_F(ClipboardPasteTest, ALongLineIsElidedAndItsTooltipHoldsItWhole)
{
    CloudPhoneClipBoardView* w = open();
    SequenceClipBoard* pane = sequencePane(w);
    // 3000 characters cannot fit the field, so the shown text is elided; the markup at the end
    // checks the tooltip's escaping.
    const QString line = QString(3000, QChar('x')) + "<b>end</b>";
    w->setPasteLines({ line }, QString());
    settle();
    ASSERT_EQ(pane->lineWidgets().size(), 1u);
    CustomLineEdit* edit = pane->lineWidgets()[0];
    // The shown text is shorter than the line alone, prefix and all.
    EXPECT_LT(edit->text().size(), line.size());
    EXPECT_TRUE(edit->toolTip().contains(("1:" + line).toHtmlEscaped()));
    EXPECT_FALSE(edit->toolTip().contains("<b>"));
    // pasteLines keeps the whole line without its prefix, then an empty item for the empty input
    // box.
    EXPECT_EQ(pane->pasteLines(), (QStringList { line, QString() }));
}

TEST_F(ClipboardPasteTest, InputBoxShrinksWithTheLinesAndThePaneScrollsToTheEnd)
{
    CloudPhoneClipBoardView* w = open();
    SequenceClipBoard* pane = sequencePane(w);
    struct Case {
        int lines;
        int inputHeight;
    };
    // The input box loses 40 px of height per committed line: 413 with none, 373 with one, 93 with
    // eight. From nine lines on it stays at 53, and further lines make the scroll area scroll.
    for (const Case& c : { Case { 0, 413 }, Case { 1, 373 }, Case { 8, 93 }, Case { 9, 53 }, Case { 12, 53 } }) {
        SCOPED_TRACE(c.lines);
        QStringList lines;
        for (int i = 0; i < c.lines; ++i)
            lines << QString("line %1").arg(i);
        // Replaces the previous pass's lines rather than adding to them, as the line count label
        // shows.
        w->setPasteLines(lines, QString());
        settle();
        EXPECT_EQ(pane->inputBox()->size(), QSize(382, c.inputHeight));
        EXPECT_EQ(pane->findChildren<QLabel*>("seq_title_bar").at(1)->text(),
                  lineCountFor(c.lines));
        QScrollBar* bar = pane->scrollArea()->verticalScrollBar();
        // After each change the pane is scrolled to its end; with nothing to scroll, value and
        // maximum can both be 0.
        EXPECT_EQ(bar->value(), bar->maximum());
        if (c.lines == 12) {
            // With twelve lines the content overflows, so the check above is a real scroll to the
            // end.
            EXPECT_GT(bar->maximum(), 0);
        }
    }
}

}

namespace {

// Two cloud-phone windows each open their own clipboard window: the one open
// for the first device never stands in for the second.
TEST_F(ClipboardPasteTest, EachCloudPhoneWindowGetsAClipboardWindowForItsOwnDevice)
{
    // Only the direct paste reminder is off, so the direct paste below sends without a dialog.
    getModel<RepositoryModel>()->setLocalClipBoardNoRemindChecked({ false, false, true });
    ZorBaseWindow windowA(OpenParams {});
    ZorBaseWindow windowB(OpenParams {});
    windowA.show();
    windowB.show();
    // The third argument is the cloud-phone window that hosts the clipboard window.
    CloudPhoneClipBoardView* forA = open("dev-a", "1", &windowA);
    CloudPhoneClipBoardView* forB = open("dev-b", "2", &windowB);
    ASSERT_TRUE(forA && forB);
    EXPECT_NE(forA, forB);
    EXPECT_EQ(forA->viewModel()->deviceId(), "dev-a");
    EXPECT_EQ(forB->viewModel()->deviceId(), "dev-b");
    // A second click in the same cloud-phone window opens no second one.
    EXPECT_EQ(open("dev-b", "2", &windowB), forB);
    // Counts the registry entries of the clipboard type; two means one per host window.
    size_t open18 = 0;
    for (const auto& entry : viewManager()->registry())
        open18 += entry.first == ViewType::CloudPhoneClipBoard ? 1 : 0;
    EXPECT_EQ(open18, 2u);

    typeInput(forB, "for b");
    click(sequencePane(forB), "direct_paste");
    EXPECT_EQ(recorder->received, (std::vector<Paste> { { Paste::Direct, "dev-b", { "for b" } } }));
    // The window goes away through a deferred delete, so the check runs pending deletes and polls
    // until windowB has no clipboard window.
    EXPECT_TRUE(TestEnv::waitFor([&] {
        ViewTest::flushDeletes();
        return clipboardOf(&windowB) == nullptr;
    }, TestEnv::kArrivalMs));
    // windowA's clipboard window is untouched by windowB's paste.
    EXPECT_EQ(clipboardOf(&windowA), forA);
    forA->close();
    ViewTest::flushDeletes();
}

}
