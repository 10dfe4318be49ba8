#pragma once
#include <QFrame>

#include "ZorEventBus.h"

class NaviButton;
class QButtonGroup;

// The main window's navigation bar: the logo, four tabs (devices 0,
// purchase 1, IP proxy 2, customer service 3) and the Settings button, which
// opens the settings window and is never a tab.
class NavigateBar : public QFrame {
    Q_OBJECT
public:
    explicit NavigateBar(QWidget* parent = nullptr);
    ~NavigateBar() override;

    // The purchase page's tab asked for by the last ShowPurchasePage, used
    // when the purchase page is next entered from another page.
    int pendingPurchaseTab() const { return m_pendingPurchaseTab; }
    void setPendingPurchaseTab(int tab) { m_pendingPurchaseTab = tab; }

    QButtonGroup* tabGroup() const { return m_group; }
    NaviButton* settingButton() const { return m_settingBtn; }

Q_SIGNALS:
    void sigTabChanged(int id);
    // The help button was clicked (it also opens the FAQ and feedback window).
    void sigHelpClicked();
    void sigSettingClicked();

public Q_SLOTS:
    void onZorEvent(ZorEventDataType::ShowCustomerService);
    void onZorEvent(ZorEventDataType::ShowPurchasePage param);
    void onZorEvent(ZorEventDataType::ActivateExclusiveCustomerService);
    void onZorEvent(ZorEventDataType::ShowIpAgentService);

private:
    NaviButton* addButton(const QString& text, const QString& normalIcon, const QString& selectedIcon);

    int m_pendingPurchaseTab = 0;
    NaviButton* m_purchaseBtn = nullptr;
    NaviButton* m_ipAgentBtn = nullptr;
    NaviButton* m_customerServiceBtn = nullptr;
    NaviButton* m_settingBtn = nullptr;
    QButtonGroup* m_group = nullptr;
};
