// The redeem code editor on a real widget: which codes a text gives, the line
// limit, and the red marks of rejected codes (which must not cost the user
// the undo history or the cursor).
#include <string>
#include <vector>

#include <QSignalSpy>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "RedeemCodeTextEdit.h"

namespace {

struct ParseCase {
    const char* name;
    QString text;
    QStringList codes;
};

// Whether any character of the line is painted red by the highlighter.
bool lineIsRed(const RedeemCodeTextEdit& editor, int line)
{
    const QTextBlock block = editor.document()->findBlockByNumber(line);
    for (const auto& range : block.layout()->formats()) {
        if (range.length > 0 && range.format.foreground().color() == QColor(Qt::red))
            return true;
    }
    return false;
}

std::vector<bool> redLines(const RedeemCodeTextEdit& editor)
{
    std::vector<bool> out;
    for (int i = 0; i < editor.document()->blockCount(); ++i)
        out.push_back(lineIsRed(editor, i));
    return out;
}

}

TEST(RedeemEditor, CodesFromText)
{
    const QString cyrillic = QString::fromUtf8("КОД-1");
    const QString wide = QString::fromUtf8("ＡＢＣ１２３");
    const std::vector<ParseCase> cases = {
        { "empty", "", {} },
        { "only line breaks", "\n\r\n\n", {} },
        { "blank lines give empty codes", "   \n\t\n  ", { "", "", "" } },
        { "one code", "ABC123", { "ABC123" } },
        { "spaces around", "  ABC123 \t", { "ABC123" } },
        { "inner space stays", "AB C123", { "AB C123" } },
        { "CR LF ends, empty and blank lines", "A\r\n\r\n  B  \r\n   \r\nC", { "A", "B", "", "C" } },
        { "lone CR separates", "A\rB", { "A", "B" } },
        { "duplicates as often as written", "B\nA\nB\n B \nA", { "B", "A", "B", "B", "A" } },
        { "case kept, not a duplicate", "abc\nABC", { "abc", "ABC" } },
        { "comma is no separator", "A,B", { "A,B" } },
        { "non-ASCII kept as written", cyrillic + "\n" + wide + "\n" + cyrillic, { cyrillic, wide, cyrillic } },
        { "non-breaking spaces trimmed", QString(QChar(0x00A0)) + "X1" + QChar(0x3000), { "X1" } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RedeemCodeTextEdit::parseCodes(c.text), c.codes) << c.name;
        RedeemCodeTextEdit editor;
        editor.setPlainText(c.text);
        EXPECT_EQ(editor.codes(), c.codes) << c.name << " (editor)";
    }
}

TEST(RedeemEditor, PlaceholderAndLimitDefaults)
{
    RedeemCodeTextEdit editor;
    EXPECT_EQ(editor.placeholderText(), QCoreApplication::translate("RedeemCodeTextEdit", "Please input redeem code"));
    EXPECT_EQ(editor.maxLines(), 10000);
    editor.setMaxLines(5);
    EXPECT_EQ(editor.maxLines(), 5);
    editor.setMaxLines(0);
    EXPECT_EQ(editor.maxLines(), 10000);
}

TEST(RedeemEditor, OverflowingPasteKeepsTheFirstLines)
{
    RedeemCodeTextEdit editor;
    editor.setMaxLines(10);
    QStringList lines;
    for (int i = 1; i <= 12; ++i)
        lines << QString("CODE%1").arg(i);
    editor.insertPlainText(lines.join('\n')); // a paste: the cursor ends after it
    EXPECT_EQ(editor.document()->blockCount(), 10);
    EXPECT_EQ(editor.codes(), lines.mid(0, 10));

    // Text that was there stays; the paste's tail goes.
    RedeemCodeTextEdit kept;
    kept.setMaxLines(3);
    kept.setPlainText("OLD1\nOLD2");
    QTextCursor end = kept.textCursor();
    end.movePosition(QTextCursor::End);
    kept.setTextCursor(end);
    kept.insertPlainText("\nNEW1\nNEW2");
    EXPECT_EQ(kept.codes(), QStringList({ "OLD1", "OLD2", "NEW1" }));
}

TEST(RedeemEditor, MarksTheRejectedLines)
{
    RedeemCodeTextEdit editor;
    editor.setPlainText("GOOD1\nBAD1\n  BAD1  \nbad1\nGOOD2\nBAD2\nBAD1");
    QSignalSpy changed(&editor, &QPlainTextEdit::textChanged);

    editor.markInvalidBlocks({ "BAD1", "BAD2" });
    // The line as written: the padded copy differs; case counts; a repeated
    // code is red on every line that holds it alone.
    EXPECT_EQ(redLines(editor), std::vector<bool>({ false, true, false, false, false, true, true }));
    EXPECT_EQ(changed.count(), 0) << "marking is no edit";
    EXPECT_EQ(editor.invalidCodes(), QStringList({ "BAD1", "BAD2" }));

    // A second answer with nothing invalid takes the marks away.
    editor.markInvalidBlocks({});
    EXPECT_EQ(redLines(editor), std::vector<bool>(7, false));
}

TEST(RedeemEditor, AnEditClearsEveryMark)
{
    RedeemCodeTextEdit editor;
    editor.show();
    editor.setPlainText("BAD1\nGOOD\nBAD2");
    editor.markInvalidBlocks({ "BAD1", "BAD2" });
    ASSERT_EQ(redLines(editor), std::vector<bool>({ true, false, true }));

    // Typing in a line that is not marked.
    QTextCursor c = editor.textCursor();
    c.setPosition(editor.document()->findBlockByNumber(1).position() + 4);
    editor.setTextCursor(c);
    QTest::keyClicks(&editor, "X");
    EXPECT_EQ(redLines(editor), std::vector<bool>(3, false));
    EXPECT_TRUE(editor.invalidCodes().isEmpty());
    EXPECT_EQ(editor.codes(), QStringList({ "BAD1", "GOODX", "BAD2" }));
}

TEST(RedeemEditor, MarkingKeepsCursorAndUndoHistory)
{
    RedeemCodeTextEdit editor;
    editor.show();
    QTest::keyClicks(&editor, "AAA");
    QTest::keyClick(&editor, Qt::Key_Return);
    QTest::keyClicks(&editor, "BBB");
    ASSERT_TRUE(editor.document()->isUndoAvailable());
    QTextCursor c = editor.textCursor();
    c.setPosition(2);
    editor.setTextCursor(c);

    editor.markInvalidBlocks({ "AAA" });
    EXPECT_TRUE(lineIsRed(editor, 0));
    EXPECT_EQ(editor.textCursor().position(), 2);
    EXPECT_TRUE(editor.document()->isUndoAvailable());

    // Undo still reaches back to what was typed before the marks.
    editor.undo();
    EXPECT_NE(editor.toPlainText(), "AAA\nBBB");
    while (editor.document()->isUndoAvailable())
        editor.undo();
    EXPECT_EQ(editor.toPlainText(), "");
    EXPECT_TRUE(editor.invalidCodes().isEmpty());
}
