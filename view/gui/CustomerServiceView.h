#pragma once
#include "ZorBaseView.h"

// The customer-service page of the main window (placeholder until its screen is built).
class CustomerServiceView : public ZorBaseView {
    Q_OBJECT
public:
    explicit CustomerServiceView(QWidget* parent = nullptr);
};
