#include "PaymentRenewalDeviceGroupList.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include <QContextMenuEvent>
#include <QLabel>
#include <QListWidgetItem>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "DeviceGroupColumn.h"
#include "ViewHelpers.h"

namespace {

constexpr int kRowHeight = 76;

IpAgentDeviceItemInfo rowData(const PaymentRenewalDeviceItemInfo& info)
{
    return IpAgentDeviceItemInfo(static_cast<const IpAgentDeviceInfo&>(info));
}

using IdSet = std::unordered_set<std::string>;

bool contains(const IdSet& ids, const QString& id)
{
    return ids.count(id.toStdString()) != 0;
}

}

// ---------------------------------------------------------------------------

PaymentRenewalDeviceItem::PaymentRenewalDeviceItem(const PaymentRenewalDeviceItemInfo& info)
    : IpAgentDeviceItem(rowData(info))
    , m_record(info)
{
}

void PaymentRenewalDeviceItem::updateInfo(const PaymentRenewalDeviceItemInfo& info)
{
    m_record = info;
    updateData(rowData(info));
}

void PaymentRenewalDeviceItem::contextMenuEvent(QContextMenuEvent* event)
{
    // A renewal row offers no device actions; the list must not see the click either.
    event->accept();
}

// ---------------------------------------------------------------------------

PaymentRenewalDeviceGroupList::PaymentRenewalDeviceGroupList(DeviceGroupInfo info, QWidget* parent)
    : QFrame(parent)
    , m_name(info.name)
    , m_groupId(info.id)
{
    buildGroupListParts(this, info, m_header, m_empty, m_body);
    updateCount();
}

QPushButton* PaymentRenewalDeviceGroupList::filterButton() const
{
    return m_header->filterButton();
}

PaymentRenewalDeviceItem* PaymentRenewalDeviceGroupList::rowWidget(int row) const
{
    return qobject_cast<PaymentRenewalDeviceItem*>(m_body->itemWidget(m_body->item(row)));
}

bool PaymentRenewalDeviceGroupList::isListed(const PaymentRenewalDeviceItemInfo& info) const
{
    if (!m_payRechargeTypeFilter.empty())
        return info.payRechargeTypeId == m_payRechargeTypeFilter;
    if (!m_mobileTypeFilter.empty())
        return info.mobileType == m_mobileTypeFilter;
    return true;
}

int PaymentRenewalDeviceGroupList::listedCount() const
{
    return static_cast<int>(
        std::count_if(m_records.begin(), m_records.end(), [this](const auto& r) { return isListed(r); }));
}

void PaymentRenewalDeviceGroupList::updateCount()
{
    m_header->setDeviceCount(listedCount());
}

void PaymentRenewalDeviceGroupList::setGroupName(const std::string& name)
{
    m_name = QString::fromStdString(name);
    m_header->setGroupName(m_name);
    updateCount();
}

void PaymentRenewalDeviceGroupList::addDevice(const PaymentRenewalDeviceItemInfo& info)
{
    m_records.push_back(info);
    updateCount();
}

void PaymentRenewalDeviceGroupList::clearDevices()
{
    {
        const QSignalBlocker block(m_body);
        m_body->clear();
    }
    m_records.clear();
    m_populated = false;
    updateCount();
    showExpandState();
}

void PaymentRenewalDeviceGroupList::buildRows()
{
    {
        const QSignalBlocker block(m_body);
        m_body->clear();
        for (const auto& r : m_records) {
            if (!isListed(r))
                continue;
            auto* item = new QListWidgetItem(m_body);
            item->setSizeHint(QSize(0, kRowHeight));
            m_body->setItemWidget(item, new PaymentRenewalDeviceItem(r));
            item->setSelected(r.selected);
        }
    }
    m_populated = true;
    showSelection();
}

void PaymentRenewalDeviceGroupList::applyExpandState()
{
    if (m_expanded && !m_populated)
        buildRows();
    showExpandState();
}

void PaymentRenewalDeviceGroupList::showExpandState()
{
    m_body->setVisible(m_expanded && m_body->count() > 0);
    m_empty->setVisible(m_expanded && m_body->count() == 0);
    m_body->updateGeometry();
    m_header->setExpanded(m_expanded);
    m_header->setProperty("expand", m_expanded);
    repolish(m_header);
}

void PaymentRenewalDeviceGroupList::onListExpandToggle()
{
    m_expanded = !m_expanded;
    applyExpandState();
}

void PaymentRenewalDeviceGroupList::setFilter(const std::string& mobileType, const std::string& payRechargeTypeId)
{
    if (mobileType == m_mobileTypeFilter && payRechargeTypeId == m_payRechargeTypeFilter)
        return;
    m_mobileTypeFilter = mobileType;
    m_payRechargeTypeFilter = payRechargeTypeId;
    updateCount();
    if (m_populated) {
        buildRows();
        showExpandState();
    } else {
        showSelection();
    }
}

bool PaymentRenewalDeviceGroupList::replaceDevice(const PaymentRenewalDeviceListViewModel::DeviceInfo& device)
{
    bool listingChanged = false;
    for (auto& r : m_records) {
        if (r.id != device.id)
            continue;
        const bool wasListed = isListed(r);
        r = PaymentRenewalDeviceItemInfo(device, r.selected);
        listingChanged = listingChanged || wasListed != isListed(r);
    }
    if (listingChanged) {
        updateCount();
        if (m_populated) {
            buildRows();
            showExpandState();
        }
        return true;
    }
    if (m_populated)
        for (int i = 0; i < m_body->count(); ++i)
            if (PaymentRenewalDeviceItem* row = rowWidget(i); row && row->info().id == device.id) {
                row->updateInfo(PaymentRenewalDeviceItemInfo(device, m_body->item(i)->isSelected()));
                break;
            }
    return false;
}

bool PaymentRenewalDeviceGroupList::allSelected() const
{
    bool any = false;
    for (const auto& r : m_records) {
        if (!isListed(r))
            continue;
        if (!r.selected)
            return false;
        any = true;
    }
    return any;
}

std::vector<std::string> PaymentRenewalDeviceGroupList::selectedDevices() const
{
    std::vector<std::string> out;
    for (const auto& r : m_records)
        if (r.selected && isListed(r))
            out.push_back(r.id.toStdString());
    return out;
}

std::vector<std::string> PaymentRenewalDeviceGroupList::unselectedDevices() const
{
    std::vector<std::string> out;
    for (const auto& r : m_records)
        if (!r.selected && isListed(r))
            out.push_back(r.id.toStdString());
    return out;
}

void PaymentRenewalDeviceGroupList::setDevicesSelected(const std::vector<std::string>& idList, bool selected)
{
    // A cleared selection reports every id at once: look them up, not through them.
    const IdSet ids(idList.begin(), idList.end());
    bool changed = false;
    for (auto& r : m_records)
        if (r.selected != selected && contains(ids, r.id)) {
            r.selected = selected;
            changed = true;
        }
    if (!changed)
        return;
    if (m_populated) {
        const QSignalBlocker block(m_body);
        for (int i = 0; i < m_body->count(); ++i)
            if (PaymentRenewalDeviceItem* row = rowWidget(i); row && contains(ids, row->info().id))
                m_body->item(i)->setSelected(selected);
    }
    showSelection();
}

void PaymentRenewalDeviceGroupList::showSelection()
{
    m_header->setCheckAllState(allSelected());
    for (int i = 0; i < m_body->count(); ++i)
        if (PaymentRenewalDeviceItem* row = rowWidget(i))
            row->setChecked(m_body->item(i)->isSelected());
}

void PaymentRenewalDeviceGroupList::onItemSelectionChange()
{
    // Only a click gets here (the group blocks its own changes): the rows'
    // state becomes the records' and is announced.
    IdSet ticked;
    for (int i = 0; i < m_body->count(); ++i)
        if (PaymentRenewalDeviceItem* row = rowWidget(i); row && m_body->item(i)->isSelected())
            ticked.insert(row->info().id.toStdString());
    for (auto& r : m_records)
        if (isListed(r))
            r.selected = contains(ticked, r.id);
    showSelection();
    Q_EMIT sigGroupItemSelectionChange(m_groupId);
}

void PaymentRenewalDeviceGroupList::onHeaderCheckAll(bool check)
{
    for (auto& r : m_records)
        if (isListed(r))
            r.selected = check;
    if (m_populated) {
        const QSignalBlocker block(m_body);
        for (int i = 0; i < m_body->count(); ++i)
            m_body->item(i)->setSelected(check);
    }
    showSelection();
    Q_EMIT sigGroupItemSelectionChange(m_groupId);
}
