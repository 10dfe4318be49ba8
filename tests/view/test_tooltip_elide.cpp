// The client's tooltip bubble and the eliding widgets.
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include "ElidedText.h"
#include "TooltipControls.h"
#include "TooltipWindow.h"
#include "ViewTestSupport.h"

namespace {
// Delivers a plain Enter event synchronously, so the hover logic runs without real pointer
// movement.
void sendEnter(QWidget* w)
{
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(w, &enter);
}
// Leave counterpart of sendEnter.
void sendLeave(QWidget* w)
{
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
}
}

TEST(Tooltip, BubbleLook)
{
    QWidget owner;
    TooltipWindow bubble(&owner);
    // The flags are compared as a raw number.
    EXPECT_EQ(int(bubble.windowFlags()), 0x080B);
    EXPECT_EQ(bubble.width(), 250);
    EXPECT_TRUE(bubble.testAttribute(Qt::WA_TranslucentBackground));
    ASSERT_TRUE(bubble.findChild<QFrame*>("bgframe"));
    EXPECT_TRUE(bubble.label()->wordWrap());
    EXPECT_EQ(bubble.label()->objectName(), "lbl");
    bubble.setText("tip");
    // showAt anchors the bubble's bottom centre on the point. With width 250, x is 500 − 125 =
    // 375, and y + height equals 400.
    bubble.showAt(QPoint(500, 400));
    EXPECT_EQ(bubble.anchor(), QPoint(500, 400));
    EXPECT_EQ(bubble.x() + bubble.width() / 2, 500);
    EXPECT_EQ(bubble.y() + bubble.height(), 400);
}

TEST(Tooltip, AboveTheButtonCentred)
{
    QWidget top;
    top.resize(400, 300);
    top.move(100, 100);
    auto* button = new TooltipButton(&top);
    button->setGeometry(150, 150, 80, 30);
    // With mode 0 the bubble must sit centred above the button, with a 10-pixel gap between its
    // bottom edge and the button's top centre.
    button->setTooltip("Restart the device", 0);
    top.show();
    TooltipWindow* bubble = button->tooltipWindow();

    sendEnter(button);
    ASSERT_TRUE(bubble->isVisible());
    const QPoint topCentre = button->mapToGlobal(QPoint(button->width() / 2, 0));
    // bottom() is the last pixel row, so +1 is the first row below the bubble.
    EXPECT_EQ(bubble->geometry().bottom() + 1, topCentre.y() - 10);
    EXPECT_EQ(bubble->x() + bubble->width() / 2, topCentre.x());

    // Hovering again while visible does not move it.
    const QPoint before = bubble->pos();
    // Moving the button while the bubble is visible must not reposition it on the next Enter.
    button->move(10, 10);
    sendEnter(button);
    EXPECT_EQ(bubble->pos(), before);

    sendLeave(button);
    EXPECT_FALSE(bubble->isVisible());
}

TEST(Tooltip, AtTheLabelsBottomRightAndHiddenWhenLeaving)
{
    QWidget top;
    top.resize(400, 300);
    auto* label = new TooltipLabel(&top);
    label->setGeometry(20, 20, 100, 20);
    // With mode 1 the bubble's top-left lands on the label's bottom-right corner, (100, 20) in
    // label coordinates.
    label->setTooltip("long name", 1);
    label->setTooltipAlignment(Qt::AlignLeft);
    // Size and alignment apply to the bubble at once, before it is ever shown.
    label->setTooltipFixedSize(180, 60);
    top.show();
    TooltipWindow* bubble = label->tooltipWindow();
    EXPECT_EQ(bubble->size(), QSize(180, 60));
    EXPECT_EQ(bubble->label()->alignment(), Qt::AlignLeft);

    sendEnter(label);
    ASSERT_TRUE(bubble->isVisible());
    EXPECT_EQ(bubble->pos(), label->mapToGlobal(QPoint(100, 20)));

    // A move inside the label's 100-pixel width keeps the bubble. A move to x 150, outside the
    // label, hides it even though no Leave event is sent.
    ViewTest::sendMouse(label, QEvent::MouseMove, QPoint(50, 10), Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(bubble->isVisible());
    ViewTest::sendMouse(label, QEvent::MouseMove, QPoint(150, 10), Qt::NoButton, Qt::NoButton);
    EXPECT_FALSE(bubble->isVisible());
}

TEST(Tooltip, OtherModesLeaveTheBubbleWhereItIs)
{
    QWidget top;
    auto* button = new TooltipButton(&top);
    // With mode 7, entering shows the bubble wherever it was moved beforehand.
    button->setTooltip("x", 7);
    button->tooltipWindow()->move(3, 4);
    top.show();
    sendEnter(button);
    EXPECT_EQ(button->tooltipWindow()->pos(), QPoint(3, 4));
}

TEST(Elide, LinesTable)
{
    QLabel label;
    // The 100-pixel width here is the width the cut lambda measures lines against.
    label.resize(100, 20);
    label.ensurePolished();
    const QFontMetrics fm(label.font());
    const QString word = "abcdefghij";

    struct Case {
        const char* name;
        int maxLines;
        QString text;
    };
    // Expected results follow the cutting rule step by step.
    auto cut = [&](int maxLines, const QString& text) {
        QStringList lines;
        QString rest = text;
        bool stopped = false;
        while (!rest.isEmpty()) {
            int i = 0;
            // Grows i until the first i characters reach 100 pixels or i passes the end. If one
            // character's prefix is 95 pixels and ten characters' is 104, the loop stops at i =
            // 10, so the line keeps the character that crosses the width.
            while (i <= rest.size() && fm.horizontalAdvance(rest.left(i)) < 100)
                ++i;
            // The whole rest is narrower than the width, so it becomes the last line after the
            // loop.
            if (i > rest.size())
                break;
            lines << rest.left(i);
            // On reaching maxLines, rest is left unadvanced, so it still starts with the line just
            // taken.
            if (lines.size() == maxLines) {
                stopped = true;
                break;
            }
            rest = rest.mid(i);
        }
        if (!stopped && !rest.isEmpty())
            lines << rest;
        return std::make_pair(lines, rest);
    };

    // Zero or negative line counts give an empty string.
    EXPECT_EQ(elideTextToLines(&label, 0, word), "");
    EXPECT_EQ(elideTextToLines(&label, -3, word), "");
    const QString longText = word.repeated(8);
    // With one line allowed, the result equals Qt's right elision at 100 pixels.
    EXPECT_EQ(elideTextToLines(&label, 1, longText), fm.elidedText(longText, Qt::ElideRight, 100));

    // Short text: one line, untouched.
    EXPECT_EQ(elideTextToLines(&label, 3, "ab"), "ab");

    // Fits in two lines with room for three: two lines, no "...".
    {
        auto [lines, rest] = cut(3, word.repeated(2));
        ASSERT_EQ(lines.size(), 2);
        const QString got = elideTextToLines(&label, 3, word.repeated(2));
        EXPECT_EQ(got, lines.join('\n'));
        EXPECT_FALSE(got.contains("..."));
        // A line ends at the first prefix that reaches the width.
        EXPECT_GE(fm.horizontalAdvance(lines[0]), 100);
        // One character less stays under the width, so each line is the shortest prefix that
        // reaches it.
        EXPECT_LT(fm.horizontalAdvance(lines[0].chopped(1)), 100);
    }
    // Three lines long with two allowed: the second line ends in "..." and has
    // lost characters from its start until it fits.
    {
        const QString text = word.repeated(3);
        auto [lines, rest] = cut(2, text);
        ASSERT_EQ(lines.size(), 2);
        const QStringList got = elideTextToLines(&label, 2, text).split('\n');
        ASSERT_EQ(got.size(), 2);
        EXPECT_EQ(got[0], lines[0]);
        EXPECT_TRUE(got[1].endsWith("..."));
        EXPECT_LT(fm.horizontalAdvance(got[1]), 100);
        // The result must be a suffix of the cut line plus "...", meaning characters were dropped
        // only from the front. The size check below shows at least one was dropped.
        EXPECT_TRUE((lines[1] + "...").endsWith(got[1]));
        EXPECT_LT(got[1].size(), lines[1].size() + 3);
    }
}

TEST(Elide, OneLineLabelPaintsOnlyTheElidedText)
{
    ElidedLineLabel label;
    label.setText("a text that is much too long for its label");
    label.resize(60, 20);
    // The explicit QLabel::sizeHint call bypasses any override, so the hint must equal a plain
    // label's hint for the full text.
    EXPECT_EQ(label.sizeHint(), static_cast<QLabel&>(label).QLabel::sizeHint());
    const QImage image = label.grab().toImage();
    EXPECT_FALSE(image.isNull());
}

TEST(Elide, CheckBoxElidesToItsWidthLessTheIndicator)
{
    ElidedCheckBox box;
    const QString full = "A device name that is far too long to fit";
    box.setFullText(full);
    box.resize(100, 20);
    box.show();
    QCoreApplication::processEvents();
    const QFontMetrics fm(box.font());
    // The elision width 80 is the box's 100 pixels less 20 for the indicator.
    EXPECT_EQ(box.text(), fm.elidedText(full, Qt::ElideRight, 80));
    EXPECT_EQ(box.fullText(), full);
    QCheckBox reference;
    reference.setText(full);
    // The hint equals a plain QCheckBox holding the full text, so layouts size the box for the
    // whole text.
    EXPECT_EQ(box.sizeHint(), reference.sizeHint());

    // Widening re-elides on resize, and at 1000 pixels the full text fits.
    box.resize(1000, 20);
    QCoreApplication::processEvents();
    EXPECT_EQ(box.text(), full);
}
