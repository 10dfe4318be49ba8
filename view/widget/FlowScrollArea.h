#pragma once
#include <QFrame>
#include <QList>

class QScrollArea;

// Items that wrap into rows (FlowLayout) in a scroll area without scroll
// bars; the wheel scrolls it. Filling it again keeps its layout and its
// vertical scroll position.
class FlowScrollArea : public QFrame {
    Q_OBJECT
public:
    explicit FlowScrollArea(QWidget* parent = nullptr);

    // The parent for the items.
    QWidget* content() const { return m_content; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // Lays these items out in order in place of the last ones (which the
    // caller deletes). The spacings count when the layout is first made.
    void setItems(const QList<QWidget*>& items, int hSpacing, int vSpacing);

private:
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
};
