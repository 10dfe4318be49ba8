#pragma once
#include "ZorBaseView.h"

// The main window's title bar (placeholder until its screen is built).
class TitlebarView : public ZorBaseView {
    Q_OBJECT
public:
    explicit TitlebarView(QWidget* parent = nullptr);

signals:
    void sigMinimized();
    void sigMaximized();
    void sigClosed();
};
