// Flow layout geometry: rows, wrapping, spacing sources, height for width.
#include <memory>

#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "FlowLayout.h"

namespace {
// Counts live instances in alive, raised by the constructor and lowered by the destructor, so a
// test can see whether the layout deleted the items it held.
struct CountedItem : QSpacerItem {
    static inline int alive = 0;
    CountedItem()
        : QSpacerItem(5, 5)
    {
        ++alive;
    }
    ~CountedItem() override { --alive; }
};

// A child widget fixed at w by h, so its minimum and maximum are both that size and the layout
// places it at exactly w by h.
QWidget* card(QWidget* parent, int w, int h)
{
    auto* c = new QWidget(parent);
    c->setFixedSize(w, h);
    return c;
}
}

TEST(Flow, EmptyLayout)
{
    // The arguments are margin, horizontal spacing and vertical spacing, as the thumbnail grid
    // test confirms with 20, 19 and 15.
    FlowLayout layout(10, 5, 5);
    EXPECT_EQ(layout.contentsMargins(), QMargins(10, 10, 10, 10));
    // With no items the height is only the top and bottom margins, 10 + 10.
    EXPECT_EQ(layout.heightForWidth(300), 20);
    EXPECT_EQ(layout.minimumSize(), QSize(19, 19)); // from -1 x -1
    EXPECT_EQ(layout.sizeHint(), layout.minimumSize());
    EXPECT_TRUE(layout.hasHeightForWidth());
    EXPECT_EQ(layout.expandingDirections(), Qt::Orientations());
    EXPECT_EQ(layout.count(), 0);
    EXPECT_EQ(layout.itemAt(0), nullptr);
}

TEST(Flow, WrappingTable)
{
    struct Case {
        const char* name;
        int width;
        std::vector<QSize> items;
        std::vector<QPoint> positions;
        int height;
    };
    // An item wraps when its next x passes the rectangle's right(), which is width - 1: at width
    // 100 the second item's next x is 100, past 99, so it wraps; at 101 it is 100, not past 100,
    // so it stays. An item wider than the row still takes the first row at 0, 0.
    const Case cases[] = {
        { "second item wraps at 100", 100, { { 50, 10 }, { 50, 10 } }, { { 0, 0 }, { 0, 10 } }, 20 },
        { "both fit at 101", 101, { { 50, 10 }, { 50, 10 } }, { { 0, 0 }, { 50, 0 } }, 10 },
        { "wider than the row", 100, { { 150, 20 } }, { { 0, 0 } }, 20 },
        { "rows as tall as their tallest", 101,
          { { 50, 10 }, { 50, 30 }, { 50, 5 } }, { { 0, 0 }, { 50, 0 }, { 0, 30 } }, 35 },
    };
    for (const Case& c : cases) {
        QWidget host;
        auto* layout = new FlowLayout(0, 0, 0);
        std::vector<QWidget*> widgets;
        for (QSize s : c.items) {
            widgets.push_back(card(&host, s.width(), s.height()));
            layout->addWidget(widgets.back());
        }
        host.setLayout(layout);
        // The height is checked before any setGeometry, so it comes from the width alone.
        EXPECT_EQ(layout->heightForWidth(c.width), c.height) << c.name;
        layout->setGeometry(QRect(0, 0, c.width, 500));
        for (size_t i = 0; i < widgets.size(); ++i)
            EXPECT_EQ(widgets[i]->pos(), c.positions[i]) << c.name << " item " << i;
    }
}

TEST(Flow, MarginsAndSpacingOfTheThumbnailGrid)
{
    QWidget host;
    auto* layout = new FlowLayout(20, 19, 15);
    std::vector<QWidget*> cards;
    for (int i = 0; i < 5; ++i) {
        cards.push_back(card(&host, 100, 80));
        layout->addWidget(cards.back());
    }
    host.setLayout(layout);
    // 20 + 100 + 19 + 100 + 19 + 100 = 358 columns; the fourth needs 477.
    layout->setGeometry(QRect(0, 0, 400, 400));
    EXPECT_EQ(cards[0]->pos(), QPoint(20, 20));
    EXPECT_EQ(cards[1]->pos(), QPoint(139, 20));
    EXPECT_EQ(cards[2]->pos(), QPoint(258, 20));
    EXPECT_EQ(cards[3]->pos(), QPoint(20, 115));
    EXPECT_EQ(cards[4]->pos(), QPoint(139, 115));
    EXPECT_EQ(layout->heightForWidth(400), 20 + 80 + 15 + 80 + 20);
    // The minimum is the largest item, 100 by 80, plus 20 of margin on each side.
    EXPECT_EQ(layout->minimumSize(), QSize(140, 120));
    // An offset rectangle: the height is counted from its own top.
    EXPECT_EQ(layout->heightForWidth(400), 215);
    // The rectangle starts at y 50, so the first row sits at 50 + 20 = 70, while heightForWidth
    // stays 215.
    layout->setGeometry(QRect(0, 50, 400, 400));
    EXPECT_EQ(cards[0]->pos(), QPoint(20, 70));
}

TEST(Flow, NegativeSpacingComesFromTheParentOrTheItem)
{
    QWidget host;
    // A spacing of -1 is resolved from the parent: the parent widget's style metric, a parent
    // layout's spacing, or with no parent the item's style, each checked below.
    auto* layout = new FlowLayout(0, -1, -1);
    host.setLayout(layout);
    EXPECT_EQ(layout->horizontalSpacing(), host.style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, &host));
    EXPECT_EQ(layout->verticalSpacing(), host.style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, &host));

    QVBoxLayout outer;
    outer.setSpacing(7);
    auto* nested = new FlowLayout(0, -1, -1);
    outer.addLayout(nested);
    EXPECT_EQ(nested->horizontalSpacing(), 7);

    // With no parent the horizontal getter keeps -1, while the explicit vertical 3 is returned as
    // given.
    FlowLayout orphan(0, -1, 3);
    EXPECT_EQ(orphan.horizontalSpacing(), -1);
    EXPECT_EQ(orphan.verticalSpacing(), 3);
    // Without any parent the item's style decides the gap.
    QWidget holder; // owns the widgets; the layout itself has no parent
    QWidget* a = card(&holder, 40, 10);
    QWidget* b = card(&holder, 40, 10);
    orphan.addWidget(a);
    orphan.addWidget(b);
    orphan.setGeometry(QRect(0, 0, 500, 100));
    const int gap = a->style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Horizontal);
    EXPECT_EQ(b->x(), 40 + gap);
    // takeAt hands each item to the caller, which deletes it here; the widgets stay owned by
    // holder.
    delete orphan.takeAt(1);
    delete orphan.takeAt(0);
}

TEST(Flow, ItemAccessAndOwnership)
{
    auto host = std::make_unique<QWidget>();
    auto* layout = new FlowLayout(0, 0, 0);
    host->setLayout(layout);
    QWidget* a = card(host.get(), 10, 10);
    layout->addWidget(a);
    layout->addWidget(card(host.get(), 10, 10));
    // Out-of-range indexes give nullptr from both itemAt and takeAt and leave the count at 2.
    EXPECT_EQ(layout->itemAt(-1), nullptr);
    EXPECT_EQ(layout->itemAt(layout->count()), nullptr);
    EXPECT_EQ(layout->takeAt(-1), nullptr);
    EXPECT_EQ(layout->takeAt(2), nullptr);
    EXPECT_EQ(layout->count(), 2);
    EXPECT_EQ(layout->itemAt(0)->widget(), a);

    // The package views refill by removing item 0 until none is left.
    while (layout->count() != 0) {
        QLayoutItem* item = layout->itemAt(0);
        // removeItem only detaches the item, so it is deleted here; the widgets stay children of
        // host.
        layout->removeItem(item);
        delete item;
    }
    EXPECT_EQ(layout->count(), 0);

    // Deleting the layout deletes the items still in it.
    auto* other = new FlowLayout(0, 0, 0);
    other->addItem(new CountedItem);
    other->addItem(new CountedItem);
    EXPECT_EQ(CountedItem::alive, 2);
    delete other;
    EXPECT_EQ(CountedItem::alive, 0);
}
