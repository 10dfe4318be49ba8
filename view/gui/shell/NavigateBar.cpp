/*
 * Builds the main window's left column. It holds the logo, then four checkable tabs that a button
 * group keeps exclusive and reports by id through sigTabChanged, then the Settings and help
 * buttons. Those two stay outside the group and open their own windows through the view manager.
 * Event-bus events steer the bar from elsewhere: they either click a tab in code, so the same
 * idClicked path runs as for a user click, or relabel the customer-service tab. ShowPurchasePage
 * also records which purchase tab was asked for, for the owner to read.
 */
#include "NavigateBar.h"

#include <QButtonGroup>
#include <QVBoxLayout>

#include "NaviButton.h"
#include "ViewHelpers.h"
#include "ViewTypes.h"
#include "ZorApplication.h"
#include "ZorViewManager.h"

namespace {
// Every button, the logo included, has this height; NaviButton keeps the bottom 20 pixels for
// text, so each icon is painted into the top 35.
constexpr int kButtonHeight = 55;

// These are the ids the group reports through sigTabChanged, in the order devices, purchase, IP
// proxy, customer service.
enum TabId { kDevices = 0, kPurchase = 1, kIpAgent = 2, kCustomerService = 3 };
}

NavigateBar::NavigateBar(QWidget* parent)
    : QFrame(parent)
{
    loadWidgetStyleSheet(this, ":/style/navigatebar.qss");
    QVBoxLayout* layout = newVBoxLayout();
    setLayout(layout);

    layout->addSpacing(16);
    auto* logo = new NaviButton(this);
    logo->setObjectName("logobtn");
    logo->setFixedHeight(kButtonHeight);
    // The logo is a NaviButton only so that it is drawn the same way; being uncheckable, it never
    // takes part in tab selection.
    logo->setCheckable(false);
    logo->setChecked(false);
    QIcon logoIcon;
    // The same image is used for both modes, so the logo does not change while held down, when
    // NaviButton paints it Selected.
    logoIcon.addFile(":/img/pic_title_icon.png", QSize(), QIcon::Normal, QIcon::Off);
    logoIcon.addFile(":/img/pic_title_icon.png", QSize(), QIcon::Selected, QIcon::Off);
    logo->setNaviIcon(logoIcon);
    layout->addWidget(logo);
    layout->addSpacing(-6);

    m_group = new QButtonGroup(this);
    // Checking one tab unchecks the others, so exactly one tab stays checked at any time.
    m_group->setExclusive(true);

    NaviButton* devices = addButton(tr("Device Management"), ":/img/btn_device_manage_normal.png",
                                    ":/img/btn_device_manage_selected.png");
    devices->setObjectName("devicebtn");
    m_purchaseBtn = addButton(tr("Purchase"), ":/img/btn_purchase_normal.png", ":/img/btn_purchase_selected.png");
    m_purchaseBtn->setObjectName("purchasebtn");
    m_ipAgentBtn = addButton(tr("ip agent"), ":/img/btn_ipagent_normal.png", ":/img/btn_ipagent_selected.png");
    m_ipAgentBtn->setObjectName("ipagentbtn");
    m_customerServiceBtn = addButton(tr("Customer Service"), ":/img/btn_customer_service_normal.png",
                                     ":/img/btn_customer_service_selected.png");
    m_customerServiceBtn->setObjectName("customerservicebtn");
    // The ids are given explicitly rather than left to Qt's automatic numbering, so the enum alone
    // decides what sigTabChanged carries.
    m_group->addButton(devices, kDevices);
    m_group->addButton(m_purchaseBtn, kPurchase);
    m_group->addButton(m_ipAgentBtn, kIpAgent);
    m_group->addButton(m_customerServiceBtn, kCustomerService);
    NaviButton* const tabs[] = { devices, m_purchaseBtn, m_ipAgentBtn, m_customerServiceBtn };
    for (NaviButton* tab : tabs) {
        tab->setCheckable(true);
        // Only Devices starts checked. Changing the state fires toggled, which repolishes the
        // button so the sheet's checked style applies.
        tab->setChecked(tab == devices);
        layout->addWidget(tab);
        layout->addSpacing(20);
    }
    m_settingBtn = addButton(tr("Settings"), ":/img/btn_setting_normal.png", ":/img/btn_setting_selected.png");
    m_settingBtn->setObjectName("settingbtn");
    // Settings is uncheckable and kept out of the group, so clicking it never moves the tab
    // selection or emits sigTabChanged.
    m_settingBtn->setCheckable(false);
    layout->addWidget(m_settingBtn);
    layout->addSpacing(20);
    // The FAQ and feedback window: nothing else leads to it.
    NaviButton* help = addButton(tr("FAQ and Feedback"), ":/img/btn_customer_service_normal.png",
                                 ":/img/btn_customer_service_selected.png");
    help->setObjectName("helpbtn");
    help->setCheckable(false);
    layout->addWidget(help);
    layout->addStretch();
    // Opens a view with the main window as its opener. When there is no application instance or no
    // view manager, it does nothing.
    auto route = [](int viewType) {
        ZorApplication* app = ZorApplication::instance();
        if (std::shared_ptr<ZorViewManager> views = app ? app->viewManager() : nullptr)
            views->Route(viewType, OpenParams {}, ViewType::Main, false);
    };
    // The signal goes out before the window is routed, so listeners hear of the click first.
    connect(help, &QPushButton::clicked, this, [this, route]() {
        Q_EMIT sigHelpClicked();
        route(ViewType::Feedback);
    });

    // idClicked fires on clicks, whether by the user or by click(), but not on setChecked. Only
    // the four group buttons can emit sigTabChanged.
    connect(m_group, &QButtonGroup::idClicked, this, &NavigateBar::sigTabChanged);
    connect(m_settingBtn, &QPushButton::clicked, this, [this, route]() {
        Q_EMIT sigSettingClicked();
        route(ViewType::Setting);
    });
    // The bus subscriptions exist only when the application instance does; a bar built without it
    // has no event-driven navigation.
    if (ZorApplication* app = ZorApplication::instance()) {
        ZorEventBus* bus = app->eventBus().get();
        connect(bus, qOverload<ZorEventDataType::ShowCustomerService>(&ZorEventBus::sigOnZorEvent), this,
                qOverload<ZorEventDataType::ShowCustomerService>(&NavigateBar::onZorEvent));
        connect(bus, qOverload<ZorEventDataType::ShowPurchasePage>(&ZorEventBus::sigOnZorEvent), this,
                qOverload<ZorEventDataType::ShowPurchasePage>(&NavigateBar::onZorEvent));
        connect(bus, qOverload<ZorEventDataType::ActivateExclusiveCustomerService>(&ZorEventBus::sigOnZorEvent),
                this, qOverload<ZorEventDataType::ActivateExclusiveCustomerService>(&NavigateBar::onZorEvent));
        connect(bus, qOverload<ZorEventDataType::ShowIpAgentService>(&ZorEventBus::sigOnZorEvent), this,
                qOverload<ZorEventDataType::ShowIpAgentService>(&NavigateBar::onZorEvent));
    }
}

NavigateBar::~NavigateBar() = default;

NaviButton* NavigateBar::addButton(const QString& text, const QString& normalIcon, const QString& selectedIcon)
{
    auto* button = new NaviButton(this);
    button->setText(text);
    button->setFixedHeight(kButtonHeight);
    QIcon icon;
    icon.addFile(normalIcon, QSize(), QIcon::Normal, QIcon::Off);
    icon.addFile(selectedIcon, QSize(), QIcon::Selected, QIcon::Off);
    button->setNaviIcon(icon);
    return button;
}

void NavigateBar::onZorEvent(ZorEventDataType::ShowCustomerService)
{
    // click() checks the tab and emits idClicked, so the owner switches pages exactly as it would
    // after a user click.
    m_customerServiceBtn->click();
}

void NavigateBar::onZorEvent(ZorEventDataType::ShowPurchasePage param)
{
    // The tab is stored before the click, so it is already set when that click's sigTabChanged(1)
    // goes out.
    m_pendingPurchaseTab = param.tab;
    m_purchaseBtn->click();
}

void NavigateBar::onZorEvent(ZorEventDataType::ActivateExclusiveCustomerService)
{
    // Only the label changes; the tab keeps its id and its page.
    m_customerServiceBtn->setText(tr("Exclusive Customer Service"));
}

void NavigateBar::onZorEvent(ZorEventDataType::ShowIpAgentService)
{
    m_ipAgentBtn->click();
    // activateWindow works on the bar's top-level window, bringing the whole window forward along
    // with the tab switch.
    activateWindow();
}
