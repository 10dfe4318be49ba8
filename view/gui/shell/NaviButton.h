#pragma once
#include <QIcon>
#include <QPushButton>

// A button of the navigation bar: its icon above, its text in the bottom
// 20 px. The icon is the button's own (the inherited one is not used) and is
// drawn Selected while the button is checked or held down. The bar's sheet
// picks the text's colour and font by the "checked" property.
class NaviButton : public QPushButton {
    Q_OBJECT
public:
    explicit NaviButton(QWidget* parent = nullptr);
    ~NaviButton() override;

    void setNaviIcon(const QIcon& icon);
    const QIcon& naviIcon() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon m_icon;
};
