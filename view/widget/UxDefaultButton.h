#pragma once
#include <QPushButton>

class QGraphicsOpacityEffect;

// Base of every ordinary button: dims while held down.
class UxDefaultButton : public QPushButton {
    Q_OBJECT
public:
    explicit UxDefaultButton(QWidget* parent = nullptr);

    qreal opacity() const;

private:
    QGraphicsOpacityEffect* m_effect = nullptr;
};
