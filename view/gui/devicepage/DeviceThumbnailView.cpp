/*
 * Shows the device grid: a scroll area whose content widget holds a flow layout with one tile per
 * device and an add tile last. showDevices rebuilds the whole content and carries over the view
 * model's selection. Other methods find tiles by walking the layout items, and the add tile by
 * walking from the end. Size mode and rotation are passed to every tile and to the add tile. Each
 * selection change emits sigCheckStateChanged. The view model gets the visible ids with a
 * look-ahead on either side, and a request size twice the tile's.
 */
#include "DeviceThumbnailView.h"

#include <algorithm>
#include <unordered_set>

#include <QLabel>
#include <QLayoutItem>
#include <QScrollArea>
#include <QVBoxLayout>

#include "DeviceThumbnailItemView.h"
#include "FlowLayout.h"
#include "UxDefaultButton.h"
#include "ViewHelpers.h"
#include "ZorApplication.h"
#include "ZorEventBus.h"

namespace {
// The same size as a tile's first frame, before a size mode applies.
constexpr QSize kInitialAddButtonSize(97, 179);
constexpr int kAddLabelHeight = 22;
// Must match the tiles' small mode.
constexpr int kSmallMode = 2;
constexpr int kContentMargin = 20;
constexpr int kHorizontalSpacing = 19;
constexpr int kVerticalSpacing = 15;

// Gives null for a missing layout, an index out of range, an item without a widget, or the add
// tile.
DeviceThumbnailItemView* tileAt(const FlowLayout* layout, int index)
{
    QLayoutItem* item = layout ? layout->itemAt(index) : nullptr;
    return item ? qobject_cast<DeviceThumbnailItemView*>(item->widget()) : nullptr;
}
}

// ---- the add tile ---------------------------------------------------------------

NewDeviceItem::NewDeviceItem()
    : QWidget(nullptr)
{
    auto* layout = newVBoxLayout();
    setLayout(layout);
    m_button = new UxDefaultButton(this);
    m_button->setFixedSize(kInitialAddButtonSize);
    m_button->setToolTip(tr("Add new device"));
    layout->addWidget(m_button);
    auto* label = new QLabel(tr("Add new device"), this);
    label->setObjectName("lbl");
    label->setFixedHeight(kAddLabelHeight);
    layout->addWidget(label, 0, Qt::AlignHCenter | Qt::AlignVCenter);
    connect(m_button, &QPushButton::clicked, this, [] {
        if (ZorApplication* app = ZorApplication::instance())
            Q_EMIT app->eventBus()->sigOnZorEvent(ZorEventDataType::ShowPurchasePage { 0 });
    });
}

void NewDeviceItem::setSizeMode(int mode)
{
    if (mode == m_sizeMode)
        return;
    // The current shape of the button keeps its orientation across a mode change; a square button
    // counts as portrait.
    const bool landscape = m_button->width() > m_button->height();
    const QSize size = DeviceThumbnailItemView::landscapeSize(mode);
    m_button->setFixedSize(landscape ? size : size.transposed());
    m_button->setProperty("smallsize", mode == kSmallMode);
    repolish(m_button);
    m_sizeMode = mode;
}

void NewDeviceItem::rotate()
{
    m_button->setFixedSize(m_button->size().transposed());
}

// ---- the grid -------------------------------------------------------------------

DeviceThumbnailView::DeviceThumbnailView(QWidget* parent)
    : ZorBaseView(parent, OpenParams())
    , m_viewModel(std::make_shared<DeviceThumbnailViewModel>(this))
{
    setupUi();
    // setupUi has already built an empty grid with its add tile, so the layout exists before init.
    m_viewModel->init(OpenParams());
}

DeviceThumbnailView::~DeviceThumbnailView() = default;

void DeviceThumbnailView::setupUi()
{
    loadStyleSheet(":/style/devicethumbnailview.qss");
    auto* layout = newVBoxLayout();
    setLayout(layout);
    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setObjectName("viewscroller");
    m_scrollArea->setWidgetResizable(true);
    layout->addWidget(m_scrollArea);
    showDevices({});
}

std::vector<DeviceThumbnailItemView*> DeviceThumbnailView::tiles() const
{
    std::vector<DeviceThumbnailItemView*> out;
    // Skips the add tile and keeps the layout's order.
    for (int i = 0; m_flowLayout && i < m_flowLayout->count(); ++i) {
        if (auto* tile = tileAt(m_flowLayout, i))
            out.push_back(tile);
    }
    return out;
}

NewDeviceItem* DeviceThumbnailView::addTile() const
{
    // Searched from the end, since the add tile is always added last.
    for (int i = m_flowLayout ? m_flowLayout->count() - 1 : -1; i >= 0; --i) {
        if (auto* add = qobject_cast<NewDeviceItem*>(m_flowLayout->itemAt(i)->widget()))
            return add;
    }
    return nullptr;
}

void DeviceThumbnailView::showDevices(std::vector<std::string> ids)
{
    // The selection is read before the old tiles are deleted.
    const std::vector<std::string> selectedIds = m_viewModel->selectedDeviceIds();
    const std::unordered_set<std::string> selected(selectedIds.begin(), selectedIds.end());
    // Tiles are never reused: each new one reads its device's state afresh,
    // and the old ones (with their pictures) go at once.
    delete m_scrollArea->takeWidget();
    m_contentWidget = new QWidget();
    m_contentWidget->setObjectName("contentwidget");
    m_flowLayout = new FlowLayout(kContentMargin, kHorizontalSpacing, kVerticalSpacing);
    m_contentWidget->setLayout(m_flowLayout);

    // The tiles go in while the content is hidden: a tile shown in a visible
    // parent lays out all tiles before it, which makes a rebuild quadratic.
    for (const std::string& id : ids) {
        // Made in place: moving a styled tile to another parent restyles it.
        auto* tile = new DeviceThumbnailItemView(m_contentWidget, OpenParams { { "device_id", id } });
        connect(tile, &DeviceThumbnailItemView::sigCbxClicked, this, &DeviceThumbnailView::onCheckIsCheckAll);
        // setChecked emits no click, so restoring the selection does not write back to the view
        // model.
        if (selected.count(id))
            tile->setChecked(true);
        tile->setThumbnailSize(m_sizeMode);
        m_flowLayout->addWidget(tile);
    }
    // Emitted once after all tiles are in, rather than once per tile.
    onCheckIsCheckAll(false);
    auto* add = new NewDeviceItem();
    add->setSizeMode(m_sizeMode);
    m_flowLayout->addWidget(add);
    // setWidget reparents and shows the content, so the whole grid is laid out once.
    m_scrollArea->setWidget(m_contentWidget);
}

std::vector<std::string> DeviceThumbnailView::visibleDeviceIds(bool lookAhead)
{
    std::vector<std::string> ids;
    const int count = m_flowLayout ? m_flowLayout->count() : 0;
    int first = -1;
    int last = -1;
    // What the user sees, in the content's coordinates. Tiles are tested by
    // their geometry against it: a tile's own visibleRegion() walks all its
    // siblings, which makes a grid of thousands of tiles quadratic.
    const QRect seen = lookAhead && m_contentWidget ? m_contentWidget->visibleRegion().boundingRect() : QRect();
    for (int i = 0; i < count; ++i) {
        DeviceThumbnailItemView* tile = tileAt(m_flowLayout, i);
        if (!tile || !tile->isNormalState() ||
            (lookAhead && (tile->isHidden() || !tile->geometry().intersects(seen))))
            continue;
        ids.push_back(tile->deviceId());
        if (first < 0)
            first = i;
        last = i;
    }
    // Without look-ahead this is every tile in normal state, in layout order, visible or not.
    if (!lookAhead || ids.empty())
        return ids;

    const size_t n = ids.size();
    std::vector<std::string> before;
    // Up to n normal tiles before the first visible one, nearest first.
    for (int i = first - 1; i >= 0 && before.size() < n; --i) {
        DeviceThumbnailItemView* tile = tileAt(m_flowLayout, i);
        if (tile && tile->isNormalState())
            before.push_back(tile->deviceId());
    }
    // before never exceeds n, so this is at least n and cannot wrap. Example: 10 visible and 4
    // found before gives 16 after.
    const size_t afterWanted = 2 * n - before.size();
    size_t after = 0;
    for (int i = last + 1; i < count && after < afterWanted; ++i) {
        DeviceThumbnailItemView* tile = tileAt(m_flowLayout, i);
        if (tile && tile->isNormalState()) {
            ids.push_back(tile->deviceId());
            ++after;
        }
    }
    // Visible ids come first, then those below, then those above: 10 + 16 + 4 = 30 in the example.
    ids.insert(ids.end(), before.begin(), before.end());
    return ids;
}

std::vector<std::pair<std::string, bool>> DeviceThumbnailView::checkedDevices()
{
    std::vector<std::pair<std::string, bool>> out;
    for (DeviceThumbnailItemView* tile : tiles()) {
        if (tile->isChecked())
            out.emplace_back(tile->deviceId(), tile->isNormalState());
    }
    return out;
}

QSize DeviceThumbnailView::thumbnailRequestSize()
{
    // All tiles have one size: the last one's is taken, found from the end
    // (the add tile comes after it) rather than by walking every tile.
    for (int i = m_flowLayout ? m_flowLayout->count() - 1 : -1; i >= 0; --i) {
        if (const DeviceThumbnailItemView* tile = tileAt(m_flowLayout, i)) {
            const int w = tile->width();
            const int h = tile->height();
            // The long side goes first and counts the name row: a medium portrait tile of 99x198
            // asks for 396x198.
            return QSize(2 * std::max(w, h), 2 * std::min(w, h));
        }
    }
    // With no tiles there is no size to request.
    return QSize(-1, -1);
}

void DeviceThumbnailView::setDevicesChecked(std::vector<std::string> ids, bool checked)
{
    // Applied also while the grid is hidden, so that it never shows a
    // selection other than the one batch operations act on.
    const std::unordered_set<std::string> wanted(ids.begin(), ids.end());
    // Ids without a tile are ignored; matching tiles are set without emitting clicks.
    for (DeviceThumbnailItemView* tile : tiles()) {
        if (wanted.count(tile->deviceId()))
            tile->setChecked(checked);
    }
    onCheckIsCheckAll(checked);
}

void DeviceThumbnailView::removeDevice(std::string id)
{
    // Walking backwards keeps takeAt from shifting indexes still to be visited; every tile with
    // this id goes.
    for (int i = m_flowLayout->count() - 1; i >= 0; --i) {
        DeviceThumbnailItemView* tile = tileAt(m_flowLayout, i);
        if (!tile || tile->deviceId() != id)
            continue;
        // Deletes the layout item only; the tile is hidden now and deleted later from the event
        // loop.
        delete m_flowLayout->takeAt(i);
        tile->hide();
        tile->deleteLater();
    }
}

void DeviceThumbnailView::rotateThumbnails()
{
    for (DeviceThumbnailItemView* tile : tiles())
        tile->rotate();
    if (NewDeviceItem* add = addTile())
        add->rotate();
}

void DeviceThumbnailView::onSelectAllChecked(bool checked)
{
    // A count of one or less means there is at most the add tile; the loop still runs.
    if (checked && m_flowLayout->count() <= 1)
        showToast(tr("There is no device available, please go to buy"), false);
    std::vector<std::string> ids;
    for (DeviceThumbnailItemView* tile : tiles()) {
        tile->setChecked(checked);
        ids.push_back(tile->deviceId());
    }
    // The view model is told once for the whole set, since setChecked emits no clicks.
    m_viewModel->setDeviceSelected(std::move(ids), checked);
}

void DeviceThumbnailView::onCheckIsCheckAll(bool checked)
{
    (void)checked;
    // 0 of 0 tiles checked counts as all of them.
    Q_EMIT sigCheckStateChanged(checkedDevices().size() == tiles().size());
}

void DeviceThumbnailView::onThumbnailSizeChanged(int sizeMode)
{
    // Kept so that tiles made by later rebuilds start in this mode.
    m_sizeMode = sizeMode;
    for (DeviceThumbnailItemView* tile : tiles())
        tile->setThumbnailSize(sizeMode);
    if (NewDeviceItem* add = addTile())
        add->setSizeMode(sizeMode);
    // Runs after every tile has its new size, which thumbnailRequestSize reads from the last tile.
    m_viewModel->refreshThumbnails(false);
}
