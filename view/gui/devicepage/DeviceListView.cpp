/*
 * Builds the device panel: a title row (add group, sort, refresh), a search box with a popup of
 * results, and a scrolling column of group lists. setDeviceList rebuilds the column and places
 * each device in "My Devices" and in its own group, or in the no-group list; lent-in devices go to
 * the lent-in list. Ticks from any list or from the search popup are written into the view model's
 * selection. Selection coming back from the model is applied with the lists' signals blocked, so
 * it is not written back again. Each DeviceGroupList keeps its devices as entries and creates rows
 * only when first expanded. Row context menus and group filter toggles go out over the application
 * event bus and come back to DeviceListView::onZorEvent.
 */
#include "DeviceListView.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include <QApplication>
#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>

#include "BidiText.h"
#include "DeviceGroupModel.h"
#include "ElidedText.h"
#include "Log.h"
#include "UxDefaultButton.h"
#include "ViewHelpers.h"
#include "ViewTypes.h"
#include "ZorApplication.h"
#include "ZorViewManager.h"
#include "http.h"
#include "netutil.h"

namespace {

constexpr int kRowHeight = 27;
constexpr int kIconSize = 14;
constexpr int kHintRowHeight = 60;
constexpr int kPopupExtra = 10;
constexpr int kPopupMaxHeight = 300;
constexpr int kPopupEmptyHeight = 27;
constexpr int kRefocusDelayMs = 10;
// isFirstMovableGroup compares a group's index in the column with this value. A group at this
// index gets no "Move group up" entry.
constexpr int kFirstMovablePosition = 3;
// This is the id of the "My Devices" list. It leads the column, and onShowHeaderContextMenu gives
// it no header menu.
constexpr const char* kAllDevicesGroupId = "group_id_all_devices";

template <class Event>
void emitBusEvent(Event event)
{
    // If there is no application instance or no event bus, the event is dropped without any
    // message.
    if (ZorApplication* app = ZorApplication::instance())
        if (const auto bus = app->eventBus())
            Q_EMIT bus->sigOnZorEvent(event);
}

DeviceItem* deviceItemOf(QListWidget* list, QListWidgetItem* item)
{
    // Returns null for a null item, and also for a row whose widget is not a DeviceItem, such as
    // the search popup's "no results" row.
    return item ? qobject_cast<DeviceItem*>(list->itemWidget(item)) : nullptr;
}

std::string idOf(DeviceItem* item)
{
    return item->info().id.toStdString();
}

// A double-click's first click toggled the row: toggle it back, then open the
// device.
void undoToggleAndOpen(QListWidget* list, QListWidgetItem* item)
{
    // The lists use MultiSelection, so the first click of a double-click has already flipped the
    // row. This undoes that flip.
    if (!item)
        return;
    item->setSelected(!item->isSelected());
    if (DeviceItem* device = deviceItemOf(list, item))
        emitBusEvent(ZorEventDataType::DeviceItemRouteToCloudPhone { idOf(device) });
}

// Appends a device row to a list: a fixed-height item carrying the row widget.
DeviceItem* appendDeviceRow(QListWidget* list, const DeviceItemEntry& entry)
{
    // Each row gets a size hint of width 0 and height kRowHeight. DeviceGroupListBody::rowsHeight
    // sums these hints to size the body.
    auto* item = new QListWidgetItem(list);
    item->setSizeHint(QSize(0, kRowHeight));
    auto* widget = new DeviceItem(entry);
    list->setItemWidget(item, widget);
    return widget;
}

// Sets the rows whose device is in ids, without the list's signals; true when
// any row matched.
bool setRowsSelected(QListWidget* list, const std::vector<std::string>& ids, bool selected)
{
    // The ids go into a hash set, so checking each row is a constant-time lookup.
    const std::unordered_set<std::string> wanted(ids.begin(), ids.end());
    bool matched = false;
    // Signals stay blocked for the whole pass, so itemSelectionChanged never fires once per row.
    // Callers use the returned flag to report a single change.
    const QSignalBlocker blocker(list);
    for (int i = 0; i < list->count(); ++i) {
        DeviceItem* device = deviceItemOf(list, list->item(i));
        if (device && wanted.count(idOf(device))) {
            list->item(i)->setSelected(selected);
            matched = true;
        }
    }
    return matched;
}

void syncRows(QListWidget* list, const std::unordered_set<std::string>& selected)
{
    // Every device row is set to exactly its membership in selected. Blocking signals keeps a sync
    // that came from the model from being reported back to it.
    const QSignalBlocker blocker(list);
    for (int i = 0; i < list->count(); ++i) {
        if (DeviceItem* device = deviceItemOf(list, list->item(i)))
            list->item(i)->setSelected(selected.count(idOf(device)) != 0);
    }
}

void routeDialog(int viewType, OpenParams params)
{
    ZorApplication* app = ZorApplication::instance();
    const auto manager = app ? app->viewManager() : nullptr;
    // Without an application or a view manager, the request is logged and dropped.
    if (!manager) {
        LOG_ERROR("no view manager for view type {}", viewType);
        return;
    }
    manager->Route(viewType, std::move(params), ViewType::Main, true);
}

// Menu entries show server text as it is: "&" would otherwise mark a shortcut.
QString menuText(const QString& text)
{
    QString out = text;
    // For example, "A&B" becomes "A&&B", and the menu shows it as "A&B".
    return out.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QMenu* newPanelMenu(QWidget* panel)
{
    auto* menu = new QMenu(panel);
    // The menu deletes itself once closed, so each popup builds a fresh menu without piling up old
    // ones.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    return menu;
}

}

// ---------------------------------------------------------------------------

DeviceItemEntry DeviceItemEntry::from(const DeviceItemInfo& info)
{
    DeviceItemEntry e;
    // Only the DeviceItemInfo part is copied, through the base class. The fields DeviceItemEntry
    // adds, such as selected, keep their default-constructed values, and callers set them
    // afterwards.
    static_cast<DeviceItemInfo&>(e) = info;
    return e;
}

// ---------------------------------------------------------------------------

DeviceItem::DeviceItem(const DeviceItemEntry& entry, QWidget* parent)
    : QWidget(parent)
    , m_entry(entry)
{
    auto* layout = newHBoxLayout();
    layout->setContentsMargins(15, 0, 15, 0);
    setLayout(layout);

    m_icon = new QLabel(this);
    m_icon->setFixedSize(kIconSize, kIconSize);
    layout->addWidget(m_icon, 0, Qt::AlignVCenter);
    layout->addSpacing(4);

    m_name = new ElidedLineLabel(this);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(m_name);

    m_time = new QLabel(this);
    m_time->setTextFormat(Qt::PlainText);
    m_time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m_time);

    // m_entry already equals entry at this point, so update sees no icon change and skips
    // loadIcon. The first icon has to be loaded explicitly on the next line.
    update(entry);
    loadIcon();
}

void DeviceItem::update(const DeviceItemEntry& entry)
{
    // The old and new icon URLs are compared before m_entry is overwritten, so that only an actual
    // change starts a new download.
    const bool iconChanged = entry.icon != m_entry.icon || entry.rechargeTypeIcon != m_entry.rechargeTypeIcon;
    m_entry = entry;
    m_name->setText(entry.name);
    // Tooltips take rich text; the name is shown exactly as it is.
    m_name->setToolTip(Qt::convertFromPlainText(entry.name, Qt::WhiteSpaceNoWrap));
    m_time->setText(entry.remainingTime);
    if (iconChanged)
        loadIcon();
}

std::string DeviceItem::iconUrl() const
{
    // The recharge-type icon wins whenever it is non-empty. Otherwise the plain icon is used, and
    // an empty result means the default picture.
    return !m_entry.rechargeTypeIcon.empty() ? m_entry.rechargeTypeIcon : m_entry.icon;
}

void DeviceItem::loadIcon()
{
    const std::string url = iconUrl();
    if (url.empty()) {
        showDefaultIcon();
        return;
    }
    // Each load starts its own download. finishSig reports the URL back to onIconDownloaded, which
    // uses it to drop results for icons that are no longer current.
    auto* downloader = Util::Net::Downloader::create();
    connect(downloader, &Util::Net::Downloader::finishSig, this, &DeviceItem::onIconDownloaded);
    downloader->start(url);
}

void DeviceItem::onIconDownloaded(bool success, std::string url, std::string out_content)
{
    if (url != iconUrl())
        return; // the device's icon changed while this one loaded
    // The URL is checked again when the decoded image arrives, so only an image for the current
    // icon is shown. A null image falls back to the default picture.
    decodeDownloadedImage(this, success, url, std::move(out_content), [this, url](const QImage& image) {
        if (url != iconUrl())
            return;
        if (image.isNull())
            showDefaultIcon();
        else
            showIcon(image);
    });
}

void DeviceItem::showIcon(const QImage& image)
{
    // The image is scaled to the label's fixed kIconSize square, keeping its aspect ratio.
    m_icon->setPixmap(QPixmap::fromImage(
        image.scaled(m_icon->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void DeviceItem::showDefaultIcon()
{
    showIcon(QImage(QStringLiteral(":/img/pic_device.png")));
}

void DeviceItem::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu is not built here. The device id and position go out on the bus, and
    // DeviceListView, which subscribes in its constructor, builds the menu.
    emitBusEvent(ZorEventDataType::DeviceListItemContextMenu { m_entry.id.toStdString(), event->globalPos() });
}

// ---------------------------------------------------------------------------

DeviceGroupListBody::DeviceGroupListBody(QWidget* parent)
    : QListWidget(parent)
{
    // In MultiSelection mode each click toggles one row and leaves the others alone. Clicking is
    // how devices are ticked.
    setSelectionMode(QAbstractItemView::MultiSelection);
    // Combined with the overridden size hints, the body sizes itself to all its rows instead of
    // scrolling.
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    // The panel's scroll area scrolls; the body never does.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

int DeviceGroupListBody::rowsHeight() const
{
    // For example, four rows of 27 give 108. This sum is both the minimum height and the viewport
    // height, so no row is ever hidden inside the body.
    int height = 0;
    for (int i = 0; i < count(); ++i)
        height += item(i)->sizeHint().height();
    return height;
}

QSize DeviceGroupListBody::minimumSizeHint() const
{
    return QSize(QListWidget::minimumSizeHint().width(), rowsHeight());
}

QSize DeviceGroupListBody::viewportSizeHint() const
{
    return QSize(QListWidget::viewportSizeHint().width(), rowsHeight());
}

// ---------------------------------------------------------------------------

DeviceGroupListHeader::DeviceGroupListHeader(const DeviceGroupInfo& info, QWidget* parent)
    : QFrame(parent)
    , m_groupName(info.name)
    , m_groupId(info.id)
{
    setFixedHeight(45);
    QGridLayout* grid = newGridLayout();
    setLayout(grid);

    m_filterBtn = new QPushButton(this);
    m_filterBtn->setObjectName("filterbtn");
    m_filterBtn->setFixedHeight(32);
    m_filterBtn->setCheckable(true);
    // The filter button and the row below share grid cell (0, 0). The check box, name and expand
    // button are drawn over the full-width filter button.
    grid->addWidget(m_filterBtn, 0, 0);

    auto* row = newHBoxLayout();
    row->setContentsMargins(15, 0, 15, 0);
    m_checkAll = new QCheckBox(this);
    row->addWidget(m_checkAll);
    row->addSpacing(5);
    m_nameLabel = new QLabel(this);
    m_nameLabel->setObjectName("groupname");
    m_nameLabel->setTextFormat(Qt::PlainText);
    row->addWidget(m_nameLabel);
    row->addStretch();
    m_expandBtn = new UxDefaultButton(this);
    m_expandBtn->setObjectName("expandbtn");
    m_expandBtn->setFixedSize(20, 20);
    row->addWidget(m_expandBtn);
    grid->addLayout(row, 0, 0);

    connect(m_filterBtn, &QPushButton::toggled, this, &DeviceGroupListHeader::onFilterBtnToggled);
    connect(m_checkAll, &QCheckBox::toggled, this, &DeviceGroupListHeader::sigCheckAll);
    connect(m_expandBtn, &QPushButton::clicked, this, &DeviceGroupListHeader::sigToggled);

    // A new header starts collapsed and shows a count of 0 until its list reports entries.
    setExpanded(false);
    setCount(0);
}

void DeviceGroupListHeader::setGroupName(const QString& name)
{
    // Only the name is stored here. The label changes on the next setCount, which
    // DeviceGroupList::setGroupName calls right afterwards.
    m_groupName = name;
}

void DeviceGroupListHeader::setCount(int n)
{
    // Isolated: a right-to-left or overriding name must not carry the count.
    m_nameLabel->setText(tr("%1(%2)").arg(Util::bidiIsolated(m_groupName), QString::number(n)));
}

void DeviceGroupListHeader::setExpanded(bool expanded)
{
    m_expandBtn->setProperty("expand", expanded);
    // repolish makes the stylesheet re-read the dynamic "expand" property, so the arrow style
    // follows the state.
    repolish(m_expandBtn);
}

void DeviceGroupListHeader::setCheckAllState(bool checked)
{
    // Blocked so that showing the state never emits sigCheckAll, which would tick or clear every
    // row of the list.
    const QSignalBlocker blocker(m_checkAll);
    m_checkAll->setChecked(checked);
}

void DeviceGroupListHeader::setFilterChecked(bool checked)
{
    // Setting the current state again does nothing.
    if (m_filterBtn->isChecked() == checked)
        return;
    // With signals blocked, onFilterBtnToggled does not run and no bus event is sent. That is why
    // the "filteron" style property is updated here by hand.
    const QSignalBlocker blocker(m_filterBtn);
    m_filterBtn->setChecked(checked);
    m_filterBtn->setProperty("filteron", checked);
    repolish(m_filterBtn);
}

void DeviceGroupListHeader::onFilterBtnToggled()
{
    const bool checked = m_filterBtn->isChecked();
    m_filterBtn->setProperty("filteron", checked);
    repolish(m_filterBtn);
    LOG_TRACE("onFilterBtnToggled {}", m_groupId);
    // The toggle is broadcast on the bus, and DeviceListView passes it on to the view model's
    // setGroupFilter.
    emitBusEvent(ZorEventDataType::DeviceGroupFilterChange { m_groupId, checked });
}

void DeviceGroupListHeader::mousePressEvent(QMouseEvent* event)
{
    // A press on the header frame toggles the filter button, which then goes through
    // onFilterBtnToggled like a direct click.
    m_filterBtn->toggle();
    QFrame::mousePressEvent(event);
}

void DeviceGroupListHeader::contextMenuEvent(QContextMenuEvent* event)
{
    // The header only forwards its group id and position. DeviceListView decides whether to show a
    // menu for this group.
    Q_EMIT sigShowContextMenu(m_groupId, event->globalPos());
}

// ---------------------------------------------------------------------------

DeviceGroupList::DeviceGroupList(const DeviceGroupInfo& info, QWidget* parent)
    : QFrame(parent)
    , m_name(info.name)
    , m_groupId(info.id)
{
    // The fixed vertical policy keeps a list at its content height inside the panel's column.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = newVBoxLayout();
    setLayout(layout);

    m_header = new DeviceGroupListHeader(info, this);
    layout->addWidget(m_header);

    m_emptyLabel = new QLabel(tr("No usable devices"), this);
    m_emptyLabel->setObjectName("emptylbl");
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->setFixedHeight(40);
    layout->addWidget(m_emptyLabel);

    m_body = new DeviceGroupListBody(this);
    layout->addWidget(m_body);

    m_emptyLabel->hide();
    m_body->hide();

    connect(m_header, &DeviceGroupListHeader::sigToggled, this, &DeviceGroupList::onListExpandToggle);
    connect(m_header, &DeviceGroupListHeader::sigShowContextMenu, this, &DeviceGroupList::sigShowHeaderContextMenu);
    connect(m_header, &DeviceGroupListHeader::sigCheckAll, this, &DeviceGroupList::onHeaderCheckAll);
    connect(m_body, &QListWidget::itemDoubleClicked, this, &DeviceGroupList::onItemDoubleClicked);
    connect(m_body, &QListWidget::itemSelectionChanged, this, &DeviceGroupList::onItemSelectionChange);
}

void DeviceGroupList::setGroupName(const QString& name)
{
    m_name = name;
    m_header->setGroupName(name);
    updateCount();
}

void DeviceGroupList::updateCount()
{
    // The count comes from the entries, not the rows, so a collapsed list whose rows were never
    // built still shows its size.
    m_header->setCount(static_cast<int>(m_entries.size()));
}

void DeviceGroupList::addDevice(const DeviceItemEntry& entry)
{
    // Only the entry is stored here. Rows are built from the entries by updateExpandState. The
    // position index is marked for rebuilding.
    m_entries.push_back(entry);
    m_positionsValid = false;
    updateCount();
}

void DeviceGroupList::clearDevices()
{
    {
        // The clear runs blocked, so removing rows sends no selection change and nothing is
        // written to the model.
        const QSignalBlocker blocker(m_body);
        m_body->clear();
    }
    m_body->updateGeometry();
    m_entries.clear();
    m_positionsValid = false;
    updateCount();
    // This runs while m_rowsCreated is still true, so no rows are rebuilt. The now-empty body is
    // hidden, and the "No usable devices" note is shown if the list is open.
    updateExpandState();
    // Reset after the update above, so the next updateExpandState of an open list builds rows from
    // the new entries.
    m_rowsCreated = false;
}

void DeviceGroupList::appendRow(const DeviceItemEntry& entry)
{
    appendDeviceRow(m_body, entry);
}

void DeviceGroupList::updateExpandState()
{
    // Rows are built only once, on the first update while the list is open. After that, the rows
    // rather than the entries hold the ticks.
    if (m_expanded && !m_rowsCreated) {
        for (const auto& entry : m_entries)
            appendRow(entry);
        m_body->updateGeometry();
        m_rowsCreated = true;
        std::vector<std::string> selected;
        for (const auto& entry : m_entries)
            if (entry.selected)
                selected.push_back(entry.id.toStdString());
        // The stored ticks are copied onto the new rows. If any row is ticked,
        // onItemSelectionChange runs and reports the group's ticks upward.
        setDevicesSelected(selected, true);
    }
    const bool hasRows = m_body->count() > 0;
    // An open list shows either its rows or the empty note. A closed list shows neither.
    m_body->setVisible(m_expanded && hasRows);
    m_emptyLabel->setVisible(m_expanded && !hasRows);
    m_header->setExpanded(m_expanded);
    // The list frame also carries "expand" for its own stylesheet rules, and repolish applies
    // them.
    m_header->setProperty("expand", m_expanded);
    repolish(m_header);
}

void DeviceGroupList::onListExpandToggle()
{
    m_expanded = !m_expanded;
    updateExpandState();
}

void DeviceGroupList::setDevicesSelected(const std::vector<std::string>& ids, bool selected)
{
    bool matched = false;
    // Ticks go to the rows once those exist, otherwise to the stored entries. Either way,
    // onItemSelectionChange runs only once, and only when some id matched.
    if (m_rowsCreated) {
        matched = setRowsSelected(m_body, ids, selected);
    } else {
        const std::unordered_set<std::string> wanted(ids.begin(), ids.end());
        for (auto& entry : m_entries) {
            if (wanted.count(entry.id.toStdString())) {
                entry.selected = selected;
                matched = true;
            }
        }
    }
    if (matched)
        onItemSelectionChange();
}

void DeviceGroupList::syncSelection(const std::unordered_set<std::string>& selected)
{
    // Both rows and entries are brought in line, and nothing is emitted. Only the check-all box is
    // refreshed.
    if (m_rowsCreated)
        syncRows(m_body, selected);
    for (auto& entry : m_entries)
        entry.selected = selected.count(entry.id.toStdString()) != 0;
    updateCheckAll();
}

std::vector<std::string> DeviceGroupList::idsWithState(bool selected) const
{
    std::vector<std::string> out;
    // Reads the rows once they exist, otherwise the entries. For example, with entries A (ticked)
    // and B, idsWithState(false) returns {B}.
    if (m_rowsCreated) {
        for (int i = 0; i < m_body->count(); ++i) {
            DeviceItem* device = deviceItemOf(m_body, m_body->item(i));
            if (device && m_body->item(i)->isSelected() == selected)
                out.push_back(idOf(device));
        }
    } else {
        for (const auto& entry : m_entries)
            if (entry.selected == selected)
                out.push_back(entry.id.toStdString());
    }
    return out;
}

std::vector<std::string> DeviceGroupList::selectedIds() const
{
    return idsWithState(true);
}

std::vector<std::string> DeviceGroupList::unselectedIds() const
{
    return idsWithState(false);
}

bool DeviceGroupList::isAllSelected() const
{
    // Also true for an empty list, which is why updateCheckAll checks for entries first.
    return idsWithState(false).empty();
}

void DeviceGroupList::updateCheckAll()
{
    // An empty list has nothing to be all selected.
    m_header->setCheckAllState(!m_entries.empty() && isAllSelected());
}

void DeviceGroupList::onItemSelectionChange()
{
    updateCheckAll();
    Q_EMIT sigGroupItemSelectionChange(m_groupId);
}

void DeviceGroupList::onHeaderCheckAll(bool check)
{
    // With rows present, selectAll and clearSelection emit itemSelectionChanged, which reaches
    // onItemSelectionChange through the body's connection. Without rows, every entry is set
    // through setDevicesSelected instead.
    if (m_rowsCreated) {
        if (check)
            m_body->selectAll();
        else
            m_body->clearSelection();
        return;
    }
    std::vector<std::string> ids;
    for (const auto& entry : m_entries)
        ids.push_back(entry.id.toStdString());
    setDevicesSelected(ids, check);
}

void DeviceGroupList::onItemDoubleClicked(QListWidgetItem* item)
{
    undoToggleAndOpen(m_body, item);
}

const QVector<int>& DeviceGroupList::positionsOf(const QString& id)
{
    // The id-to-positions map is rebuilt lazily after addDevice, clearDevices or removeDevice has
    // invalidated it. One id can map to several positions.
    if (!m_positionsValid) {
        m_positions.clear();
        for (int i = 0; i < static_cast<int>(m_entries.size()); ++i)
            m_positions[m_entries[i].id].push_back(i);
        m_positionsValid = true;
    }
    // Ids that are not in the list get a shared empty vector.
    static const QVector<int> none;
    const auto it = m_positions.constFind(id);
    return it == m_positions.constEnd() ? none : *it;
}

void DeviceGroupList::updateDevice(const DeviceItemEntry& entry)
{
    // Found by position, not by a pass over the list: the countdown tick
    // updates every device at once.
    const QVector<int> at = positionsOf(entry.id);
    for (int i : at) {
        DeviceItemEntry& e = m_entries[i];
        const bool selected = e.selected;
        e = entry;
        // The incoming entry carries the default tick, so the stored tick is put back after the
        // copy.
        e.selected = selected;
    }
    if (!m_rowsCreated || at.isEmpty())
        return;
    // The rows were made from the entries in their order.
    DeviceItem* device = at.front() < m_body->count() ? deviceItemOf(m_body, m_body->item(at.front())) : nullptr;
    for (int i = 0; (!device || device->info().id != entry.id) && i < m_body->count(); ++i)
        device = deviceItemOf(m_body, m_body->item(i));
    // Only the first row found for the id is updated.
    if (device && device->info().id == entry.id)
        device->update(entry);
}

void DeviceGroupList::removeDevice(const std::string& id)
{
    const QString qid = QString::fromStdString(id);
    // Every entry with this id is erased. Among the rows, the loop below stops at the first one
    // that shows the device.
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const DeviceItemEntry& e) { return e.id == qid; }),
                    m_entries.end());
    m_positionsValid = false;
    if (m_rowsCreated) {
        for (int i = 0; i < m_body->count(); ++i) {
            QListWidgetItem* item = m_body->item(i);
            DeviceItem* device = deviceItemOf(m_body, item);
            if (device && device->info().id == qid) {
                // The row widget is removed first. takeItem then detaches the item so it can be
                // deleted.
                m_body->removeItemWidget(item);
                delete m_body->takeItem(i);
                m_body->updateGeometry();
                break;
            }
        }
    }
    updateCount();
    // Refreshing the expand state hides the body and shows the empty note when an open list loses
    // its last row.
    updateExpandState();
}

// ---------------------------------------------------------------------------

DeviceSearchBox::DeviceSearchBox(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = newVBoxLayout();
    setLayout(layout);

    m_edit = new QLineEdit(this);
    m_edit->setObjectName("deviceSearchEdit");
    m_edit->setFixedHeight(33);
    m_edit->setPlaceholderText(tr("Search devices"));
    layout->addWidget(m_edit);

    m_popup = new QListWidget(this);
    m_popup->setObjectName("deviceSearchPopup");
    // The popup is a child of the box, but the Tool and frameless flags make it a separate window.
    // adjustPopupGeometry places it under the edit.
    m_popup->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    m_popup->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_popup->setSelectionMode(QAbstractItemView::MultiSelection);
    m_popup->hide();

    m_timer.setSingleShot(true);
    // This is a single-shot debounce: the search goes out with the edit's text as it stands when
    // the timer fires.
    connect(&m_timer, &QTimer::timeout, this, [this] { Q_EMIT sigSearchDevice(m_edit->text()); });
    connect(m_edit, &QLineEdit::textChanged, this, &DeviceSearchBox::onTextChanged);
    connect(m_popup, &QListWidget::itemDoubleClicked, this, &DeviceSearchBox::onItemDoubleClicked);
    connect(m_popup, &QListWidget::itemSelectionChanged, this, &DeviceSearchBox::onItemSelectionChange);

    // The filter is installed application-wide so that a press anywhere can close the popup. The
    // destructor removes it.
    qApp->installEventFilter(this);
}

DeviceSearchBox::~DeviceSearchBox()
{
    qApp->removeEventFilter(this);
}

void DeviceSearchBox::onTextChanged(QString text)
{
    // Every keystroke restarts the delay, so the search runs only after kSearchDelayMs without
    // typing. Clearing the text hides the popup and reports at once.
    m_timer.stop();
    if (!text.isEmpty()) {
        m_timer.start(kSearchDelayMs);
        return;
    }
    hidePopup();
    Q_EMIT sigSearchCleared();
}

void DeviceSearchBox::setSearchResult(const std::vector<DeviceItemEntry>& entries)
{
    {
        const QSignalBlocker blocker(m_popup);
        m_popup->clear();
    }
    if (!entries.empty()) {
        for (const auto& entry : entries) {
            DeviceItem* row = appendDeviceRow(m_popup, entry);
            // Each row gets the box's width, because the popup is a separate window and does not
            // lay out its rows to the box.
            row->setFixedWidth(width());
            if (entry.selected) {
                // Ticks shown with the results are set with signals blocked, so displaying a
                // search writes nothing back to the model.
                const QSignalBlocker blocker(m_popup);
                m_popup->item(m_popup->count() - 1)->setSelected(true);
            }
        }
    } else {
        auto* item = new QListWidgetItem(m_popup);
        item->setSizeHint(QSize(0, kHintRowHeight));
        // The "no results" row cannot be selected and holds no DeviceItem, so the selection and id
        // passes skip it.
        item->setFlags(Qt::NoItemFlags);
        auto* hint = new QWidget;
        auto* hintLayout = new QHBoxLayout(hint);
        auto* label = new QLabel(tr("no search devices."), hint);
        label->setObjectName("deviceSearchHint");
        label->setAlignment(Qt::AlignCenter);
        hintLayout->addWidget(label);
        m_popup->setItemWidget(item, hint);
    }
    showPopup();
    // Focus goes back to the edit after kRefocusDelayMs, so the user can keep typing once the
    // popup appears.
    QTimer::singleShot(kRefocusDelayMs, m_edit, [edit = m_edit] { edit->setFocus(Qt::OtherFocusReason); });
}

void DeviceSearchBox::setDevicesSelected(const std::vector<std::string>& ids, bool selected)
{
    if (setRowsSelected(m_popup, ids, selected))
        onItemSelectionChange();
}

void DeviceSearchBox::syncSelection(const std::unordered_set<std::string>& selected)
{
    syncRows(m_popup, selected);
}

void DeviceSearchBox::showPopup()
{
    if (!m_popup->isVisible())
        m_popup->show();
    adjustPopupGeometry();
}

void DeviceSearchBox::hidePopup()
{
    if (m_popup->isVisible())
        m_popup->hide();
}

void DeviceSearchBox::adjustPopupGeometry()
{
    const int rows = m_popup->count();
    // With 3 rows of 27 the height is 27 × 3 + 10 = 91. With 20 rows it is 550, capped to 300. The
    // single "no results" row gives 60 + 10 = 70.
    const int height = rows == 0
        ? kPopupEmptyHeight
        : std::min(m_popup->item(0)->sizeHint().height() * rows + kPopupExtra, kPopupMaxHeight);
    // The popup sits at the global point one edit-height below the box's top-left, and it is as
    // wide as the edit.
    m_popup->setGeometry(QRect(mapToGlobal(QPoint(0, m_edit->height())), QSize(m_edit->width(), height)));
}

void DeviceSearchBox::onItemClicked(QListWidgetItem* item)
{
    if (!item)
        return;
    m_edit->setText(item->text());
    hidePopup();
}

void DeviceSearchBox::onItemDoubleClicked(QListWidgetItem* item)
{
    undoToggleAndOpen(m_popup, item);
}

void DeviceSearchBox::onItemSelectionChange()
{
    std::vector<std::string> selIds;
    std::vector<std::string> unselIds;
    for (int i = 0; i < m_popup->count(); ++i) {
        DeviceItem* device = deviceItemOf(m_popup, m_popup->item(i));
        // Non-device rows, such as the "no results" row, are skipped.
        if (!device)
            continue;
        (m_popup->item(i)->isSelected() ? selIds : unselIds).push_back(idOf(device));
    }
    // All shown devices are reported, ticked and unticked, and DeviceListView writes both halves
    // into the selection.
    Q_EMIT sigItemSelectionChange(selIds, unselIds);
}

bool DeviceSearchBox::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched == m_popup) {
        // Escape in the popup closes it and is consumed. Any other key passes through.
        if (m_popup->isVisible() && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            hidePopup();
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonPress && m_popup->isVisible()) {
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPos();
        const QRect box(mapToGlobal(QPoint(0, 0)), size());
        // A press outside both the popup window and the box closes the popup. The press itself
        // still goes on to its target.
        if (!m_popup->geometry().contains(global) && !box.contains(global))
            hidePopup();
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------

DeviceListView::DeviceListView(QWidget* parent)
    : ZorBaseView(parent, OpenParams())
    , m_viewModel(std::make_shared<DeviceListViewModel>(this))
{
    m_filterButtons = new QButtonGroup(this);
    // Not exclusive, so several group filters can be on at once. The group only collects the
    // filter buttons.
    m_filterButtons->setExclusive(false);
    if (ZorApplication* app = ZorApplication::instance()) {
        if (const auto bus = app->eventBus()) {
            // qOverload selects the bus signal and the slot for each event type, so each event
            // reaches its own onZorEvent.
            connect(bus.get(), qOverload<ZorEventDataType::DeviceListItemContextMenu>(&ZorEventBus::sigOnZorEvent),
                    this, qOverload<ZorEventDataType::DeviceListItemContextMenu>(&DeviceListView::onZorEvent));
            connect(bus.get(), qOverload<ZorEventDataType::DeviceGroupFilterChange>(&ZorEventBus::sigOnZorEvent), this,
                    qOverload<ZorEventDataType::DeviceGroupFilterChange>(&DeviceListView::onZorEvent));
        }
    }
    setupUi();
    // The view model is initialised only after setupUi, once the widgets exist.
    m_viewModel->init(initParams());
}

DeviceListView::~DeviceListView()
{
    // The view model is released in the body, before the members and the child widgets are
    // destroyed.
    m_viewModel.reset();
}

void DeviceListView::setupUi()
{
    loadStyleSheet(":/style/devicelistview.qss");
    auto* layout = newVBoxLayout();
    setLayout(layout);

    auto* title = new QFrame(this);
    title->setObjectName("titlefr");
    title->setFixedHeight(45);
    auto* titleLayout = newHBoxLayout();
    titleLayout->setContentsMargins(15, 0, 15, 0);
    title->setLayout(titleLayout);

    auto* addGroup = new UxDefaultButton(title);
    addGroup->setObjectName("addgroup");
    addGroup->setText(tr("Add Group"));
    titleLayout->addWidget(addGroup, 0, Qt::AlignVCenter);
    titleLayout->addStretch();
    m_sortBtn = new UxDefaultButton(title);
    m_sortBtn->setObjectName("sortbtn");
    m_sortBtn->setText(tr("Sort"));
    titleLayout->addWidget(m_sortBtn, 0, Qt::AlignVCenter);
    titleLayout->addStretch();
    auto* refresh = new UxDefaultButton(title);
    refresh->setObjectName("refresh");
    refresh->setText(tr("Refresh"));
    titleLayout->addWidget(refresh, 0, Qt::AlignVCenter);
    layout->addWidget(title);

    m_searchBox = new DeviceSearchBox(this);
    layout->addWidget(m_searchBox, 0, Qt::AlignVCenter);

    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setWidgetResizable(true);
    m_container = new QWidget;
    m_containerLayout = newVBoxLayout();
    // The stretch is the layout's last item. Group lists are inserted at indexes before it, and
    // the passes over the layout skip it because it has no widget.
    m_containerLayout->addStretch();
    m_container->setLayout(m_containerLayout);
    m_scrollArea->setWidget(m_container);
    layout->addWidget(m_scrollArea);

    connect(addGroup, &QPushButton::clicked, this, &DeviceListView::routeToNewGroup);
    connect(m_sortBtn, &QPushButton::clicked, this, &DeviceListView::onSortDeviceMenu);
    connect(refresh, &QPushButton::clicked, this, &DeviceListView::sigRefreshDevices);
    connect(m_searchBox, &DeviceSearchBox::sigItemSelectionChange, this, &DeviceListView::onItemSelectionChange);
    connect(m_searchBox, &DeviceSearchBox::sigSearchDevice, this, &DeviceListView::onSearchDevice);
    // Clearing the search text resets the view model's search.
    connect(m_searchBox, &DeviceSearchBox::sigSearchCleared, this, [this] { m_viewModel->resetSearch(); });
}

void DeviceListView::setDeviceList(std::vector<DeviceItemInfo> devices,
                                   std::vector<CommonDataType::DeviceGroup> groups)
{
    // The lists to show, each id once, "My Devices" first.
    std::vector<DeviceGroupInfo> shown { { tr("My Devices"), kAllDevicesGroupId } };
    std::unordered_set<std::string> ids { kAllDevicesGroupId };
    for (const auto& g : groups) {
        // A group id that appears twice is shown only once, at its first place.
        if (ids.insert(g.id).second)
            shown.push_back({ QString::fromStdString(g.name), g.id });
    }

    for (int p = 0; p < static_cast<int>(shown.size()); ++p) {
        DeviceGroupList* list = findGroupList(shown[p].id);
        // An existing list keeps its widget, and so its open state and rows, takes the new name
        // and moves to its place. A new list is wired up and placed at index p.
        if (!list) {
            list = new DeviceGroupList(shown[p], m_container);
            m_containerLayout->insertWidget(p, list);
            connect(list, &DeviceGroupList::sigShowHeaderContextMenu, this, &DeviceListView::onShowHeaderContextMenu);
            connect(list, &DeviceGroupList::sigGroupItemSelectionChange, this,
                    &DeviceListView::onGroupItemSelectionChange);
            m_filterButtons->addButton(list->filterButton());
            // Later filter changes arrive as reports; a new list starts from the filter as it is.
            list->header()->setFilterChecked(m_viewModel->isGroupFilterChecked(shown[p].id));
            continue;
        }
        list->setGroupName(shown[p].name);
        const int at = m_containerLayout->indexOf(list);
        // The item is taken out at its old index and put back at p. Earlier places are already
        // final, so later insertions do not disturb them.
        if (at != p)
            m_containerLayout->insertItem(p, m_containerLayout->takeAt(at));
    }

    // The scan runs backwards, so removing an item does not shift the indexes still to be visited.
    // The layout item is deleted first, then the list.
    for (int i = m_containerLayout->count() - 1; i >= 0; --i) {
        auto* list = qobject_cast<DeviceGroupList*>(m_containerLayout->itemAt(i)->widget());
        if (list && !ids.count(list->groupId())) {
            delete m_containerLayout->takeAt(i);
            delete list;
        }
    }

    // m_groupLists is rebuilt in layout order. findGroupList only finds lists placed by this pass
    // from here on.
    m_groupLists.clear();
    for (int i = 0; i < m_containerLayout->count(); ++i)
        if (auto* list = qobject_cast<DeviceGroupList*>(m_containerLayout->itemAt(i)->widget()))
            m_groupLists.push_back(list);

    // Every list is emptied and then refilled below from devices.
    for (DeviceGroupList* list : m_groupLists)
        list->clearDevices();

    DeviceGroupList* all = findGroupList(kAllDevicesGroupId);
    DeviceGroupList* noGroup = findGroupList(DeviceGroupModel::kNoGroupId);
    DeviceGroupList* accredit = findGroupList(DeviceGroupModel::kAccreditGroupId);
    // Rows take the selection every other view shows, not a blank one.
    const auto selectedIds = m_viewModel->selectedDeviceIds();
    const std::unordered_set<std::string> selected(selectedIds.begin(), selectedIds.end());
    for (const auto& info : devices) {
        DeviceItemEntry entry = DeviceItemEntry::from(info);
        entry.selected = selected.count(entry.id.toStdString()) != 0;
        // A lent-in device goes only to the lent-in list, or to the no-group list when that list
        // is missing.
        if (entry.isAccreditedDevice) {
            if (DeviceGroupList* target = accredit ? accredit : noGroup)
                target->addDevice(entry);
            continue;
        }
        if (all)
            all->addDevice(entry);
        // Example: a device in group "g1" is listed in "My Devices" and in g1's list. If no list
        // exists for its group, it goes to the no-group list instead.
        DeviceGroupList* own = findGroupList(entry.groupId);
        if (own == all)
            own = nullptr; // a device naming "My Devices" as its group is listed there once
        if (DeviceGroupList* target = own ? own : noGroup)
            target->addDevice(entry);
    }

    // Open lists build their rows here. syncSelection then aligns rows, entries and check-all
    // boxes with the model's selection.
    for (DeviceGroupList* list : m_groupLists) {
        list->updateExpandState();
        list->syncSelection(selected);
    }
    m_selectionStale = false;
}

void DeviceListView::setDevicesSelected(std::vector<std::string> deviceIds, bool selected)
{
    // A hidden panel only marks itself stale. showEvent re-reads the whole selection from the
    // model.
    if (!isVisible()) {
        // Caught up from the selection model when the panel is shown again.
        m_selectionStale = true;
        return;
    }
    for (DeviceGroupList* list : m_groupLists)
        list->setDevicesSelected(deviceIds, selected);
    m_searchBox->setDevicesSelected(deviceIds, selected);
}

void DeviceListView::updateEntries(const std::vector<DeviceItemEntry>& entries)
{
    // Each entry goes to the all-devices, no-group and lent-in lists and to
    // its own group's list (else the no-group one).
    std::vector<DeviceGroupList*> everyDevice;
    // updateDevice changes only entries already holding the id, so sending an entry to a list that
    // does not show the device has no effect.
    for (const char* id : { kAllDevicesGroupId, DeviceGroupModel::kNoGroupId, DeviceGroupModel::kAccreditGroupId }) {
        if (DeviceGroupList* list = findGroupList(id))
            everyDevice.push_back(list);
    }
    DeviceGroupList* noGroup = findGroupList(DeviceGroupModel::kNoGroupId);
    for (const DeviceItemEntry& entry : entries) {
        for (DeviceGroupList* list : everyDevice)
            list->updateDevice(entry);
        DeviceGroupList* own = findGroupList(entry.groupId);
        // When the device's group has no list, its entry is updated in the no-group list, the same
        // fallback setDeviceList uses.
        if (DeviceGroupList* target = own ? own : noGroup)
            target->updateDevice(entry);
    }
}

void DeviceListView::updateDeviceItem(DeviceItemInfo device)
{
    // The entry built here has the default tick, but updateDevice keeps the stored one.
    updateEntries({ DeviceItemEntry::from(device) });
}

void DeviceListView::updateDeviceItems(std::vector<DeviceItemInfo> devices)
{
    std::vector<DeviceItemEntry> entries;
    entries.reserve(devices.size());
    for (const auto& device : devices)
        entries.push_back(DeviceItemEntry::from(device));
    updateEntries(entries);
}

void DeviceListView::setGroupFilterChecked(std::string groupId, bool checked)
{
    // setFilterChecked blocks the button's signals, so a filter state reported from elsewhere is
    // not broadcast again.
    if (DeviceGroupList* list = findGroupList(groupId))
        list->header()->setFilterChecked(checked);
}

void DeviceListView::removeAccreditedDevice(std::string deviceId)
{
    // Lent-in devices sit in the lent-in list, or in the no-group list when there is no lent-in
    // list. This mirrors the placement in setDeviceList.
    DeviceGroupList* list = findGroupList(DeviceGroupModel::kAccreditGroupId);
    if (!list)
        list = findGroupList(DeviceGroupModel::kNoGroupId);
    if (list)
        list->removeDevice(deviceId);
}

DeviceGroupList* DeviceListView::findGroupList(const std::string& groupId) const
{
    for (DeviceGroupList* list : m_groupLists)
        if (list->groupId() == groupId)
            return list;
    return nullptr;
}

int DeviceListView::groupListIndex(const std::string& groupId) const
{
    // The index equals the list's place in the column, because the stretch, the only non-list
    // item, comes last.
    for (size_t i = 0; i < m_groupLists.size(); ++i)
        if (m_groupLists[i]->groupId() == groupId)
            return static_cast<int>(i);
    return -1;
}

std::string DeviceListView::groupName(const std::string& groupId) const
{
    const DeviceGroupList* list = findGroupList(groupId);
    return list ? list->groupName().toStdString() : std::string();
}

std::vector<std::string> DeviceListView::selectedDeviceIds() const
{
    // The std::set merges devices that appear in several lists and returns the ids sorted.
    std::set<std::string> ids;
    for (const DeviceGroupList* list : m_groupLists)
        for (auto& id : list->selectedIds())
            ids.insert(std::move(id));
    return { ids.begin(), ids.end() };
}

bool DeviceListView::isFirstMovableGroup(const std::string& groupId) const
{
    return groupListIndex(groupId) == kFirstMovablePosition;
}

bool DeviceListView::isLastGroup(const std::string& groupId) const
{
    const int at = groupListIndex(groupId);
    // An unknown id gives -1 and is never the last group.
    return at >= 0 && at == static_cast<int>(m_groupLists.size()) - 1;
}

void DeviceListView::routeToNewGroup()
{
    routeDialog(ViewType::NewDeviceGroup, OpenParams());
}

void DeviceListView::routeToModifyGroup(const std::string& groupId)
{
    // The dialog gets the group's current name. An unknown id gives an empty name.
    routeDialog(ViewType::ModifyDeviceGroup, { { "group_name", groupName(groupId) }, { "group_id", groupId } });
}

void DeviceListView::routeToModifyAlias(const std::string& deviceId)
{
    routeDialog(ViewType::ModifyDeviceAlias, { { "device_id", deviceId } });
}

void DeviceListView::writeSelection(const std::vector<std::string>& selIds, const std::vector<std::string>& unselIds)
{
    // Empty halves are skipped, so the model is called only for a non-empty set of ids.
    if (!selIds.empty())
        m_viewModel->setDeviceSelected(selIds, true);
    if (!unselIds.empty())
        m_viewModel->setDeviceSelected(unselIds, false);
}

void DeviceListView::onGroupItemSelectionChange(std::string groupId)
{
    DeviceGroupList* list = findGroupList(groupId);
    if (!list) {
        LOG_ERROR("unknown groupId {}", groupId);
        return;
    }
    // The whole group's ticked and unticked ids are written, not just the rows that changed.
    writeSelection(list->selectedIds(), list->unselectedIds());
}

void DeviceListView::onItemSelectionChange(std::vector<std::string> selIds, std::vector<std::string> unselIds)
{
    writeSelection(selIds, unselIds);
}

void DeviceListView::onSearchDevice(const QString& text)
{
    const auto found = m_viewModel->searchDevices(text);
    const auto selectedIds = m_viewModel->selectedDeviceIds();
    const std::unordered_set<std::string> selected(selectedIds.begin(), selectedIds.end());
    std::vector<DeviceItemEntry> entries;
    entries.reserve(found.size());
    for (const auto& info : found) {
        DeviceItemEntry entry = DeviceItemEntry::from(info);
        // Search results are shown with the model's current ticks.
        entry.selected = selected.count(entry.id.toStdString()) != 0;
        entries.push_back(std::move(entry));
    }
    m_searchBox->setSearchResult(entries);
}

void DeviceListView::syncSelectionFromModel()
{
    const auto selectedIds = m_viewModel->selectedDeviceIds();
    const std::unordered_set<std::string> selected(selectedIds.begin(), selectedIds.end());
    // This applies the model's selection to every list and to the popup, with nothing reported
    // back.
    for (DeviceGroupList* list : m_groupLists)
        list->syncSelection(selected);
    m_searchBox->syncSelection(selected);
}

void DeviceListView::showEvent(QShowEvent* event)
{
    ZorBaseView::showEvent(event);
    // The flag is cleared before syncing, so the catch-up runs once per stretch of hidden updates.
    if (m_selectionStale) {
        m_selectionStale = false;
        syncSelectionFromModel();
    }
}

void DeviceListView::onSortDeviceMenu()
{
    QMenu* menu = newPanelMenu(this);
    const struct {
        QString text;
        bool byTime;
        bool ascending;
    } entries[] = {
        { tr("Ascending by time"), true, true },
        { tr("Descending by time"), true, false },
        { tr("Ascending by name"), false, true },
        { tr("Descending by name"), false, false },
    };
    for (const auto& e : entries) {
        const bool byTime = e.byTime;
        const bool ascending = e.ascending;
        // The flags are copied into the lambda, so each action keeps its own sort choice after the
        // loop ends.
        connect(menu->addAction(e.text), &QAction::triggered, this, [this, byTime, ascending] {
            if (byTime)
                m_viewModel->sortByTime(ascending);
            else
                m_viewModel->sortByName(ascending);
        });
    }
    // The menu opens at the sort button's bottom-left corner.
    menu->popup(m_sortBtn->mapToGlobal(m_sortBtn->rect().bottomLeft()));
}

void DeviceListView::onShowHeaderContextMenu(std::string groupId, QPoint pos)
{
    // The "My Devices", no-group and lent-in lists cannot be renamed, deleted or moved, so they
    // get no menu.
    if (groupId == kAllDevicesGroupId || groupId == DeviceGroupModel::kNoGroupId
        || groupId == DeviceGroupModel::kAccreditGroupId)
        return;
    const int position = groupListIndex(groupId);
    if (position < 0)
        return;
    QMenu* menu = newPanelMenu(this);
    connect(menu->addAction(tr("Modify group name")), &QAction::triggered, this,
            [this, groupId] { routeToModifyGroup(groupId); });
    connect(menu->addAction(tr("Delete group")), &QAction::triggered, this, [this, groupId] {
        // The group is deleted only when the confirmation dialog is accepted. If the returned
        // widget is not a QDialog, nothing is connected.
        auto* dialog = qobject_cast<QDialog*>(showMessageBox(tr("Are you sure to delete this group?").toStdString()));
        if (dialog)
            connect(dialog, &QDialog::accepted, this, [this, groupId] { m_viewModel->deleteDeviceGroup(groupId); });
    });
    if (!isFirstMovableGroup(groupId))
        connect(menu->addAction(tr("Move group up")), &QAction::triggered, this,
                [this, groupId, position] { m_viewModel->setGroupRank(groupId, position - 1); });
    if (!isLastGroup(groupId))
        connect(menu->addAction(tr("Move group down")), &QAction::triggered, this,
                [this, groupId, position] { m_viewModel->setGroupRank(groupId, position + 1); });
    menu->popup(pos);
}

void DeviceListView::onZorEvent(ZorEventDataType::DeviceListItemContextMenu event)
{
    // The menu acts on the panel's whole selection. Only when nothing is selected does it act on
    // the right-clicked device alone.
    std::vector<std::string> ids = selectedDeviceIds();
    if (ids.empty())
        ids.push_back(event.deviceId);
    const auto targets = m_viewModel->groupsToMoveTo(ids);
    const bool anyAccredited = std::any_of(ids.begin(), ids.end(),
                                           [this](const std::string& id) { return m_viewModel->isAccreditedDevice(id); });

    QMenu* menu = newPanelMenu(this);
    // If any target device is lent in, the menu offers only "Copy Device ID". "Modify alias" also
    // needs exactly one device.
    if (!anyAccredited) {
        QMenu* moveTo = menu->addMenu(tr("Move to group"));
        for (const auto& target : targets) {
            const std::string groupId = target.id;
            // Group names from the server pass through menuText, so an "&" in a name shows as
            // written.
            connect(moveTo->addAction(menuText(target.name)), &QAction::triggered, this,
                    [this, ids, groupId] { m_viewModel->setDevicesBelongToGroup(ids, groupId); });
        }
        if (ids.size() == 1) {
            const std::string deviceId = ids.front();
            connect(menu->addAction(tr("Modify alias")), &QAction::triggered, this,
                    [this, deviceId] { routeToModifyAlias(deviceId); });
        }
    }
    connect(menu->addAction(tr("Copy Device ID")), &QAction::triggered, this,
            [this, ids] { m_viewModel->copyToClipboard(ids); });
    menu->popup(event.globalPos);
}

void DeviceListView::onZorEvent(ZorEventDataType::DeviceGroupFilterChange event)
{
    // Filter toggles broadcast by any group header reach the view model here.
    m_viewModel->setGroupFilter(event.groupId, event.checked);
}
