#pragma once
#include <memory>

#include "MainViewModel.h"
#include "ZorBaseWindow.h"
#include "ZorEventBus.h"

class NavigateBar;
class QStackedWidget;
class TitlebarView;

// The main window (view type 7): the navigation bar on the left, the title
// bar above a stack of four pages (devices, purchase, IP proxy, customer
// service). Its own close does not close it but applies the exit strategy;
// only a sign-out really closes it.
class MainWindow : public ZorBaseWindow, public MainViewModel::Delegate {
    Q_OBJECT
public:
    explicit MainWindow(OpenParams params);
    ~MainWindow() override;

    // Shows the purchase page: reloads it on the tab when it exists, else
    // creates it in place of its placeholder. The bar's checked tab stays.
    void showPaymentPage(int tab);

    void closeWindow() override;
    void hideWindow() override;
    void showWindow() override;

    QStackedWidget* pageStack() const { return m_stack; }
    NavigateBar* navigateBar() const { return m_navigateBar; }
    TitlebarView* titlebar() const { return m_titlebar; }
    bool isClosing() const { return m_closing; }

public Q_SLOTS:
    void onZorEvent(ZorEventDataType::ReloadPurchasePage);
    void onZorEvent(ZorEventDataType::ReloadIpAgentService);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setupUi();
    void onTabChanged(int id);
    void setupCouponRemind();

    std::shared_ptr<MainViewModel> m_viewModel;
    QStackedWidget* m_stack = nullptr;
    bool m_customerServicePageMade = false;
    bool m_closing = false;
    NavigateBar* m_navigateBar = nullptr;
    TitlebarView* m_titlebar = nullptr;
};
