#pragma once
#include <QFrame>
#include <QSize>

class QScrollArea;
class QScrollBar;
class UxDefaultButton;

// A horizontal strip that scrolls by arrow buttons. Each arrow shows only
// while there is something to scroll to on its side; a placeholder of the
// same width keeps the space while the arrow is absent.
class HorizontalScrollArea : public QFrame {
    Q_OBJECT
public:
    explicit HorizontalScrollArea(QWidget* parent = nullptr);

    void setWidget(QWidget* widget);
    void setButtonSize(const QSize& size);
    // A non-empty path becomes that arrow's icon; an empty one keeps it.
    void setButtonIcons(const QString& left, const QString& right);
    // Forces one side (left when `left`) hidden, or releases it.
    void setButtonHidden(bool hidden, bool left);

    QScrollArea* scrollArea() const { return m_area; }
    QScrollBar* scrollBar() const { return m_bar; }
    UxDefaultButton* leftButton() const { return m_leftButton; }
    UxDefaultButton* rightButton() const { return m_rightButton; }
    QWidget* leftPlaceholder() const { return m_leftPlaceholder; }
    QWidget* rightPlaceholder() const { return m_rightPlaceholder; }

public slots:
    void onCheckShowButtons();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showSide(bool left, bool visible);

    QScrollArea* m_area = nullptr;
    QScrollBar* m_bar = nullptr;
    UxDefaultButton* m_leftButton = nullptr;
    UxDefaultButton* m_rightButton = nullptr;
    QWidget* m_leftPlaceholder = nullptr;
    QWidget* m_rightPlaceholder = nullptr;
    QSize m_buttonSize { 32, 32 };
    bool m_leftForcedHidden = false;
    bool m_rightForcedHidden = false;
};
