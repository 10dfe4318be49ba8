#pragma once
#include <QPoint>
#include <QWidget>

class QLabel;

// The client's own hover tooltip: a rounded white bubble, 250 px wide or as
// wide as its longest line, kept on the screen.
class TooltipWindow : public QWidget {
    Q_OBJECT
public:
    explicit TooltipWindow(QWidget* parent);

    // Moves the bubble (keeping its size) so that its horizontal centre is at
    // the anchor's x and its bottom edge at the anchor's y (global).
    void showAt(const QPoint& anchor);
    void setText(const QString& text);
    QString text() const;
    QLabel* label() const { return m_label; }
    QPoint anchor() const { return m_anchor; }

    static constexpr int kMinWidth = 250;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The label's margins inside the bubble and a little room.
    static constexpr int kTextMargins = 14 * 2 + 8;
    QLabel* m_label = nullptr;
    QPoint m_anchor;
};
