#pragma once
#include "ZorBaseView.h"

// The news banner of the device page (placeholder until its screen is built).
class MarqueeNewsView : public ZorBaseView {
    Q_OBJECT
public:
    explicit MarqueeNewsView(QWidget* parent = nullptr);
};
