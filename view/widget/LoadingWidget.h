#pragma once
#include <QPixmap>
#include <QWidget>

class QLabel;
class QVariantAnimation;

// A spinning loading icon: one full turn per second, for the widget's life.
class LoadingWidget : public QWidget {
    Q_OBJECT
public:
    LoadingWidget(int iconSize, QWidget* parent = nullptr);

    QLabel* label() const { return m_label; }
    QVariantAnimation* animation() const { return m_animation; }

private:
    void showRotated(double degrees);

    QLabel* m_label = nullptr;
    QVariantAnimation* m_animation = nullptr;
    QPixmap m_icon;
};
