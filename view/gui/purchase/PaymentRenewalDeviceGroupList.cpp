/*
 * Lists one device group for renewal. It has a header with the group name, the total count and
 * check-all, and rows of devices that fade when they cannot be chosen. Each group keeps its device
 * records as the source of the selection. Rows are built from those records only when the group is
 * expanded, and they are rebuilt when a filter or a device update changes which devices are
 * usable. Usability follows either the mobile-type filter or the pay-recharge-type filter,
 * whichever was applied last. Clicks, check-all and dropped ticks update the records and emit
 * sigGroupItemSelectionChange with the group id, while setDevicesSelected updates without
 * emitting.
 */
#include "PaymentRenewalDeviceGroupList.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QListWidgetItem>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "BidiText.h"
#include "DeviceGroupColumn.h"
#include "ViewHelpers.h"
#include "netutil.h"

namespace {

// Each row's size hint uses this height with a width of 0, so the list decides the width.
constexpr int kRowHeight = 76;

// What the shared row shows of the record.
IpAgentDeviceItemInfo rowData(const PaymentRenewalDeviceItemInfo& info)
{
    // The record's selection flag, mobile type and pay recharge type are not copied; they live
    // only in the record this item keeps.
    IpAgentDeviceItemInfo row;
    row.id = info.id;
    row.name = info.name;
    row.remainingTime = info.leftTime;
    row.groupId = info.groupId;
    row.icon = info.icon;
    row.rechargeTypeIcon = info.rechargeTypeIcon;
    row.ipAgent.enabled = info.ipAgentEnabled;
    row.ipAgent.expire_time = info.ipAgentExpireTime;
    row.ipAgent.ip = info.ipAgentIp;
    row.isAccreditedDevice = info.isAccreditedDevice;
    return row;
}

using IdSet = std::unordered_set<std::string>;

bool contains(const IdSet& ids, const QString& id)
{
    // The id is converted to std::string on each lookup, because the set holds std::string keys.
    return ids.count(id.toStdString()) != 0;
}

}

// ---------------------------------------------------------------------------

PaymentRenewalDeviceItem::PaymentRenewalDeviceItem(const PaymentRenewalDeviceItemInfo& info)
    : IpAgentDeviceItem(rowData(info), LaterUi {})
    , m_record(info)
{
    initUi();
    loadIcon();
}

void PaymentRenewalDeviceItem::initUi()
{
    // The effect is owned by the row, and setUsable changes its opacity later.
    m_opacity = new QGraphicsOpacityEffect(this);
    m_opacity->setOpacity(1.0);
    setGraphicsEffect(m_opacity);
    buildLines();
}

void PaymentRenewalDeviceItem::setUsable(bool usable)
{
    m_usable = usable;
    // Making a row unusable also unchecks it, but making it usable again does not check it back.
    m_opacity->setOpacity(usable ? 1.0 : 0.3);
    if (!usable)
        setChecked(false);
}

void PaymentRenewalDeviceItem::updateInfo(const PaymentRenewalDeviceItemInfo& info)
{
    // The stored record is replaced before the shared row receives the new data.
    m_record = info;
    // The shared row loads the picture again when its address changed.
    updateData(rowData(info));
}

void PaymentRenewalDeviceItem::contextMenuEvent(QContextMenuEvent* event)
{
    // A renewal row offers no device actions; the list must not see the click either.
    event->accept();
}

// ---------------------------------------------------------------------------

PaymentRenewalDeviceGroupListHeader::PaymentRenewalDeviceGroupListHeader(DeviceGroupInfo info, QWidget* parent)
    : IpAgentDeviceGroupListHeader(std::move(info), parent, LaterUi {})
{
    initUi();
    onFilterBtnToggled();
}

void PaymentRenewalDeviceGroupListHeader::initUi()
{
    buildParts();
    setCount(0);
}

void PaymentRenewalDeviceGroupListHeader::setCount(int count)
{
    nameLabel()->setText(tr("%1(%2)").arg(Util::bidiIsolated(groupName()), QString::number(count)));
}

// ---------------------------------------------------------------------------

PaymentRenewalDeviceGroupList::PaymentRenewalDeviceGroupList(DeviceGroupInfo info, QWidget* parent)
    : QFrame(parent)
    , m_name(info.name)
    , m_groupId(info.id)
{
    initUi();
}

void PaymentRenewalDeviceGroupList::initUi()
{
    // buildGroupListParts fills m_header, m_empty and m_body through their references, and
    // updateCount needs m_header, so it must come after.
    buildGroupListParts(this, DeviceGroupInfo { m_name, m_groupId }, m_header, m_empty, m_body);
    updateCount();
}

QPushButton* PaymentRenewalDeviceGroupList::filterButton() const
{
    return m_header->filterButton();
}

PaymentRenewalDeviceItem* PaymentRenewalDeviceGroupList::rowWidget(int row) const
{
    // qobject_cast gives null when the row widget is of another type, which is why every caller
    // checks the result.
    return qobject_cast<PaymentRenewalDeviceItem*>(m_body->itemWidget(m_body->item(row)));
}

// The filter applied last decides (the page sets one per package); an empty
// one matches only devices without that field.
bool PaymentRenewalDeviceGroupList::isUsable(const PaymentRenewalDeviceItemInfo& info) const
{
    if (m_payRechargeTypeFilterLast)
        return info.payRechargeTypeId == m_payRechargeTypeFilter;
    return info.mobileType == m_mobileTypeFilter;
}

int PaymentRenewalDeviceGroupList::usableCount() const
{
    return static_cast<int>(
        std::count_if(m_records.begin(), m_records.end(), [this](const auto& r) { return isUsable(r); }));
}

void PaymentRenewalDeviceGroupList::updateCount()
{
    // The count covers every record, including devices that are faded and cannot be chosen.
    m_header->setCount(static_cast<int>(m_records.size()));
}

void PaymentRenewalDeviceGroupList::setGroupName(const std::string& name)
{
    m_name = QString::fromStdString(name);
    m_header->setGroupName(m_name);
    // The header's label holds both the name and the count, so updateCount rebuilds it with the
    // new name.
    updateCount();
}

void PaymentRenewalDeviceGroupList::addDevice(const PaymentRenewalDeviceItemInfo& info)
{
    // Only the record is stored here; its row appears at the next buildRows, which runs on an
    // expand after clearDevices or on a usability change.
    m_records.push_back(info);
    // Only a usable device can be ticked here.
    if (!isUsable(m_records.back()))
        m_records.back().selected = false;
    updateCount();
}

void PaymentRenewalDeviceGroupList::clearDevices()
{
    {
        // Blocked so that clearing selected rows emits no selection change that would rewrite the
        // records.
        const QSignalBlocker block(m_body);
        m_body->clear();
    }
    m_records.clear();
    // With nothing populated, the next expand rebuilds the rows from the new records.
    m_populated = false;
    updateCount();
    showExpandState();
}

void PaymentRenewalDeviceGroupList::buildRows()
{
    {
        const QSignalBlocker block(m_body);
        m_body->clear();
        // Every device has its row; one of another type stays listed,
        // faded and not selectable.
        for (const auto& r : m_records) {
            QListWidgetItem* item = addItemWidget(r);
            const bool usable = isUsable(r);
            // Removing the selectable flag keeps a click from selecting the row of a device that
            // cannot be chosen.
            if (!usable)
                item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
            // addItemWidget has just set a PaymentRenewalDeviceItem on this item, so the
            // static_cast matches the widget's type.
            static_cast<PaymentRenewalDeviceItem*>(m_body->itemWidget(item))->setUsable(usable);
            // This runs while the body is blocked, so restoring the ticks reports nothing;
            // showSelection then aligns the checkmarks.
            item->setSelected(usable && r.selected);
        }
    }
    m_populated = true;
    showSelection();
}

QListWidgetItem* PaymentRenewalDeviceGroupList::addItemWidget(const PaymentRenewalDeviceItemInfo& info)
{
    auto* item = new QListWidgetItem(m_body);
    item->setSizeHint(QSize(0, kRowHeight));
    m_body->setItemWidget(item, new PaymentRenewalDeviceItem(info));
    return item;
}

void PaymentRenewalDeviceGroupList::applyExpandState()
{
    // Rows are built only on the first expand after clearDevices; collapsing the group keeps them.
    if (m_expanded && !m_populated)
        buildRows();
    showExpandState();
}

void PaymentRenewalDeviceGroupList::showExpandState()
{
    // When expanded with no rows, the empty placeholder shows instead of the list; when collapsed,
    // both are hidden.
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

void PaymentRenewalDeviceGroupList::applyMobileTypeFilter(std::string mobileType)
{
    // The pay-recharge-type filter is kept but stops deciding usability until it is applied again.
    applyFilters(std::move(mobileType), m_payRechargeTypeFilter, false);
}

void PaymentRenewalDeviceGroupList::applyPayRechargeTypeFilter(std::string payRechargeTypeId)
{
    applyFilters(m_mobileTypeFilter, std::move(payRechargeTypeId), true);
}

void PaymentRenewalDeviceGroupList::applyFilters(std::string mobileType, std::string payRechargeTypeId,
                                                 bool payRechargeTypeLast)
{
    // Applying the same filters in the same order does no work and emits nothing.
    if (mobileType == m_mobileTypeFilter && payRechargeTypeId == m_payRechargeTypeFilter
        && payRechargeTypeLast == m_payRechargeTypeFilterLast)
        return;
    m_mobileTypeFilter = std::move(mobileType);
    m_payRechargeTypeFilter = std::move(payRechargeTypeId);
    m_payRechargeTypeFilterLast = payRechargeTypeLast;
    // Ticks are dropped before any rebuild, so rebuilt rows start from the cleared records.
    afterUsabilityChange(dropUnusableTicks());
}

bool PaymentRenewalDeviceGroupList::dropUnusableTicks()
{
    bool dropped = false;
    for (auto& r : m_records) {
        if (r.selected && !isUsable(r)) {
            r.selected = false;
            dropped = true;
        }
    }
    return dropped;
}

void PaymentRenewalDeviceGroupList::afterUsabilityChange(bool ticksDropped)
{
    // When rows exist they are rebuilt, so fading and selectable flags follow the new usability;
    // otherwise only the header's check state needs refreshing.
    if (m_populated) {
        buildRows();
        showExpandState();
    } else {
        showSelection();
    }
    // Ticked devices that can no longer be chosen are reported unselected,
    // so the shared selection lets them go too.
    if (ticksDropped)
        Q_EMIT sigGroupItemSelectionChange(m_groupId);
}

bool PaymentRenewalDeviceGroupList::replaceDevice(const PaymentRenewalDeviceListViewModel::DeviceInfo& device)
{
    bool usabilityChanged = false;
    for (auto& r : m_records) {
        if (r.id != device.id)
            continue;
        const bool wasUsable = isUsable(r);
        // The new record keeps the old tick, and the loop goes on, so every record with that id is
        // replaced.
        r = PaymentRenewalDeviceItemInfo(device, r.selected);
        usabilityChanged = usabilityChanged || wasUsable != isUsable(r);
    }
    if (usabilityChanged) {
        // A usability change rebuilds every row, so there is no need to update the single row
        // below; returning true reports the change.
        afterUsabilityChange(dropUnusableTicks());
        return true;
    }
    // Without a usability change, only the matching row's display is refreshed, and its tick is
    // taken from the list item.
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
    // A group with no usable device reports false, so its check-all box stays unchecked. For
    // example, one usable ticked device plus one unusable device gives true.
    bool any = false;
    for (const auto& r : m_records) {
        if (!isUsable(r))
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
        if (r.selected && isUsable(r))
            out.push_back(r.id.toStdString());
    return out;
}

std::vector<std::string> PaymentRenewalDeviceGroupList::unselectedDevices() const
{
    std::vector<std::string> out;
    // Unusable devices too: they are never chosen here.
    for (const auto& r : m_records)
        if (!r.selected || !isUsable(r))
            out.push_back(r.id.toStdString());
    return out;
}

void PaymentRenewalDeviceGroupList::setDevicesSelected(const std::vector<std::string>& idList, bool selected)
{
    // A cleared selection reports every id at once: look them up, not through them.
    const IdSet ids(idList.begin(), idList.end());
    bool changed = false;
    for (auto& r : m_records)
        if (r.selected != selected && contains(ids, r.id) && isUsable(r)) {
            r.selected = selected;
            changed = true;
        }
    if (!changed)
        return;
    if (m_populated) {
        // Blocked so that onItemSelectionChange does not run; this method updates silently and
        // emits nothing.
        const QSignalBlocker block(m_body);
        for (int i = 0; i < m_body->count(); ++i)
            if (PaymentRenewalDeviceItem* row = rowWidget(i); row && contains(ids, row->info().id))
                m_body->item(i)->setSelected(selected);
    }
    showSelection();
}

void PaymentRenewalDeviceGroupList::showSelection()
{
    // The header follows the records, while each row's checkmark follows its list item's
    // selection.
    m_header->setCheckAllState(allSelected());
    for (int i = 0; i < m_body->count(); ++i)
        if (PaymentRenewalDeviceItem* row = rowWidget(i))
            row->setChecked(m_body->item(i)->isSelected());
}

void PaymentRenewalDeviceGroupList::onItemSelectionChange()
{
    // A check-all reports once, when it is done.
    if (m_checkAllPending)
        return;
    // Otherwise only a click gets here (the group blocks its own changes):
    // the rows' state becomes the records' and is announced.
    IdSet ticked;
    // The selected rows are collected first; only usable records take their tick from them, so
    // unusable records keep whatever tick they already had.
    for (int i = 0; i < m_body->count(); ++i)
        if (PaymentRenewalDeviceItem* row = rowWidget(i); row && m_body->item(i)->isSelected())
            ticked.insert(row->info().id.toStdString());
    for (auto& r : m_records)
        if (isUsable(r))
            r.selected = contains(ticked, r.id);
    showSelection();
    Q_EMIT sigGroupItemSelectionChange(m_groupId);
}

void PaymentRenewalDeviceGroupList::onHeaderCheckAll(bool check)
{
    // The records are updated first, and the rows are brought in line after.
    for (auto& r : m_records)
        if (isUsable(r))
            r.selected = check;
    if (m_populated && check) {
        // Row by row, as a click would; the report waits for the last one.
        m_checkAllPending = true;
        for (int i = 0; i < m_body->count(); ++i)
            if (PaymentRenewalDeviceItem* row = rowWidget(i); row && row->isUsable() && !m_body->item(i)->isSelected())
                m_body->item(i)->setSelected(true);
        m_checkAllPending = false;
    } else if (m_populated) {
        const QSignalBlocker block(m_body);
        for (int i = 0; i < m_body->count(); ++i)
            if (PaymentRenewalDeviceItem* row = rowWidget(i); row && row->isUsable())
                m_body->item(i)->setSelected(false);
    }
    showSelection();
    // One report covers the whole check-all, and it is sent even when no tick changed.
    Q_EMIT sigGroupItemSelectionChange(m_groupId);
}
