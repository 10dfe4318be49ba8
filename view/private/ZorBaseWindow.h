#pragma once
#include <QWidget>

// Base of the frameless, styled windows.
class ZorBaseWindow : public QWidget {
    Q_OBJECT
public:
    explicit ZorBaseWindow(QWidget* parent = nullptr);
};
