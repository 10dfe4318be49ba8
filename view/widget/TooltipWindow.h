#pragma once
#include <QPoint>
#include <QWidget>

class QLabel;

// The client's own hover tooltip: a rounded white bubble 250 px wide whose
// plain text wraps, kept on the screen.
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

    static constexpr int kWidth = 250;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_label = nullptr;
    QPoint m_anchor;
};
