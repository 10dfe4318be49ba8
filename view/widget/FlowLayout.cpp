/*
 * Wraps its items into rows in the order they were added. arrangeItems both measures and places:
 * heightForWidth runs it without moving anything, and setGeometry runs it for real. Spacing is
 * worked out for each item, first from the fixed values, then from the parent, then from the
 * item's style.
 */
#include "FlowLayout.h"

#include <algorithm>

#include <QApplication>
#include <QWidget>

FlowLayout::FlowLayout(int margin, int hSpacing, int vSpacing)
    : QLayout()
    , m_hSpacing(hSpacing)
    , m_vSpacing(vSpacing)
{
    setContentsMargins(margin, margin, margin, margin);
}

FlowLayout::~FlowLayout()
{
    // takeAt hands back the wrapper items; deleting them does not delete their widgets.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

int FlowLayout::count() const
{
    return m_items.size();
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.at(index);
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    // Claims no room beyond its hint in either direction; its height comes from heightForWidth
    // instead.
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    return arrangeItems(QRect(0, 0, width, 0), true);
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrangeItems(rect, false);
}

QSize FlowLayout::sizeHint() const
{
    return minimumSize();
}

QSize FlowLayout::minimumSize() const
{
    // The largest minimum width and the largest minimum height, each taken separately, plus the
    // margins: enough room for one item per row.
    QSize size;
    for (QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    size += QSize(m.left() + m.right(), m.top() + m.bottom());
    return size;
}

int FlowLayout::horizontalSpacing() const
{
    return m_hSpacing >= 0 ? m_hSpacing : spacingFromParent(QStyle::PM_LayoutHorizontalSpacing);
}

int FlowLayout::verticalSpacing() const
{
    return m_vSpacing >= 0 ? m_vSpacing : spacingFromParent(QStyle::PM_LayoutVerticalSpacing);
}

int FlowLayout::spacingFromParent(QStyle::PixelMetric metric) const
{
    QObject* p = parent();
    if (!p)
        return -1;
    if (p->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(p);
        return widget->style()->pixelMetric(metric, nullptr, widget);
    }
    return static_cast<QLayout*>(p)->spacing();
}

int FlowLayout::arrangeItems(const QRect& rect, bool testOnly) const
{
    int left = 0, top = 0, right = 0, bottom = 0;
    getContentsMargins(&left, &top, &right, &bottom);
    const QRect effective = rect.adjusted(left, top, -right, -bottom);
    int x = effective.x();
    int y = effective.y();
    int rowHeight = 0;

    for (QLayoutItem* item : m_items) {
        int hGap = horizontalSpacing();
        int vGap = verticalSpacing();
        // Items without a widget (spacers) ask the application's style.
        const QWidget* widget = item->widget();
        const QStyle* style = widget ? widget->style() : QApplication::style();
        if (hGap == -1)
            hGap = style->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Horizontal);
        if (vGap == -1)
            vGap = style->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Vertical);
        const QSize hint = item->sizeHint();

        int nextX = x + hint.width() + hGap;
        // A row wraps when the item's right edge would pass the rect's right edge, but rowHeight >
        // 0 keeps a row's first item in place even when it is wider. Example: width 100, no
        // margins, gap 10, three 40x20 items: the first two go at x 0 and 50, and the third would
        // end at 139, past 99, so it moves to (0, 30).
        if (nextX - hGap > effective.right() && rowHeight > 0) {
            x = effective.x();
            y = y + rowHeight + vGap;
            nextX = x + hint.width() + hGap;
            rowHeight = 0;
        }
        if (!testOnly)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x = nextX;
        rowHeight = std::max(rowHeight, hint.height());
    }
    // The bottom of the last row, measured from rect's top, plus the bottom margin; in the example
    // above, 30 + 20 = 50.
    return y + rowHeight - rect.y() + bottom;
}
