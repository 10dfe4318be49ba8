/*
 * Runs the IP-proxy operation dialog. A pair of state radio buttons chooses whether the list shows
 * devices with the proxy on or off, a combo box narrows the list to one device group, and the
 * ticked rows are the targets of open, close and switch IP. User actions become the window's
 * signals, which are connected back to its own handlers. Those handlers keep m_state,
 * m_groupIndex, m_devices and m_groups and rebuild the current list from them. The view model
 * supplies data through setDeviceList and updateDevice and receives the ticked ids of the list on
 * show. IpAgentDeviceWigItem is one row: check mark, picture, name, proxy time and, on the on
 * list, the proxy IP.
 */
#include "IpAgentOpWindow.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "DeviceGroupModel.h"
#include "DownloadedImage.h"
#include "ElidedText.h"
#include "IPProxyModel.h"
#include "IpAgentDeviceGroupList.h"
#include "Log.h"
#include "UxDefaultButton.h"
#include "ViewHelpers.h"
#include "netutil.h"
#include "utils.h"

namespace {

// Rows of the on list have a third line with the proxy IP, which is why they are 72 high against
// 52 for the two-line off rows.
constexpr int kOnRowHeight = 72;
constexpr int kOffRowHeight = 52;
constexpr int kIconSize = 14;

// A plain-text label, left-aligned and vertically centred, named for the stylesheet.
QLabel* centredLabel(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

}

// ---------------------------------------------------------------------------

IpAgentDeviceWigItem::IpAgentDeviceWigItem(const IpAgentOpDeviceInfo& info, bool agentRow)
    : QWidget(nullptr)
    , m_info(info)
    , m_agentRow(agentRow)
{
    QVBoxLayout* layout = newVBoxLayout();
    layout->setContentsMargins(8, 0, 8, 0);
    setLayout(layout);

    QHBoxLayout* first = newHBoxLayout();
    m_check = new QLabel(this);
    m_check->setObjectName(QStringLiteral("checkIconLbl"));
    m_check->setFixedSize(16, 16);
    // The tick is the label's "checked" property, which the stylesheet styles; isChecked reads it
    // back, so the property is the row's only tick state.
    m_check->setProperty("checked", false);
    first->addWidget(m_check, 0, Qt::AlignVCenter);
    first->addSpacing(4);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(kIconSize, kIconSize);
    first->addWidget(m_icon, 0, Qt::AlignVCenter);
    first->addSpacing(4);
    auto* name = new ElidedLineLabel(this);
    name->setObjectName(QStringLiteral("nameLbl"));
    name->setTextFormat(Qt::PlainText);
    name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_name = name;
    first->addWidget(m_name, 1, Qt::AlignVCenter);
    layout->addLayout(first);

    QHBoxLayout* second = newHBoxLayout();
    second->addSpacing(20);
    m_timeTips = centredLabel(QStringLiteral("timeTipsLbl"), this);
    second->addWidget(m_timeTips);
    second->addStretch();
    m_time = centredLabel(QStringLiteral("timeLbl"), this);
    second->addWidget(m_time);
    layout->addLayout(second);

    // Only rows built for the on list get the IP line; elsewhere m_agentIp stays null, and
    // showTexts checks for that.
    if (m_agentRow) {
        QHBoxLayout* third = newHBoxLayout();
        third->addSpacing(20);
        auto* tips = centredLabel(QStringLiteral("agentTipsLbl"), this);
        tips->setText(tr("IP proxy enabled"));
        third->addWidget(tips);
        third->addStretch();
        m_agentIp = centredLabel(QStringLiteral("agentIPLbl"), this);
        third->addWidget(m_agentIp);
        layout->addLayout(third);
    }
    // The texts go in first, since the picture may arrive later from a download.
    showTexts();

    // The recharge type's picture wins over the device's. With neither, the default picture shows
    // at once and nothing is downloaded.
    const std::string url = !m_info.rechargeTypeIcon.empty() ? m_info.rechargeTypeIcon : m_info.icon;
    if (url.empty()) {
        showIcon(QImage());
    } else {
        auto* downloader = Util::Net::Downloader::create();
        connect(downloader, &Util::Net::Downloader::finishSig, this, &IpAgentDeviceWigItem::onIconDownloaded);
        downloader->start(url);
    }
}

void IpAgentDeviceWigItem::onIconDownloaded(bool success, std::string url, std::string out_content)
{
    // decodeDownloadedImage takes the download's outcome and calls the lambda with the image to
    // show; showIpAgentDeviceIcon shows a null image as the default picture.
    decodeDownloadedImage(this, success, std::move(url), std::move(out_content),
                          [this](const QImage& image) { showIcon(image); });
}

void IpAgentDeviceWigItem::showTexts()
{
    m_name->setText(m_info.name);
    // The proxy counts as running while the current seconds are below its expiry. For example,
    // with an expiry of 1000, a time of 400 shows the remaining-time tip with a duration, and a
    // time of 1000 shows the not-enabled tip with an empty time.
    const bool running = IPProxy::nowSeconds() < m_info.proxyExpire;
    m_timeTips->setText(running ? tr("IP agent Remaining time") : tr("Not enabled IP proxy"));
    m_time->setText(running ? Util::durationText(m_info.proxyExpire) : QString());
    // Only rows that have the IP line.
    if (m_agentIp)
        m_agentIp->setText(tr("Current device IP:") + QString::fromStdString(m_info.proxyIp));
}

void IpAgentDeviceWigItem::showIcon(const QImage& image)
{
    showIpAgentDeviceIcon(m_icon, image);
}

void IpAgentDeviceWigItem::setInfo(const IpAgentOpDeviceInfo& info)
{
    // Only the texts are redrawn; the picture and the tick stay as they are.
    m_info = info;
    showTexts();
}

bool IpAgentDeviceWigItem::isChecked() const
{
    return m_check->property("checked").toBool();
}

void IpAgentDeviceWigItem::setChecked(bool checked)
{
    m_check->setProperty("checked", checked);
    // A changed dynamic property does not restyle the label by itself; repolish makes the
    // stylesheet apply the new value.
    repolish(m_check);
}

// ---------------------------------------------------------------------------

IpAgentOpWindow::IpAgentOpWindow(OpenParams params)
    : ZorBaseWindow(std::move(params), false)
    , m_viewModel(std::make_shared<IpAgentOpViewModel>(this))
{
    // setupUi runs first, so the click below finds its connections.
    setupUi();
    m_viewModel->init(initParams());
    // The click checks the on button and, through sigAgentState, runs onAgentState(true), which
    // fills the combo box and builds the on list.
    m_agentOn->click();
}

IpAgentOpWindow::~IpAgentOpWindow() = default;

void IpAgentOpWindow::setupUi()
{
    loadStyleSheet(QStringLiteral(":/style/ipagentopwindow.qss"));
    setFixedSize(500, 392);

    QVBoxLayout* main = newVBoxLayout();
    setLayout(main);
    main->addWidget(newDialogTitleBar(this, tr("IP Agent")));

    QVBoxLayout* body = newVBoxLayout();
    body->setContentsMargins(16, 0, 16, 0);
    main->addLayout(body);

    // Operation bar.
    auto* opBar = new QWidget(this);
    opBar->setFixedHeight(40);
    QHBoxLayout* opLayout = newHBoxLayout();
    opBar->setLayout(opLayout);
    opLayout->addStretch();
    m_opClose = new UxDefaultButton(opBar);
    m_opClose->setObjectName(QStringLiteral("opCloseBtn"));
    m_opClose->setText(tr("close ip agent"));
    m_opClose->setIcon(QIcon(QStringLiteral(":/img/icon_close_16.png")));
    m_opClose->setFixedHeight(24);
    // onAgentState shows exactly one of close and open; before that only open is shown.
    m_opClose->hide();
    opLayout->addWidget(m_opClose);
    m_opOpen = new UxDefaultButton(opBar);
    m_opOpen->setObjectName(QStringLiteral("opOpenBtn"));
    m_opOpen->setText(tr("open ip agent"));
    m_opOpen->setIcon(QIcon(QStringLiteral(":/img/icon_using_16.png")));
    m_opOpen->setFixedHeight(24);
    opLayout->addWidget(m_opOpen);
    body->addWidget(opBar);

    // Middle row: the state panel and the selection panel.
    QHBoxLayout* middle = newHBoxLayout();
    auto* stateWig = new QWidget(this);
    stateWig->setObjectName(QStringLiteral("stateWig"));
    stateWig->setAttribute(Qt::WA_StyledBackground);
    stateWig->setFixedWidth(160);
    QVBoxLayout* stateLayout = newVBoxLayout();
    stateLayout->setContentsMargins(8, 12, 8, 12);
    stateWig->setLayout(stateLayout);
    auto* stateTitle = new QLabel(tr("IP agent state"), stateWig);
    stateTitle->setObjectName(QStringLiteral("stateTitleLbl"));
    stateLayout->addWidget(stateTitle);
    stateLayout->addSpacing(8);
    m_agentOn = new QRadioButton(tr("agent on"), stateWig);
    m_agentOn->setFixedHeight(32);
    m_agentOff = new QRadioButton(tr("agent off"), stateWig);
    m_agentOff->setFixedHeight(32);
    stateLayout->addWidget(m_agentOn);
    stateLayout->addWidget(m_agentOff);
    stateLayout->addStretch();
    // Exclusive group: checking one state button unchecks the other.
    m_stateGroup = new QButtonGroup(this);
    m_stateGroup->setExclusive(true);
    m_stateGroup->addButton(m_agentOn);
    m_stateGroup->addButton(m_agentOff);
    middle->addWidget(stateWig);
    middle->addSpacing(8);

    auto* selectWig = new QWidget(this);
    selectWig->setObjectName(QStringLiteral("selectWig"));
    selectWig->setAttribute(Qt::WA_StyledBackground);
    QVBoxLayout* selectLayout = newVBoxLayout();
    selectLayout->setContentsMargins(12, 8, 12, 0);
    selectLayout->setSpacing(4);
    selectWig->setLayout(selectLayout);
    QHBoxLayout* comboRow = newHBoxLayout();
    m_groupCombo = new QComboBox(selectWig);
    m_groupCombo->setFixedSize(110, 18);
    comboRow->addWidget(m_groupCombo);
    comboRow->addStretch();
    m_selectAll = new QRadioButton(tr("select all"), selectWig);
    // The only radio button of its row: a click toggles it like a check box.
    m_selectAll->setAutoExclusive(false);
    comboRow->addWidget(m_selectAll);
    selectLayout->addLayout(comboRow);
    // Index 0 of the stack holds the on list and index 1 the off list; rebuildList switches
    // between them by m_state.
    m_stack = new QStackedWidget(selectWig);
    m_onList = new QListWidget(m_stack);
    m_offList = new QListWidget(m_stack);
    m_stack->addWidget(m_onList);
    m_stack->addWidget(m_offList);
    selectLayout->addWidget(m_stack);
    selectLayout->addSpacing(1);
    middle->addWidget(selectWig, 1);
    body->addLayout(middle, 1);

    // Bottom bar.
    body->addSpacing(1);
    auto* bottom = new QWidget(this);
    bottom->setFixedHeight(48);
    QHBoxLayout* bottomLayout = newHBoxLayout();
    bottom->setLayout(bottomLayout);
    m_count = new QLabel(bottom);
    m_count->setObjectName(QStringLiteral("countLbl"));
    // Rich text, so that refreshCount can colour the caption and the number separately.
    m_count->setTextFormat(Qt::RichText);
    bottomLayout->addWidget(m_count);
    bottomLayout->addStretch();
    m_switchIp = new UxDefaultButton(bottom);
    m_switchIp->setObjectName(QStringLiteral("switchIPBtn"));
    m_switchIp->setText(tr("switch IP"));
    m_switchIp->setFixedSize(116, 32);
    // Stays off until refreshCount finds ticked rows in the on state.
    m_switchIp->setEnabled(false);
    bottomLayout->addWidget(m_switchIp);
    body->addWidget(bottom);
    body->addSpacing(0);
    // Shows a count of zero, since neither list has rows yet.
    refreshCount();

    // rebuildList blocks these index changes while it refills the box.
    connect(m_groupCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, &IpAgentOpWindow::sigChangeGroup);
    connect(m_selectAll, &QRadioButton::clicked, this, &IpAgentOpWindow::sigSelectAll);
    connect(m_agentOn, &QRadioButton::clicked, this, [this] {
        LOG_INFO("agent on btn clicked");
        Q_EMIT sigAgentState(true);
    });
    connect(m_agentOff, &QRadioButton::clicked, this, [this] {
        LOG_INFO("agent off btn clicked");
        Q_EMIT sigAgentState(false);
    });
    connect(m_opOpen, &QPushButton::clicked, this, [this] {
        LOG_INFO("op open agent btn clicked");
        Q_EMIT sigAgentOp(true);
    });
    connect(m_opClose, &QPushButton::clicked, this, [this] {
        LOG_INFO("op close agent btn clicked");
        Q_EMIT sigAgentOp(false);
    });
    connect(m_switchIp, &QPushButton::clicked, this, [this] {
        LOG_INFO("switch ip btn clicked");
        Q_EMIT sigSwitchIP();
    });
    for (QListWidget* list : { m_onList, m_offList }) {
        // Rows are selected exactly while checked, several at once.
        list->setSelectionMode(QAbstractItemView::MultiSelection);
        connect(list, &QListWidget::itemClicked, this, &IpAgentOpWindow::toggleRow);
        connect(list, &QListWidget::itemDoubleClicked, this, &IpAgentOpWindow::toggleRow);
    }

    connect(this, &IpAgentOpWindow::sigAgentState, this, &IpAgentOpWindow::onAgentState);
    connect(this, &IpAgentOpWindow::sigChangeGroup, this, &IpAgentOpWindow::onChangeGroup);
    connect(this, &IpAgentOpWindow::sigSelectAll, this, &IpAgentOpWindow::onSelectAll);
    connect(this, &IpAgentOpWindow::sigDeviceItemClicked, this, &IpAgentOpWindow::onDeviceItemClicked);
    // Open and close act on the rows ticked in the list on show at the moment the signal fires.
    connect(this, &IpAgentOpWindow::sigAgentOp, this, [this](bool on) {
        if (on)
            m_viewModel->openIpProxy(checkedIds());
        else
            m_viewModel->stopIpProxy(checkedIds());
    });
    // Switch IP also takes the ticked ids of the list on show.
    connect(this, &IpAgentOpWindow::sigSwitchIP, this, [this] { m_viewModel->changeIpAddress(checkedIds()); });
}

QListWidget* IpAgentOpWindow::currentList() const
{
    // Any state other than 1 counts as off.
    return m_state == 1 ? m_onList : m_offList;
}

std::vector<IpAgentDeviceWigItem*> IpAgentOpWindow::rows() const
{
    std::vector<IpAgentDeviceWigItem*> out;
    QListWidget* list = currentList();
    for (int i = 0; i < list->count(); ++i)
        if (auto* row = qobject_cast<IpAgentDeviceWigItem*>(list->itemWidget(list->item(i))))
            out.push_back(row);
    return out;
}

std::vector<std::string> IpAgentOpWindow::checkedIds() const
{
    std::vector<std::string> ids;
    for (auto* row : rows())
        if (row->isChecked())
            ids.push_back(row->info().id.toStdString());
    return ids;
}

void IpAgentOpWindow::refreshCount()
{
    const auto all = rows();
    const long count = std::count_if(all.begin(), all.end(), [](auto* r) { return r->isChecked(); });
    m_count->setText(tr("<font color=#8E8E93 font-size=12px>selected devices </font>")
                     + QStringLiteral("<font color=#6F4ACA font-size=12px>%1</font>").arg(count));
    // Switch IP needs at least one ticked row and the on state; for example, three ticked rows in
    // the off list leave the button disabled.
    m_switchIp->setEnabled(count != 0 && m_state == 1);
}

bool IpAgentOpWindow::inSelectedGroup(const IpAgentOpDeviceInfo& info) const
{
    // Index 0 is "My Devices", which takes every device; a negative index does the same.
    if (m_groupIndex <= 0)
        return true;
    // Each entry after "My Devices" bears its group's name and shows that
    // group's devices, so what is picked is what the entry says. "no_group",
    // wherever the server lists it, also takes the devices of no listed group.
    const size_t at = static_cast<size_t>(m_groupIndex - 1);
    // A combo index past the end of the group list takes no device.
    if (at >= m_groups.size())
        return false;
    const std::string& id = m_groups[at].id;
    if (info.groupId == id)
        return true;
    return id == DeviceGroupModel::kNoGroupId
        && std::none_of(m_groups.begin(), m_groups.end(), [&](const auto& g) { return g.id == info.groupId; });
}

void IpAgentOpWindow::rebuildList(bool withCombo)
{
    if (withCombo) {
        // Filling the box selects its first entry, which runs the group
        // change with index 0 (and rebuilds the list through it).
        const QSignalBlocker block(m_groupCombo);
        // With the box's signals blocked, neither clear nor the first addItem reaches
        // onChangeGroup.
        m_groupCombo->clear();
        m_groupCombo->addItem(tr("My Devices"));
        for (const auto& g : m_groups)
            m_groupCombo->addItem(QString::fromStdString(g.name));
        m_groupCombo->setCurrentIndex(0);
        // Set by hand, because the blocked signal does not update it.
        m_groupIndex = 0;
    }
    const bool on = m_state == 1;
    QListWidget* list = currentList();
    // Only the list on show is rebuilt, and each of its rows starts unticked.
    list->clear();
    for (const auto& info : m_devices) {
        // A device shows only in the list that matches its proxy state, and only when it belongs
        // to the chosen group.
        if (!inSelectedGroup(info) || info.proxyEnabled != on)
            continue;
        auto* item = new QListWidgetItem(list);
        item->setSizeHint(QSize(0, on ? kOnRowHeight : kOffRowHeight));
        // The on flag also tells the row to add its IP line.
        list->setItemWidget(item, new IpAgentDeviceWigItem(info, on));
    }
    m_stack->setCurrentIndex(on ? 0 : 1);
    {
        // The new rows are all unticked, so select all is cleared here with its signals blocked.
        const QSignalBlocker block(m_selectAll);
        m_selectAll->setChecked(false);
    }
    refreshCount();
}

void IpAgentOpWindow::setDeviceList(const std::vector<IpAgentOpDeviceInfo>& devices,
                                    const std::vector<CommonDataType::DeviceGroup>& groups)
{
    m_devices = devices;
    m_groups = groups;
    // Group names may have changed, so the combo box is refilled and goes back to "My Devices".
    rebuildList(true);
}

void IpAgentOpWindow::setSelectedDevices(std::vector<std::string>, bool) { }

void IpAgentOpWindow::updateDevice(const IpAgentOpDeviceInfo& device)
{
    // A device that is not held already is ignored; no row is added for it.
    auto kept = std::find_if(m_devices.begin(), m_devices.end(), [&](const auto& d) { return d.id == device.id; });
    if (kept == m_devices.end())
        return;
    // A change of proxy state or group can move the device into or out of the list on show.
    const bool moved = kept->proxyEnabled != device.proxyEnabled || kept->groupId != device.groupId;
    *kept = device;
    // The rebuild keeps the chosen group but leaves every row of the list unticked.
    if (moved) {
        // The row changes lists (or groups): the list is built again.
        rebuildList(false);
        return;
    }
    // Otherwise the row is updated in place and keeps its tick. A device outside the list on show
    // has no row, and only m_devices changes.
    for (auto* row : rows())
        if (row->info().id == device.id)
            row->setInfo(device);
}

void IpAgentOpWindow::updateDeviceTimes(const std::vector<IpAgentOpDeviceInfo>&) { }

void IpAgentOpWindow::setGroupFilter(std::string) { }

void IpAgentOpWindow::onAgentState(bool on)
{
    // 1 means on; currentList and refreshCount test for that value.
    m_state = on ? 1 : 0;
    m_groupIndex = 0;
    m_opClose->setVisible(on);
    m_opOpen->setVisible(!on);
    // A state switch refills the combo box, returns to "My Devices" and drops every tick.
    rebuildList(true);
}

void IpAgentOpWindow::onChangeGroup(int index)
{
    // An index of -1 comes from a box with no current entry, and nothing is rebuilt for it.
    if (index < 0)
        return;
    m_groupIndex = index;
    // Keeps the state; the list is rebuilt with no rows ticked.
    rebuildList(false);
}

void IpAgentOpWindow::onSelectAll(bool checked)
{
    QListWidget* list = currentList();
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        if (auto* row = qobject_cast<IpAgentDeviceWigItem*>(list->itemWidget(item)))
            row->setChecked(checked);
        // Each item's selection follows its row's tick, and items without a row widget are still
        // selected or cleared.
        item->setSelected(checked);
    }
    refreshCount();
}

void IpAgentOpWindow::toggleRow(QListWidgetItem* item)
{
    // A null item, or one without a row widget, is ignored.
    auto* row = item ? qobject_cast<IpAgentDeviceWigItem*>(item->listWidget()->itemWidget(item)) : nullptr;
    if (!row)
        return;
    row->setChecked(!row->isChecked());
    // The selection is set to the new tick.
    item->setSelected(row->isChecked());
    // The row reaches onDeviceItemClicked, which updates select all and the count.
    Q_EMIT sigDeviceItemClicked(row);
}

void IpAgentOpWindow::onDeviceItemClicked(IpAgentDeviceWigItem* item)
{
    {
        const QSignalBlocker block(m_selectAll);
        // Unticking any row clears select all. Ticking sets it only once every row in the list is
        // ticked; for example, ticking the last of three unticked rows checks it.
        if (!item->isChecked()) {
            m_selectAll->setChecked(false);
        } else {
            const auto all = rows();
            if (std::all_of(all.begin(), all.end(), [](auto* r) { return r->isChecked(); }))
                m_selectAll->setChecked(true);
        }
    }
    refreshCount();
}
