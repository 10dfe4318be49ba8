#pragma once
#include <QColor>
#include <QLabel>

// A filled pill (a circle when square) in one colour; its text and frame are
// not painted.
class RoundLabel : public QLabel {
    Q_OBJECT
public:
    explicit RoundLabel(QWidget* parent = nullptr);

    // Stores the colour; the next paint uses it (no repaint is requested).
    void setColor(const QColor& color);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color; // invalid paints black
};
