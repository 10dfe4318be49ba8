#pragma once
#include <QLayout>
#include <QList>
#include <QStyle>

// Places its items left to right in rows and starts a new row when the next
// item does not fit, like words in a paragraph; its height follows from its
// width. A negative spacing comes from the parent (its style's layout
// spacing, or the parent layout's spacing), else from the item's style.
class FlowLayout : public QLayout {
public:
    FlowLayout(int margin, int hSpacing, int vSpacing);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    void setGeometry(const QRect& rect) override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

    int horizontalSpacing() const;
    int verticalSpacing() const;

private:
    // Lays the items out in rect (only measures in test mode); returns the
    // height that rect needs from its top, margins included.
    int arrangeItems(const QRect& rect, bool testOnly) const;
    int spacingFromParent(QStyle::PixelMetric metric) const;

    QList<QLayoutItem*> m_items;
    int m_hSpacing;
    int m_vSpacing;
};
