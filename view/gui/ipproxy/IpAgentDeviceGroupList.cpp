/*
 * Builds a collapsible device group for the IP-proxy picker: a header with filter button,
 * check-all box, name with count and expand button, sitting over a list body. Until the group is
 * expanded, devices exist only as records in m_records, each carrying its own selected flag.
 * refreshBody turns those records into IpAgentDeviceItem rows once per m_built cycle, and from
 * then on the list widget's selection is what counts. Every query and setter branches on m_built
 * to pick one of these two stores. setItemsSelected redraws the ticks and emits
 * sigGroupItemSelectionChange, while followSelection mirrors an outside selection without
 * emitting.
 */
#include "IpAgentDeviceGroupList.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "BidiText.h"
#include "DeviceGroupColumn.h"
#include "DeviceGroupModel.h"
#include "DownloadedImage.h"
#include "ElidedText.h"
#include "IPProxyModel.h"
#include "Log.h"
#include "UxDefaultButton.h"
#include "ViewHelpers.h"
#include "ZorApplication.h"
#include "ZorEventBus.h"
#include "netutil.h"
#include "utils.h"

namespace {

// Height given to every row's list item; rowsHeight adds these up, so the body is exactly as tall
// as its rows.
constexpr int kRowHeight = 76;

// Plain-text, left-aligned label carrying the object name the style sheet selects on; plain text
// keeps device names from being read as markup.
QLabel* rowLabel(const char* name, QWidget* parent, const QString& text = {})
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

bool contains(const std::vector<std::string>& ids, const std::string& id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}

// ---------------------------------------------------------------------------

IpAgentDeviceItem::IpAgentDeviceItem(const IpAgentDeviceItemInfo& info)
    : QWidget(nullptr)
    , m_info(info)
{
    // Builds the three text lines first, because loadIcon ends up drawing into m_icon, which
    // buildLines creates.
    buildLines();
    loadIcon();
}

// Stores the record and builds nothing; the other methods dereference the labels, so these must
// exist before any of them runs.
IpAgentDeviceItem::IpAgentDeviceItem(const IpAgentDeviceItemInfo& info, LaterUi)
    : QWidget(nullptr)
    , m_info(info)
{
}

void IpAgentDeviceItem::buildLines()
{
    QVBoxLayout* layout = newVBoxLayout();
    layout->setContentsMargins(15, 0, 15, 0);
    setLayout(layout);

    // Each call appends one horizontal strip below the previous one and returns it together with
    // its layout.
    auto line = [this, layout] {
        auto* w = new QWidget(this);
        QHBoxLayout* h = newHBoxLayout();
        w->setLayout(h);
        layout->addWidget(w);
        return std::make_pair(w, h);
    };
    auto [first, firstLayout] = line();
    m_check = rowLabel("checkIconLbl", first);
    m_check->setFixedSize(16, 16);
    // The style sheet draws the tick from this property; setChecked flips it and repolishes.
    m_check->setProperty("checked", false);
    firstLayout->addWidget(m_check, 0, Qt::AlignVCenter);
    firstLayout->addSpacing(4);
    m_icon = rowLabel("iconLbl", first);
    m_icon->setFixedSize(14, 14);
    firstLayout->addWidget(m_icon, 0, Qt::AlignVCenter);
    firstLayout->addSpacing(4);
    auto* name = new ElidedLineLabel(first);
    name->setObjectName(QStringLiteral("nameLbl"));
    name->setTextFormat(Qt::PlainText);
    name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    name->setText(m_info.name);
    m_name = name;
    firstLayout->addWidget(m_name, 1, Qt::AlignVCenter);

    auto [second, secondLayout] = line();
    secondLayout->addSpacing(20);
    secondLayout->addWidget(rowLabel("timeTipsLbl", second, tr("cloud phone left time")));
    secondLayout->addSpacing(2);
    m_time = rowLabel("timeLbl", second, m_info.remainingTime);
    secondLayout->addWidget(m_time);
    secondLayout->addStretch();

    auto [third, thirdLayout] = line();
    thirdLayout->addSpacing(20);
    m_agentTimeTips = rowLabel("agentTimeTipsLbl", third);
    thirdLayout->addWidget(m_agentTimeTips);
    thirdLayout->addSpacing(2);
    m_agentTime = rowLabel("agentTimeLbl", third);
    thirdLayout->addWidget(m_agentTime);
    thirdLayout->addStretch();
    // Fills the third line at once; showEvent refreshes it every time the row is shown.
    showProxyTexts();
}

void IpAgentDeviceItem::showProxyTexts()
{
    // The time left as of now, from the record as it is now: the device's
    // window computes it the same way, so both agree.
    const int64_t proxyExpire = m_info.ipAgent.expire_time;
    // An expiry of 0 shows the not-enabled tip with no time. A nonzero expiry in the past shows
    // the same tip, but its timestamp is still passed to durationText.
    m_agentTimeTips->setText(proxyExpire < IPProxy::nowSeconds() ? tr("Not enabled IP proxy") : tr("IP agent Remaining time"));
    m_agentTime->setText(proxyExpire == 0 ? QString() : Util::durationText(proxyExpire));
}

void IpAgentDeviceItem::showEvent(QShowEvent* event)
{
    // Recomputed before each show because the remaining time depends on the clock, not only on the
    // record.
    showProxyTexts();
    QWidget::showEvent(event);
}

void IpAgentDeviceItem::setChecked(bool checked)
{
    // An unchanged state returns early, sparing a style repolish.
    if (checked == m_checked)
        return;
    m_check->setProperty("checked", checked);
    repolish(m_check);
    m_checked = checked;
}

void IpAgentDeviceItem::updateData(const IpAgentDeviceItemInfo& info)
{
    // Compared before the record is replaced: only a change of either icon URL restarts the
    // download, so a name or time update keeps the current picture.
    const bool iconChanged = info.icon != m_info.icon || info.rechargeTypeIcon != m_info.rechargeTypeIcon;
    m_info = info;
    m_name->setText(info.name);
    m_time->setText(info.remainingTime);
    showProxyTexts();
    if (iconChanged)
        loadIcon();
}

std::string IpAgentDeviceItem::iconUrl() const
{
    // The recharge-type icon wins when it is set; otherwise the device icon is used, which may
    // also be empty.
    return !m_info.rechargeTypeIcon.empty() ? m_info.rechargeTypeIcon : m_info.icon;
}

void IpAgentDeviceItem::loadIcon()
{
    const std::string url = iconUrl();
    // With no URL the default picture is shown at once and nothing is downloaded.
    if (url.empty()) {
        setDefaultIcon();
        return;
    }
    // Each load makes its own downloader connected to this row; the URL it reports back lets the
    // row tell stale answers apart.
    auto* downloader = Util::Net::Downloader::create();
    connect(downloader, &Util::Net::Downloader::finishSig, this, &IpAgentDeviceItem::onIconDownloaded);
    downloader->start(url);
}

void IpAgentDeviceItem::onIconDownloaded(bool success, std::string url, std::string out_content)
{
    decodeDownloadedImage(this, success, url, std::move(out_content), [this, url](const QImage& image) {
        // A picture asked for before the row's icon changed is not shown.
        if (iconUrl() == url)
            showIcon(image);
    });
}

void showIpAgentDeviceIcon(QLabel* label, const QImage& image)
{
    // A null image falls back to the bundled device picture. Either picture is scaled into the
    // label's size (14 x 14 for a row's icon), keeping its aspect ratio.
    const QImage shown = image.isNull() ? QImage(QStringLiteral(":/img/pic_device.png")) : image;
    label->setPixmap(QPixmap::fromImage(shown.scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void IpAgentDeviceItem::showIcon(const QImage& image)
{
    showIpAgentDeviceIcon(m_icon, image);
}

void IpAgentDeviceItem::setDefaultIcon()
{
    // The null image selects the fallback picture in showIpAgentDeviceIcon.
    showIcon(QImage());
}

void IpAgentDeviceItem::contextMenuEvent(QContextMenuEvent* event)
{
    // With no application instance the right-click does nothing. Otherwise the device id and
    // screen position go out on the event bus, and QWidget's own handler is not called.
    if (ZorApplication* app = ZorApplication::instance())
        Q_EMIT app->eventBus()->sigOnZorEvent(
            ZorEventDataType::DeviceListItemContextMenu { m_info.id.toStdString(), event->globalPos() });
}

// ---------------------------------------------------------------------------

IpAgentDeviceGroupListHeader::IpAgentDeviceGroupListHeader(DeviceGroupInfo info, QWidget* parent)
    : IpAgentDeviceGroupListHeader(std::move(info), parent, LaterUi {})
{
    // Fields come from the LaterUi constructor, then the parts are built. The count starts at 0
    // until the group list sets it, and onFilterBtnToggled syncs the filter's style property with
    // its starting state.
    buildParts();
    setDeviceCount(0);
    onFilterBtnToggled();
}

IpAgentDeviceGroupListHeader::IpAgentDeviceGroupListHeader(DeviceGroupInfo info, QWidget* parent, LaterUi)
    : QFrame(parent)
    , m_name(std::move(info.name))
    , m_groupId(std::move(info.id))
{
}

void IpAgentDeviceGroupListHeader::buildParts()
{
    setFixedHeight(40);
    QGridLayout* grid = newGridLayout();
    setLayout(grid);
    m_filter = new QPushButton(this);
    m_filter->setObjectName(QStringLiteral("filterbtn"));
    m_filter->setFixedHeight(32);
    m_filter->setCheckable(true);
    // The all-devices group starts with its filter on; this happens before toggled is connected,
    // so no trace is logged for it.
    m_filter->setChecked(m_groupId == DeviceGroupModel::kAllDevicesGroupId);
    // The filter and the row below share grid cell 0,0, so the button spans the whole header
    // behind the check box, name and expand button.
    grid->addWidget(m_filter, 0, 0);
    connect(m_filter, &QPushButton::toggled, this, &IpAgentDeviceGroupListHeader::onFilterBtnToggled);

    QHBoxLayout* row = newHBoxLayout();
    row->setContentsMargins(15, 0, 15, 0);
    m_checkAll = new QCheckBox(this);
    // Forwarded as is; setCheckAllState blocks the box so only the user's own toggles reach the
    // group.
    connect(m_checkAll, &QCheckBox::toggled, this, &IpAgentDeviceGroupListHeader::sigCheckAll);
    row->addWidget(m_checkAll);
    row->addSpacing(5);
    m_nameLabel = new QLabel(this);
    m_nameLabel->setObjectName(QStringLiteral("groupname"));
    m_nameLabel->setTextFormat(Qt::PlainText);
    row->addWidget(m_nameLabel);
    row->addStretch();
    m_expand = new UxDefaultButton(this);
    m_expand->setObjectName(QStringLiteral("expandbtn"));
    m_expand->setFixedSize(20, 20);
    connect(m_expand, &QPushButton::clicked, this, &IpAgentDeviceGroupListHeader::sigToggled);
    row->addWidget(m_expand);
    grid->addLayout(row, 0, 0);

    setExpanded(false);
}

void IpAgentDeviceGroupListHeader::setGroupName(const QString& name)
{
    m_name = name;
}

void IpAgentDeviceGroupListHeader::setDeviceCount(int count)
{
    // The name is bidi-isolated so a right-to-left name cannot reorder the count; in the
    // untranslated form, name Work with 5 devices shows as Work(5).
    m_nameLabel->setText(tr("%1(%2)").arg(Util::bidiIsolated(m_name), QString::number(count)));
}

void IpAgentDeviceGroupListHeader::setCheckAllState(bool checked)
{
    // Blocked so a programmatic tick does not emit sigCheckAll, which would select or clear the
    // whole group.
    const QSignalBlocker block(m_checkAll);
    m_checkAll->setChecked(checked);
}

void IpAgentDeviceGroupListHeader::setExpanded(bool expanded)
{
    m_expand->setProperty("expand", expanded);
    repolish(m_expand);
}

void IpAgentDeviceGroupListHeader::onFilterBtnToggled()
{
    m_filter->setProperty("filteron", m_filter->isChecked());
    repolish(m_filter);
    if (m_filter->isChecked())
        LOG_TRACE("onFilterBtnToggled {}", m_groupId);
}

void IpAgentDeviceGroupListHeader::setFilterChecked(bool checked)
{
    // Unlike a user toggle, this path emits nothing and logs no trace: the signal is blocked, so
    // the style property is updated here by hand.
    if (m_filter->isChecked() == checked)
        return;
    {
        const QSignalBlocker block(m_filter);
        m_filter->setChecked(checked);
    }
    m_filter->setProperty("filteron", m_filter->isChecked());
    repolish(m_filter);
}

void IpAgentDeviceGroupListHeader::mousePressEvent(QMouseEvent* event)
{
    // A press on the header toggles the filter, which emits toggled and so runs
    // onFilterBtnToggled.
    m_filter->toggle();
    QFrame::mousePressEvent(event);
}

// ---------------------------------------------------------------------------

IpAgentDeviceGroupListBody::IpAgentDeviceGroupListBody(QWidget* parent)
    : QListWidget(parent)
{
    // Each click toggles one row without clearing the others, matching the per-row ticks.
    setSelectionMode(QAbstractItemView::MultiSelection);
    // Sized to its content with both scroll bars off, so the body grows to show every row.
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

int IpAgentDeviceGroupListBody::rowsHeight() const
{
    // Sum of the item size hints; with kRowHeight per row, 3 rows give 228.
    int height = 0;
    for (int i = 0; i < count(); ++i)
        height += item(i)->sizeHint().height();
    return height;
}

QSize IpAgentDeviceGroupListBody::minimumSizeHint() const
{
    // All three size hints report the rows' height, so the layout never gives the body less than
    // its rows.
    return QSize(QListWidget::minimumSizeHint().width(), rowsHeight());
}

QSize IpAgentDeviceGroupListBody::viewportSizeHint() const
{
    return QSize(QListWidget::viewportSizeHint().width(), rowsHeight());
}

QSize IpAgentDeviceGroupListBody::sizeHint() const
{
    return QSize(QListWidget::sizeHint().width(), rowsHeight());
}

// ---------------------------------------------------------------------------

IpAgentDeviceGroupList::IpAgentDeviceGroupList(DeviceGroupInfo info, QWidget* parent)
    : QFrame(parent)
    , m_name(info.name)
    , m_groupId(info.id)
{
    // Fills m_header, m_empty and m_body; updateTitle needs m_header, so it must come after.
    buildGroupListParts(this, info, m_header, m_empty, m_body);
    updateTitle();
}

QPushButton* IpAgentDeviceGroupList::filterButton() const
{
    return m_header->filterButton();
}

IpAgentDeviceItem* IpAgentDeviceGroupList::rowWidget(int row) const
{
    // Null when the item holds no IpAgentDeviceItem, which is why the callers check the result.
    return qobject_cast<IpAgentDeviceItem*>(m_body->itemWidget(m_body->item(row)));
}

void IpAgentDeviceGroupList::setGroupName(const std::string& name)
{
    m_name = QString::fromStdString(name);
    m_header->setGroupName(m_name);
    updateTitle();
}

void IpAgentDeviceGroupList::updateTitle()
{
    // The count is the number of records, not the number of built rows.
    m_header->setDeviceCount(static_cast<int>(m_records.size()));
}

void IpAgentDeviceGroupList::addDevice(const IpAgentDeviceItemInfo& info)
{
    // Only the record list grows; rows are made from records in refreshBody, and only while
    // m_built is false.
    m_records.push_back(info);
    updateTitle();
}

void IpAgentDeviceGroupList::updateDevice(const IpAgentDeviceItemInfo& info)
{
    // Once built, only the row is updated; its record in m_records keeps the old data.
    if (m_built) {
        for (int i = 0; i < m_body->count(); ++i) {
            IpAgentDeviceItem* row = rowWidget(i);
            if (row && row->data().id == info.id) {
                IpAgentDeviceItemInfo kept = info;
                // The row's current selected flag replaces the incoming one, so an update never
                // changes the selection.
                kept.selected = row->data().selected;
                row->updateData(kept);
                return;
            }
        }
        return;
    }
    // Every record with this id is updated, each keeping its own selected flag.
    for (auto& r : m_records)
        if (r.id == info.id) {
            const bool selected = r.selected;
            r = info;
            r.selected = selected;
        }
}

void IpAgentDeviceGroupList::clearItems()
{
    // Selected rows leave the selection first, announced like any change.
    if (!m_body->selectedItems().isEmpty())
        m_body->clearSelection();
    m_body->clear();
    m_records.clear();
    updateTitle();
    // Runs while m_built is still true, so it builds nothing and only swaps the empty body for the
    // empty label when expanded. Clearing m_built afterwards lets the next records be built.
    refreshBody();
    m_built = false;
}

void IpAgentDeviceGroupList::refreshBody()
{
    // Rows are built only when the group is open and not yet built; each record becomes a 76-pixel
    // item holding a new IpAgentDeviceItem.
    if (m_expanded && !m_built) {
        std::vector<std::string> selected;
        for (const auto& r : m_records) {
            auto* item = new QListWidgetItem(m_body);
            item->setSizeHint(QSize(0, kRowHeight));
            m_body->setItemWidget(item, new IpAgentDeviceItem(r));
            if (r.selected)
                selected.push_back(r.id.toStdString());
        }
        m_built = true;
        // Ids are selected only after m_built is set, so setItemsSelected takes the list path,
        // redraws the ticks and emits; with nothing selected it does neither.
        setItemsSelected(selected, true);
    }
    // Either the rows or the empty label shows, and only when expanded; a closed group shows
    // neither.
    m_body->setVisible(m_expanded && m_body->count() > 0);
    m_empty->setVisible(m_expanded && m_body->count() == 0);
    m_body->updateGeometry();
    m_header->setExpanded(m_expanded);
    // The header frame carries 'expand' too, so the style sheet can restyle the whole strip as
    // well as the button.
    m_header->setProperty("expand", m_expanded);
    repolish(m_header);
}

void IpAgentDeviceGroupList::onListExpandToggle()
{
    m_expanded = !m_expanded;
    refreshBody();
}

void IpAgentDeviceGroupList::onHeaderCheckAll(bool check)
{
    // Built: selects or clears through the list widget, whose signals are not blocked here. Not
    // built: the records change and setItemsSelected announces the change.
    if (m_built) {
        if (check)
            m_body->selectAll();
        else
            m_body->clearSelection();
        return;
    }
    std::vector<std::string> all;
    for (const auto& r : m_records)
        all.push_back(r.id.toStdString());
    setItemsSelected(all, check);
}

void IpAgentDeviceGroupList::showTicks()
{
    // The box shows isAllChecked, which is true for a group with no devices; per-row ticks exist
    // only once built.
    m_header->setCheckAllState(isAllChecked());
    if (m_built)
        for (int i = 0; i < m_body->count(); ++i)
            if (IpAgentDeviceItem* row = rowWidget(i))
                row->setChecked(m_body->item(i)->isSelected());
}

void IpAgentDeviceGroupList::onItemSelectionChange()
{
    showTicks();
    Q_EMIT sigGroupItemSelectionChange(m_groupId);
}

void IpAgentDeviceGroupList::followSelection(const std::unordered_set<std::string>& selected)
{
    // Mirrors a selection made elsewhere without emitting: the list's signals are blocked and
    // sigGroupItemSelectionChange is not sent.
    bool changed = false;
    if (m_built) {
        const QSignalBlocker block(m_body);
        for (int i = 0; i < m_body->count(); ++i) {
            IpAgentDeviceItem* row = rowWidget(i);
            if (!row)
                continue;
            const bool now = selected.count(row->data().id.toStdString()) != 0;
            if (m_body->item(i)->isSelected() != now) {
                m_body->item(i)->setSelected(now);
                changed = true;
            }
        }
    } else {
        for (auto& r : m_records) {
            const bool now = selected.count(r.id.toStdString()) != 0;
            // Tested before the assignment, so changed records whether any record's flag flips.
            changed = changed || r.selected != now;
            r.selected = now;
        }
    }
    // The box follows only a change of this group's own selection, as on
    // the device page: a group with nothing to tick (no devices) keeps its
    // box as it was.
    if (changed)
        showTicks();
}

// Selects or clears only the listed ids and leaves every other row as it is; an id listed twice
// does no harm.
void IpAgentDeviceGroupList::setItemsSelected(const std::vector<std::string>& deviceIds, bool selected)
{
    bool matched = false;
    if (m_built) {
        {
            // Blocked so the list raises no per-row signals; the single notice comes afterwards
            // through onItemSelectionChange.
            const QSignalBlocker block(m_body);
            for (int i = 0; i < m_body->count(); ++i) {
                IpAgentDeviceItem* row = rowWidget(i);
                if (row && contains(deviceIds, row->data().id.toStdString())) {
                    m_body->item(i)->setSelected(selected);
                    matched = true;
                }
            }
        }
    } else {
        for (auto& r : m_records)
            if (contains(deviceIds, r.id.toStdString())) {
                r.selected = selected;
                matched = true;
            }
    }
    // Fires whenever any id matched, even if those rows already had that state; no match means no
    // signal.
    if (matched)
        onItemSelectionChange();
}

void IpAgentDeviceGroupList::setFilterChecked(bool checked)
{
    m_header->setFilterChecked(checked);
}

std::vector<std::string> IpAgentDeviceGroupList::selectedDeviceIds() const
{
    std::vector<std::string> out;
    // Built: in the order selectedItems returns, which need not be row order. Not built: in record
    // order.
    if (m_built) {
        for (QListWidgetItem* item : m_body->selectedItems())
            if (auto* row = qobject_cast<IpAgentDeviceItem*>(m_body->itemWidget(item)))
                out.push_back(row->data().id.toStdString());
        return out;
    }
    for (const auto& r : m_records)
        if (r.selected)
            out.push_back(r.id.toStdString());
    return out;
}

std::vector<std::string> IpAgentDeviceGroupList::unselectedDeviceIds() const
{
    std::vector<std::string> out;
    if (m_built) {
        for (int i = 0; i < m_body->count(); ++i)
            if (!m_body->item(i)->isSelected())
                if (IpAgentDeviceItem* row = rowWidget(i))
                    out.push_back(row->data().id.toStdString());
        return out;
    }
    for (const auto& r : m_records)
        if (!r.selected)
            out.push_back(r.id.toStdString());
    return out;
}

bool IpAgentDeviceGroupList::isAllChecked() const
{
    // Compares the selected count with the row count: 3 rows with 2 selected gives false, and an
    // empty body gives true because both counts are 0.
    if (m_built)
        return m_body->selectedItems().size() == m_body->count();
    // all_of over no records is true, matching the built case for an empty group.
    return std::all_of(m_records.begin(), m_records.end(), [](const auto& r) { return r.selected; });
}
