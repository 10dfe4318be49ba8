#pragma once
#include <memory>

#include "IpAgentRunPageViewModel.h"
#include "ZorBaseView.h"

class QLabel;
class QPushButton;
class QWidget;
class SlideSwitchControl;

// The "IP Proxy" side panel of a device window: remaining service time, the
// on/off switch and the current address with its "change" button.
class IpAgentRunPageView : public ZorBaseView, public IpAgentRunPageViewModel::Delegate {
    Q_OBJECT
public:
    // params: the device window's open parameters; "id" names the device.
    IpAgentRunPageView(QWidget* parent, OpenParams params);
    ~IpAgentRunPageView() override;

    // Fills the page from the view model's state and shows it.
    void openView();

    // IpAgentRunPageViewModel::Delegate
    void onIpProxyDisabled(bool disabled) override;
    void onIpProxyEnabled(bool enabled) override;
    void updateRemainingTime() override;
    void updateCurrentIp(QString ip) override;

    std::shared_ptr<IpAgentRunPageViewModel> viewModel() const { return m_viewModel; }
    QLabel* remainingTimeLabel() const { return m_timeValueLbl; }
    QLabel* currentIpLabel() const { return m_currentIpLbl; }
    QWidget* operationRow() const { return m_opWig; }
    QWidget* currentIpRow() const { return m_currentIpWig; }
    QPushButton* changeButton() const { return m_changeBtn; }
    QPushButton* buyButton() const { return m_buyBtn; }
    SlideSwitchControl* switchControl() const { return m_switch; }

Q_SIGNALS:
    // "buy": the main window shows the IP-proxy purchase page.
    void sigBuy();

public Q_SLOTS:
    // Hides the page (its close button, or an accepted error dialog).
    void closeView() override;
    // The user moved the switch to enable.
    void onEnableAgent(bool enable);
    void onChangeIpAddress();

private:
    void setupUi();
    void refreshProxyState();
    void setSwitchSilently(bool on);

    std::shared_ptr<IpAgentRunPageViewModel> m_viewModel;
    QLabel* m_timeValueLbl = nullptr;
    QWidget* m_opWig = nullptr;
    QPushButton* m_changeBtn = nullptr;
    QPushButton* m_buyBtn = nullptr;
    SlideSwitchControl* m_switch = nullptr;
    QWidget* m_currentIpWig = nullptr;
    QLabel* m_currentIpLbl = nullptr;
    bool m_noMoreRemind = false;
};
