#pragma once
#include <QColor>
#include <QTimer>
#include <QWidget>

// An animated on/off switch: a rounded track and a round thumb that slides
// one pixel per 10 ms to the new side.
class SlideSwitchControl : public QWidget {
    Q_OBJECT
public:
    static constexpr double kThumbRadius = 8.3;

    SlideSwitchControl(bool checked, QColor offBackground, QColor onBackground, QColor thirdColor,
                       QColor thumbColor, double cornerRadius, qint16 width, qint16 height,
                       QWidget* parent = nullptr);

    // Sets the state and animates to it, without emitting toggled.
    void setToggle(bool checked);
    bool isToggled() const { return m_checked; }
    // The thumb's left edge (before painting clamps it to at least 1).
    double thumbX() const { return m_thumbX; }
    bool isAnimating() const { return m_timer.isActive(); }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

signals:
    // A click flipped the state.
    void toggled(bool checked);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void onTimeout();

private:
    bool m_checked;
    QColor m_offBackground;
    QColor m_onBackground;
    QColor m_thirdColor; // kept for callers that pass it; not painted
    QColor m_thumbColor;
    double m_cornerRadius;
    double m_thumbX = 0;
    double m_thumbY = 0;
    qint16 m_minHeight;
    qint16 m_minWidth;
    QTimer m_timer;
};
