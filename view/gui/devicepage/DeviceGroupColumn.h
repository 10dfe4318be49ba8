#pragma once
// What the grouped device pickers (IP proxy, renewal) share: the parts of a
// group list, the column of group lists kept in the group model's order, the
// lists a device is shown in, and writing a group's ticks into the
// client-wide selection. A group list type provides groupId(),
// setGroupName(std::string), filterButton() and the slots
// onListExpandToggle(), onHeaderCheckAll(bool) and onItemSelectionChange().
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <QButtonGroup>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "DeviceGroupModel.h"
#include "DeviceListViewModel.h"
#include "ViewHelpers.h"

// Lays out a group list: the header (its expand and check-all signals to the
// list's slots), the "No usable devices" note and the body (its selection to
// the list), note and body hidden.
template <class List, class Header, class Body>
void buildGroupListParts(List* list, const DeviceGroupInfo& info, Header*& header, QLabel*& empty, Body*& body)
{
    list->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QVBoxLayout* layout = newVBoxLayout();
    list->setLayout(layout);
    header = new Header(info, list);
    layout->addWidget(header);
    QObject::connect(header, &Header::sigToggled, list, &List::onListExpandToggle);
    QObject::connect(header, &Header::sigCheckAll, list, &List::onHeaderCheckAll);
    empty = new QLabel(List::tr("No usable devices"), list);
    empty->setObjectName(QStringLiteral("emptylbl"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setFixedHeight(40);
    layout->addWidget(empty);
    body = new Body(list);
    layout->addWidget(body);
    QObject::connect(body, &QListWidget::itemSelectionChanged, list, &List::onItemSelectionChange);
    empty->hide();
    body->hide();
}

// Puts one group list per entry of order into the layout, at the entry's
// index: a list whose id is still there keeps its widget (and so its open
// state), takes the new name and moves; a new id gets a new list, whose
// filter button joins filterButtons, handed to added; lists of ids no longer
// there are deleted. Returns the lists in layout order (items without a list,
// such as the closing stretch, are skipped).
template <class List, class Added>
std::vector<List*> arrangeGroupLists(QVBoxLayout* layout, const std::vector<DeviceGroupInfo>& order,
                                     QButtonGroup* filterButtons, Added added)
{
    auto listAt = [layout](int index) { return qobject_cast<List*>(layout->itemAt(index)->widget()); };
    auto indexOf = [&](const std::string& id) {
        for (int i = 0; i < layout->count(); ++i)
            if (List* g = listAt(i); g && g->groupId() == id)
                return i;
        return -1;
    };
    for (int k = 0; k < static_cast<int>(order.size()); ++k) {
        const DeviceGroupInfo& entry = order[static_cast<size_t>(k)];
        const int at = indexOf(entry.id);
        if (at < 0) {
            auto* g = new List(entry, nullptr);
            layout->insertWidget(k, g);
            filterButtons->addButton(g->filterButton());
            added(g);
            continue;
        }
        List* g = listAt(at);
        g->setGroupName(entry.name.toStdString());
        if (at != k) {
            layout->removeWidget(g);
            layout->insertWidget(k, g);
        }
    }
    for (int i = layout->count() - 1; i >= 0; --i) {
        List* g = listAt(i);
        if (!g || std::any_of(order.begin(), order.end(), [g](const auto& o) { return o.id == g->groupId(); }))
            continue;
        layout->removeWidget(g);
        filterButtons->removeButton(g->filterButton());
        delete g;
    }
    std::vector<List*> lists;
    for (int i = 0; i < layout->count(); ++i)
        if (List* g = listAt(i))
            lists.push_back(g);
    return lists;
}

// The lists that show a device: "My Devices" for one of the account's own
// devices, and its group (the lent-in group for a device lent to the
// account), or the ungrouped devices when the column has no such group. find
// maps a group id to its list or null.
template <class List, class Find>
std::vector<List*> listsOfDevice(Find find, const std::string& groupId, bool lentToAccount)
{
    std::vector<List*> out;
    List* all = find(DeviceGroupModel::kAllDevicesGroupId);
    if (!lentToAccount && all)
        out.push_back(all);
    List* own = find(lentToAccount ? std::string(DeviceGroupModel::kAccreditGroupId) : groupId);
    if (!own || own == all) // a device naming "My Devices" as its group is shown there once
        own = find(DeviceGroupModel::kNoGroupId);
    if (own)
        out.push_back(own);
    return out;
}

// A group's ticks into the client-wide selection; the selection reports back
// only the devices whose state changed.
template <class ViewModel>
void writeGroupSelection(ViewModel& viewModel, std::vector<std::string> selected, std::vector<std::string> unselected)
{
    if (!selected.empty())
        viewModel.setDeviceSelected(std::move(selected), true);
    if (!unselected.empty())
        viewModel.setDeviceSelected(std::move(unselected), false);
}

// "My Devices" followed by the group model's groups.
template <class Groups>
std::vector<DeviceGroupInfo> groupColumnOrder(const QString& allDevicesName, const Groups& groups)
{
    std::vector<DeviceGroupInfo> order;
    order.push_back({ allDevicesName, DeviceGroupModel::kAllDevicesGroupId });
    for (const auto& g : groups)
        order.push_back({ QString::fromStdString(g.name), g.id });
    return order;
}
