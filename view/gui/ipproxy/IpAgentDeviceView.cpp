/*
 * Builds the device picker: a scroll area whose column holds one collapsible group list per device
 * group, and a titled view around it. The view model drives it through the delegate calls.
 * refreshAllDevices rebuilds the groups and their rows, and the other calls update rows, ticks or
 * filter marks in place. One device can have rows in several groups, so ids are merged when the
 * selection is read. User ticks go back to the view model one group at a time, and the ticked ids
 * are reported upward. While the picker is hidden, outside selection changes are left for
 * showEvent to apply.
 */
#include "IpAgentDeviceView.h"

#include <set>
#include <unordered_set>
#include <utility>

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

#include "DeviceGroupColumn.h"
#include "IpAgentDeviceGroupList.h"
#include "Log.h"
#include "ViewHelpers.h"

IpAgentDeviceListView::IpAgentDeviceListView(QWidget* parent)
    : QScrollArea(parent)
    , m_viewModel(std::make_shared<IpAgentDeviceListViewModel>(this))
{
    // Handed to arrangeGroupLists on every refresh; being exclusive, at most one button in it can
    // be checked at a time.
    m_filterGroup = new QButtonGroup(this);
    m_filterGroup->setExclusive(true);
    loadWidgetStyleSheet(this, QStringLiteral(":/style/ipagentdevicelistview.qss"));
    m_content = new QWidget();
    m_layout = newVBoxLayout();
    m_layout->addStretch();
    m_content->setLayout(m_layout);
    setWidgetResizable(true);
    setWidget(m_content);
    // Runs last, since the view model gets this view as its delegate and may call back into it.
    m_viewModel->init(OpenParams());
}

IpAgentDeviceListView::~IpAgentDeviceListView() = default;

IpAgentDeviceGroupList* IpAgentDeviceListView::findGroupList(std::string groupId) const
{
    // Linear search; returns nullptr when no group has the id.
    for (auto* g : m_groups)
        if (g->groupId() == groupId)
            return g;
    return nullptr;
}

std::vector<std::string> IpAgentDeviceListView::selectedDeviceIds() const
{
    // The std::set drops the repeats of a device listed in several groups and sorts the rest, so
    // two results compare equal exactly when they hold the same ids.
    std::set<std::string> all;
    for (auto* g : m_groups)
        for (auto& id : g->selectedDeviceIds())
            all.insert(std::move(id));
    return { all.begin(), all.end() };
}

void IpAgentDeviceListView::refreshAllDevices(std::vector<IpAgentDeviceInfo> devices,
                                              std::vector<CommonDataType::DeviceGroup> groups)
{
    // The callback connects each group list it is handed, so that group's tick changes reach
    // onGroupItemSelectionChange.
    m_groups = arrangeGroupLists<IpAgentDeviceGroupList>(
        m_layout, groupColumnOrder(tr("My Devices"), groups), m_filterGroup, [this](IpAgentDeviceGroupList* g) {
            connect(g, &IpAgentDeviceGroupList::sigGroupItemSelectionChange, this,
                    &IpAgentDeviceListView::onGroupItemSelectionChange);
        });
    // Every row goes before any is added, so a device missing from the new data leaves no row
    // behind.
    for (auto* g : m_groups)
        g->clearItems();
    // A device gets a row in every list that listsOf returns for it.
    for (const auto& d : devices)
        for (auto* g : listsOf(d))
            g->addDevice(IpAgentDeviceItemInfo(d));
    for (auto* g : m_groups)
        g->refreshBody();
    // The new rows show the ticks made everywhere else. While hidden the
    // picker catches up when it is shown: rows ticked now would leave the
    // selection with the next hidden refresh.
    if (isVisible())
        catchUp();
}

void IpAgentDeviceListView::catchUp()
{
    const auto shared = m_viewModel->sharedSelection();
    const std::unordered_set<std::string> selected(shared.begin(), shared.end());
    for (auto* g : m_groups)
        g->followSelection(selected);
    // Both sides are sorted and free of repeats, so a plain comparison finds any change; an
    // unchanged selection emits nothing.
    if (selectedDeviceIds() != m_reported)
        report();
}

void IpAgentDeviceListView::report()
{
    // Kept so that catchUp can skip a report that would repeat this one.
    m_reported = selectedDeviceIds();
    Q_EMIT sigSelectionDeviceChanged(m_reported);
}

void IpAgentDeviceListView::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    // Changes made while hidden were not applied: a group that wrote its
    // stale ticks back would tick again what was unticked elsewhere.
    catchUp();
}

std::vector<IpAgentDeviceGroupList*> IpAgentDeviceListView::listsOf(const IpAgentDeviceInfo& device) const
{
    return listsOfDevice<IpAgentDeviceGroupList>([this](const std::string& id) { return findGroupList(id); },
                                                 device.groupId, device.isAccreditedDevice);
}

void IpAgentDeviceListView::onGroupItemSelectionChange(std::string groupId)
{
    IpAgentDeviceGroupList* g = findGroupList(groupId);
    // A signal from a group that is not in m_groups is logged and dropped.
    if (!g) {
        LOG_ERROR("unknown groupId {}", groupId);
        return;
    }
    // Both the ticked and the unticked ids of this one group are written, so untickings count too;
    // other groups are not read.
    writeGroupSelection(*m_viewModel, g->selectedDeviceIds(), g->unselectedDeviceIds());
}

void IpAgentDeviceListView::refreshDeviceSelectedState(std::vector<std::string> deviceIds, bool selected)
{
    // When hidden, nothing is applied; catchUp in showEvent later reads the whole selection from
    // the view model.
    if (!isVisible())
        return;
    for (auto* g : m_groups)
        g->setItemsSelected(deviceIds, selected);
    // Reported even when no tick changed, unlike in catchUp.
    report();
}

void IpAgentDeviceListView::updateOne(const IpAgentDeviceInfo& device)
{
    for (auto* g : listsOf(device))
        g->updateDevice(IpAgentDeviceItemInfo(device));
}

void IpAgentDeviceListView::refreshOneDevice(IpAgentDeviceInfo device)
{
    updateOne(device);
}

void IpAgentDeviceListView::refreshDeviceTick(std::vector<IpAgentDeviceInfo> devices)
{
    for (const auto& d : devices)
        updateOne(d);
}

void IpAgentDeviceListView::refreshGroupFilter(std::string groupId, bool checked)
{
    // An unknown group id is ignored.
    if (auto* g = findGroupList(groupId))
        g->setFilterChecked(checked);
}

// ---------------------------------------------------------------------------

IpAgentDeviceView::IpAgentDeviceView(QWidget* parent)
    : ZorBaseView(parent, OpenParams())
    , m_viewModel(std::make_shared<IpAgentDeviceViewModel>())
{
    loadStyleSheet(QStringLiteral(":/style/ipagentdeviceview.qss"));
    QVBoxLayout* layout = newVBoxLayout();
    setLayout(layout);
    auto* title = new QWidget(this);
    title->setFixedHeight(48);
    QHBoxLayout* titleLayout = newHBoxLayout();
    title->setLayout(titleLayout);
    titleLayout->addSpacing(16);
    auto* label = new QLabel(tr("choose device"), title);
    label->setObjectName(QStringLiteral("titleLbl"));
    titleLayout->addWidget(label);
    titleLayout->addStretch();
    layout->addWidget(title);
    m_list = new IpAgentDeviceListView();
    // The list's selection reports pass straight through as this view's own signal.
    connect(m_list, &IpAgentDeviceListView::sigSelectionDeviceChanged, this, &IpAgentDeviceView::sigSelectionDeviceChanged);
    m_list->setFixedWidth(255);
    layout->addWidget(m_list, 0, Qt::AlignLeft);
    m_viewModel->init(OpenParams());
}
