#pragma once
#include <QPushButton>

class QGraphicsOpacityEffect;

// A button that is dim at rest and bright under the mouse.
class HoveredButton : public QPushButton {
    Q_OBJECT
public:
    explicit HoveredButton(QWidget* parent = nullptr);

    qreal opacity() const;

signals:
    void sigHovered(bool hovered);

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QGraphicsOpacityEffect* m_effect = nullptr;
};
