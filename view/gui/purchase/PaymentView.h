#pragma once
// The purchase page of the main window (index 1 of its page stack): buying
// new cloud phones (device type, package, quantity, coupon) and renewing
// chosen ones (device type, package, devices, coupon), with the server's
// price in a bar at the bottom and QR-code payment in a dialog over the page.
//
// Money is integer cents throughout; a price the server did not give is
// shown as none and never paid. One order per Pay click: the button stays
// disabled and the loading overlay up until the attempt ends, whichever way.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>

#include "PaymentCards.h"
#include "PaymentDialog.h"
#include "PaymentViewModel.h"
#include "ZorBaseView.h"

class HorizontalScrollArea;
class ItemGroup;
class LoadingWidget;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QVBoxLayout;
class TooltipLabel;

namespace Payment {

class CouponWidget;
class PayEditValidator;
class PayLineEdit;
class PaymentRenewalDeviceView;

class PaymentView : public ZorBaseView, public PaymentViewModel::Delegate {
    Q_OBJECT
public:
    enum Tab { BuyTab = 0, RenewTab = 1 };

    PaymentView(OpenParams params, QWidget* parent);
    ~PaymentView() override;

    // Reloads both lists and switches to the tab.
    void reloadPage(int tab);

    // The tab of the last reloadPage; -1 before the first.
    int lastReloadTab() const { return m_lastReloadTab; }
    int reloadCount() const { return m_reloadCount; }

    // PaymentViewModel::Delegate
    void onOrderGenerated(CommonDataType::QrcodeInfo order) override;
    void onQrcodeUpdated(CommonDataType::QrcodeInfo order) override;
    void onRechargesListLoaded(int kind, std::vector<PurchaseProduct> products) override;
    void onCouponSelected(CommonDataType::UserOrderDiscount discount) override;
    void onDevicesUpdated(std::vector<CommonDataType::Device> devices) override;
    void onPayFinished() override;
    void showLoading(bool show) override;
    void onOrderPaid(std::string orderId, bool paid) override;
    void onOrderCreated(std::string orderId, int timeLeft) override;
    void setCurrentPage(int page) override;
    void onStockRemainChanged(std::string mobileType, int remain) override;
    void setMoneyBarState(MoneyBarState state) override;
    void onPriceCalculated(CommonDataType::UserOrderDiscount discount, bool hasUserPreferentialType) override;

    // Parts, for the page's tests and screenshots.
    QTabWidget* tabs() const { return m_tabs; }
    QPushButton* payButton() const { return m_pay; }
    QPushButton* retryButton() const { return m_retry; }
    QLabel* moneyLabel() const { return m_money; }
    QLabel* beforeDiscountLabel() const { return m_beforeDiscount; }
    TooltipLabel* discountHint() const { return m_discountHint; }
    LoadingWidget* spinner() const { return m_spinner; }
    PayLineEdit* numberEdit() const { return m_number; }
    QPushButton* subButton() const { return m_sub; }
    QPushButton* addButton() const { return m_add; }
    QLabel* numberTips() const { return m_numberTips; }
    QLabel* renewCountLabel() const { return m_renewCount; }
    CouponWidget* couponWidget(int tab) const;
    PaymentRenewalDeviceView* renewalDevices() const { return m_renewalDevices; }
    std::vector<DevicePackageItem*> productCards(int tab) const;
    DevicePackageItem* selectedProductCard(int tab) const;
    // The package cards of the device type shown on that tab.
    std::vector<VipPackageItem*> packageCards(int tab) const;
    VipPackageItem* currentPackageCard(int tab) const;
    PaymentDialog* paymentDialog() const { return m_dialog; }
    std::optional<PurchaseMoney::Cents> payableAmount() const { return m_payable; }
    const std::vector<std::string>& selectedDeviceIds() const { return m_selectedIds; }
    const std::string& currentOrderId() const { return m_orderId; }
    int moneyBarState() const { return m_barState; }

Q_SIGNALS:
    void sigUpdateQrcode(CommonDataType::QrcodeInfo order);
    void sigOrderPaid(std::string orderId, bool paid);
    void sigOrderCreated(std::string orderId, int timeLeft);

public Q_SLOTS:
    // Asks the server for the price of the package and count on show; the
    // user's coupon choice goes with it when userChose.
    void calculatePrice(std::string preferentialType = std::string(), bool userChose = false);
    void startPay();
    void onDevicesSelectionChanged();
    void onDeviceListSelectionChanged(std::vector<std::string> ids);
    void onBuyNumberTextChanged(const QString& text);
    void onBuyNumberEditingFinished();
    void retryCalPrice();
    void showCouponDlg();
    void onCurrentPageChanged(int index);
    // The coupon dialog's answer.
    void onCouponSelected(bool selected, bool hasValidate, QString preferentialType);

private:
    // What one tab shows: its device-type cards and a package list per type
    // (rebuilt with each list), its coupon line (kept).
    struct TabParts {
        QVBoxLayout* host = nullptr;  // holds the rebuilt part at index 0
        QWidget* content = nullptr;   // the rebuilt part
        QHBoxLayout* cardRow = nullptr; // the device-type cards
        QStackedWidget* stack = nullptr; // a package list per device type
        CouponWidget* coupon = nullptr;
        ItemGroup* productGroup = nullptr;
        std::vector<ItemGroup*> packageGroups;
        std::vector<PackageItemList*> lists;
        QPointer<DevicePackageItem> selected;
    };

    void setupUi();
    QWidget* buildPriceBar();
    QWidget* buildBuyPage();
    QWidget* buildRenewPage();
    QWidget* buildOrderRow(TabParts& tab, QWidget* trailing, QVBoxLayout** lines);
    void rebuildPage(int kind);
    // The package card chosen on that tab, or none.
    VipPackageItem* packageOf(int tab) const;
    int quantity() const;
    // The minimum and maximum rule of the quantity; true when it changed the text.
    bool checkBuyNumber();
    void setQuantity(int n, bool blockSignals);
    void applyRenewFilter();
    void resetPrice();
    void applyPayEnabled();
    void setCouponLine(bool hasCoupon, int state, std::optional<PurchaseMoney::Cents> value);
    // Ends an attempt that could not start (no package, too few devices).
    void refusePay(const QString& message);

    std::shared_ptr<PaymentViewModel> m_viewModel;
    QTabWidget* m_tabs = nullptr;
    TabParts m_parts[2];
    QPointer<VipPackageItem> m_currentPackage;
    std::vector<std::string> m_selectedIds;
    CommonDataType::UserOrderDiscount m_lastResult;
    std::optional<PurchaseMoney::Cents> m_payable;
    bool m_listUpdated = false;
    bool m_paying = false;
    int m_barState = PaymentViewModel::Delegate::Idle;
    std::string m_orderId;
    QPointer<PaymentDialog> m_dialog;
    int m_lastReloadTab = -1;
    int m_reloadCount = 0;

    // The price bar.
    TooltipLabel* m_discountHint = nullptr;
    QLabel* m_beforeDiscount = nullptr;
    QLabel* m_money = nullptr;
    LoadingWidget* m_spinner = nullptr;
    QPushButton* m_retry = nullptr;
    QPushButton* m_pay = nullptr;

    // The buy tab's order row; the renewal tab's devices.
    PayLineEdit* m_number = nullptr;
    PayEditValidator* m_validator = nullptr;
    QPushButton* m_sub = nullptr;
    QPushButton* m_add = nullptr;
    QLabel* m_numberTips = nullptr;
    QLabel* m_renewCount = nullptr;
    PaymentRenewalDeviceView* m_renewalDevices = nullptr;
};

}
