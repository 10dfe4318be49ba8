// Names from outside shown with other text after them in one line (a group
// header's count, a list of names): whatever direction marks or
// right-to-left letters a name holds, the text after it keeps its place and
// its order, as Qt's own layout draws the line.
#include <vector>

#include <QFont>
#include <QGlyphRun>
#include <QRectF>
#include <QTextLayout>
#include <gtest/gtest.h>

#include "BidiText.h"

namespace {

const QString kLre(QChar(0x202A)), kRle(QChar(0x202B)), kPdf(QChar(0x202C)), kLro(QChar(0x202D)), kRlo(QChar(0x202E));
const QString kLri(QChar(0x2066)), kRli(QChar(0x2067)), kFsi(QChar(0x2068)), kPdi(QChar(0x2069));
const QString kLrm(QChar(0x200E)), kRlm(QChar(0x200F)), kAlm(QChar(0x061C));

struct Case {
    const char* what;
    QString name;
};

const std::vector<Case>& hostileNames()
{
    static const std::vector<Case> cases = {
        { "plain", "Game-01" },
        { "Chinese", QStringLiteral("我的设备") },
        { "empty", "" },
        { "Hebrew", QStringLiteral("שלום") },
        { "Arabic with digits", QStringLiteral("مجموعة 7") },
        { "Hebrew, then Latin", QStringLiteral("שלום abc") },
        { "override right-to-left", kRlo + QStringLiteral("ZQ-ecivres") },
        { "override right-to-left, digits at the end", kRlo + QStringLiteral("service-QZ 42") },
        { "override left-to-right in Hebrew", kLro + QStringLiteral("שלום") },
        { "embedding right-to-left, never popped", kRle + QStringLiteral("abc") },
        { "embedding left-to-right in Arabic", kLre + QStringLiteral("مرحبا") },
        { "pop of an embedding it never opened", kPdf + kPdf + QStringLiteral("abc") + kRlo },
        { "override popped, another left open", kRlo + QStringLiteral("ab") + kPdf + kRlo + QStringLiteral("cd") },
        { "pop-isolate first, then an override", kPdi + kRlo + QStringLiteral("abc") },
        { "pop-isolates only", kPdi.repeated(3) },
        { "right-to-left isolate left open", kRli + QStringLiteral("abc") },
        { "first-strong isolate left open, Hebrew", kFsi + QStringLiteral("שלום") },
        { "left-to-right isolate left open in an override", kRlo + kLri + QStringLiteral("abc") },
        { "isolates nested past the algorithm's depth", kRli.repeated(130) + QStringLiteral("abc") + kRlo },
        { "isolate closed, then a stray pop-isolate and an override",
          kRli + QStringLiteral("ab") + kPdi + kPdi + kRlo + QStringLiteral("cd") },
        { "marks", kRlm + QStringLiteral("abc") + kAlm + kLrm + kRlm },
        { "a line break, then an override", QStringLiteral("abc\n") + kRlo + QStringLiteral("def") },
        { "a paragraph separator, then an override", QStringLiteral("abc") + QChar(0x2029) + kRlo + QStringLiteral("def") },
        { "carriage return and next line", QStringLiteral("a\rb") + QChar(0x85) + kRlo + QStringLiteral("c") },
    };
    return cases;
}

// Where the characters [from, from + length) are drawn in the line.
QRectF drawn(const QTextLayout& layout, int from, int length)
{
    QRectF area;
    for (const QGlyphRun& run : layout.glyphRuns(from, length))
        area |= run.boundingRect();
    return area;
}

// Lays the line out left to right, as a label of ours does, and tells
// whether the count (countLength characters at countAt) comes after
// everything before it and reads in its own order; why says what is out of
// place.
bool countReadsLast(const QString& line, int countAt, int countLength, std::string& why)
{
    QTextLayout layout(line, QFont());
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine row = layout.createLine();
    row.setLineWidth(100000);
    layout.endLayout();

    qreal previousLeft = -1e9;
    for (int i = countAt; i < countAt + countLength; ++i) {
        const QRectF at = drawn(layout, i, 1);
        if (at.isEmpty()) {
            why = "no glyph for the count's character " + std::to_string(i - countAt);
            return false;
        }
        if (at.left() <= previousLeft) {
            why = "the count's characters are drawn out of order";
            return false;
        }
        previousLeft = at.left();
    }
    const QRectF before = drawn(layout, 0, countAt);
    const QRectF count = drawn(layout, countAt, countLength);
    if (!before.isEmpty() && before.right() > count.left() + 0.5) {
        why = "text of the name is drawn after the count starts";
        return false;
    }
    return true;
}

}

TEST(BidiIsolated, ACountAfterAnyNameKeepsItsPlaceAndOrder)
{
    const QString count = QStringLiteral("(12)");
    for (const Case& c : hostileNames()) {
        SCOPED_TRACE(c.what);
        std::string why;
        const QString line = Util::bidiIsolated(c.name) + count;
        EXPECT_TRUE(countReadsLast(line, line.size() - count.size(), count.size(), why)) << why;
    }
    // The check sees the fault it guards against: the override, bare.
    const QString bare = kRlo + QStringLiteral("ZQ-ecivres") + count;
    std::string why;
    EXPECT_FALSE(countReadsLast(bare, bare.size() - count.size(), count.size(), why));
}

TEST(BidiIsolated, NamesListedOneAfterAnotherKeepTheirOrder)
{
    // A name after a hostile one is still drawn after all of it, and in its
    // own order.
    const QString next = QStringLiteral("(12)");
    for (const Case& c : hostileNames()) {
        SCOPED_TRACE(c.what);
        const QString first = Util::bidiIsolated(c.name) + ", ";
        const QString line = first + Util::bidiIsolated(next);
        std::string why;
        EXPECT_TRUE(countReadsLast(line, first.size() + 1, next.size(), why)) << why;
    }
}

TEST(BidiIsolated, TheClosingMarkEndsTheName)
{
    for (const Case& c : hostileNames()) {
        SCOPED_TRACE(c.what);
        const QString text = Util::bidiIsolated(c.name);
        ASSERT_GE(text.size(), 2);
        EXPECT_EQ(QString(text.front()), kFsi);
        EXPECT_EQ(QString(text.back()), kPdi);
        // Isolates open and close in pairs, and only the last mark closes
        // the outer one; nothing ends the paragraph inside it.
        int depth = 0;
        for (int i = 0; i < text.size(); ++i) {
            const QString ch(text[i]);
            if (ch == kLri || ch == kRli || ch == kFsi)
                ++depth;
            else if (ch == kPdi)
                --depth;
            EXPECT_NE(text[i].direction(), QChar::DirB) << "a paragraph break at " << i;
            if (i + 1 < text.size()) {
                EXPECT_GT(depth, 0) << "the outer isolate closed at " << i;
            }
        }
        EXPECT_EQ(depth, 0);
    }
}

TEST(BidiIsolated, WhatTheNameShowsIsKept)
{
    struct Row {
        const char* what;
        QString name;
        QString shown;
    };
    const std::vector<Row> rows = {
        { "plain", QStringLiteral("Game-01"), kFsi + QStringLiteral("Game-01") + kPdi },
        { "empty", "", kFsi + kPdi },
        { "its own override kept, closed by the isolate", kRlo + QStringLiteral("ab"),
          kFsi + kRlo + QStringLiteral("ab") + kPdi },
        { "a stray pop-isolate dropped", QStringLiteral("a") + kPdi + QStringLiteral("b"), kFsi + QStringLiteral("ab") + kPdi },
        { "an open isolate closed", kRli + QStringLiteral("ab"), kFsi + kRli + QStringLiteral("ab") + kPdi + kPdi },
        { "a closed isolate kept", kLri + QStringLiteral("a") + kPdi, kFsi + kLri + QStringLiteral("a") + kPdi + kPdi },
        { "a line break made a blank", QStringLiteral("a\nb"), kFsi + QStringLiteral("a b") + kPdi },
        { "a tab kept", QStringLiteral("a\tb"), kFsi + QStringLiteral("a\tb") + kPdi },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(Util::bidiIsolated(r.name), r.shown);
    }
}
