#pragma once
#include <memory>

#include "RedeemCenterViewModel.h"
#include "ZorBaseWindow.h"

class QButtonGroup;
class QStackedWidget;
class RedeemCenterAddNewView;
class RedeemCenterRedeemRecordView;
class RedeemCenterRenewalView;

// The redeem centre, view type 24: tabs on the left for codes that add
// devices, codes that renew devices and the redemption history; the chosen
// page on the right.
class RedeemCenterWindow : public ZorBaseWindow, public RedeemCenterViewModel::Delegate {
    Q_OBJECT
public:
    enum Tab { AddNewTab = 0, RenewalTab = 1, RecordTab = 2 };

    explicit RedeemCenterWindow(OpenParams params);
    ~RedeemCenterWindow() override;

    QButtonGroup* tabs() const { return m_tabs; }
    QStackedWidget* pages() const { return m_pages; }
    RedeemCenterAddNewView* addNewView() const { return m_addNewView; }
    RedeemCenterRenewalView* renewalView() const { return m_renewalView; }
    RedeemCenterRedeemRecordView* recordView() const { return m_recordView; }

private Q_SLOTS:
    void onTabClicked(int id);

private:
    void setupUi();

    QButtonGroup* m_tabs = nullptr;
    QStackedWidget* m_pages = nullptr;
    RedeemCenterAddNewView* m_addNewView = nullptr;
    RedeemCenterRenewalView* m_renewalView = nullptr;
    RedeemCenterRedeemRecordView* m_recordView = nullptr;
    std::shared_ptr<RedeemCenterViewModel> m_viewModel;
};
