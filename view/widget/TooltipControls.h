#pragma once
#include <QLabel>
#include <QPushButton>

class TooltipWindow;

// Where a control shows its bubble.
namespace TooltipPosition {
enum : int {
    Above = 0,       // centred, its bottom 10 px above the control's top
    BottomRight = 1, // its top-left corner at the control's bottom-right corner
    // any other value: where the bubble already is
};
}

// A push button with the client's hover tooltip.
class TooltipButton : public QPushButton {
    Q_OBJECT
public:
    explicit TooltipButton(QWidget* parent = nullptr);

    void setTooltip(const QString& text, int position);
    void setTooltipAlignment(Qt::Alignment alignment);
    void setTooltipFixedSize(int width, int height);
    TooltipWindow* tooltipWindow() const { return m_tooltip; }

protected:
    bool event(QEvent* event) override;

private:
    TooltipWindow* m_tooltip = nullptr;
    int m_position = TooltipPosition::Above;
};

// A label with the client's hover tooltip.
class TooltipLabel : public QLabel {
    Q_OBJECT
public:
    explicit TooltipLabel(QWidget* parent = nullptr);

    void setTooltip(const QString& text, int position);
    void setTooltipAlignment(Qt::Alignment alignment);
    void setTooltipFixedSize(int width, int height);
    TooltipWindow* tooltipWindow() const { return m_tooltip; }

protected:
    bool event(QEvent* event) override;

private:
    TooltipWindow* m_tooltip = nullptr;
    int m_position = TooltipPosition::Above;
};
