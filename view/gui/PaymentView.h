#pragma once
#include "ZorBaseView.h"

namespace Payment {

// The purchase page of the main window (index 1 of its page stack). An empty
// page until the purchase work fills it; reloadPage only records its tab.
class PaymentView : public ZorBaseView {
    Q_OBJECT
public:
    PaymentView(OpenParams params, QWidget* parent);
    ~PaymentView() override;

    // Reloads the page and switches it to the tab.
    void reloadPage(int tab);

    // The tab of the last reloadPage; -1 before the first.
    int lastReloadTab() const { return m_lastReloadTab; }
    int reloadCount() const { return m_reloadCount; }

private:
    int m_lastReloadTab = -1;
    int m_reloadCount = 0;
};

}
