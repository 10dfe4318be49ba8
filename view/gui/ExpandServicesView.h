#pragma once
#include "ZorBaseView.h"

// The IP-proxy page of the main window (index 2 of its page stack). An empty
// page until the IP-proxy work fills it; reset only counts its calls.
class ExpandServicesView : public ZorBaseView {
    Q_OBJECT
public:
    explicit ExpandServicesView(QWidget* parent = nullptr);
    ~ExpandServicesView() override;

    // Clears the page's selection and reloads it.
    void reset();

    int resetCount() const { return m_resetCount; }

private:
    int m_resetCount = 0;
};
