/*
 * Draws one device tile and keeps it in step with its view model through the delegate methods. The
 * screenshot is painted directly in paintEvent. Overlay parts are built on first use in a frame
 * widget whose grid stacks them all in cell 0,0, and stackOverlayParts raises them in a fixed
 * order. Recharge-type icons are fetched once per address through a shared list of waiting tiles,
 * and the results are kept in QPixmapCache. A size-mode change or a rotation resizes the frame and
 * re-picks or rescales the stored pictures. Clicks lead to recover or routeToCloudPhone; the
 * context menu offers reboot and restore, each after a confirmation, and replace.
 */
#include "DeviceThumbnailItemView.h"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPixmapCache>
#include <QPointer>
#include <QResizeEvent>
#include <QStyle>
#include <QTransform>
#include <QVBoxLayout>

#include "ElidedText.h"
#include "Log.h"
#include "RoundLabel.h"
#include "ViewHelpers.h"
#include "netutil.h"

namespace {
// The first size of a new tile's picture, before the grid applies a size mode.
constexpr QSize kInitialFrameSize(97, 179);
// Edge of the fault overlay icon in the normal and the small mode.
constexpr int kFaultIconSize = 40;
constexpr int kSmallFaultIconSize = 20;
constexpr int kBadgeHeight = 24;
constexpr int kSmallBadgeHeight = 12;
constexpr int kBadgeDotSize = 8;
constexpr int kSmallBadgeDotSize = 4;
constexpr int kIconSize = 14;
// Height of the name row; each tile is this much taller than its frame (see applyFrameSize).
constexpr int kCheckBoxHeight = 22;
// The size mode that selects the small badge, dot and fault icon and sets the "smallsize" style
// property; it matches case 2 of landscapeSize.
constexpr int kSmallMode = 2;
// Painted under the screenshot, so the frame is filled where there is no picture or the picture is
// narrower than the frame.
const QColor kPictureBackground(229, 229, 234);
const QColor kPictureBorder(0, 0, 0, 20);
// Also the starting pixmap of every delivered icon; it stays when decoding gives no image.
const char kDefaultIcon[] = ":/img/pic_device.png";
// Fault icon for the busy kind; every other accepted kind gets the idle icon.
const char kBusyIcon[] = ":/img/icon_screenshot_default_40.png";
const char kIdleIcon[] = ":/img/icon_idle_default_40.png";
// The default icon's key; a fetched icon's adds its address.
const QString kIconKeyPrefix = QStringLiteral("tile-icon:");

// Makes a child label with the object name that the style sheet selects on.
QLabel* newPlainLabel(QWidget* parent, const char* objectName)
{
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    // Texts shown here may come from the server.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// One pixmap per resource for every tile.
QPixmap sharedPixmap(const QString& path)
{
    QPixmap pixmap;
    // The cache is keyed by the resource path. On a miss the file is loaded and inserted, and if
    // the cache evicts it later, the next call simply loads it again.
    if (!QPixmapCache::find(path, &pixmap)) {
        pixmap.load(path);
        QPixmapCache::insert(path, pixmap);
    }
    return pixmap;
}

QPixmap iconPixmap(const QImage& image)
{
    // Fits the image into a 14x14 box keeping its shape, so a 64x32 image becomes 14x7.
    return QPixmap::fromImage(image.scaled(kIconSize, kIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

QPixmap defaultIcon()
{
    QPixmap pixmap;
    // Keyed by the bare prefix, which no fetched icon shares, because setIcon never fetches an
    // empty address.
    if (!QPixmapCache::find(kIconKeyPrefix, &pixmap)) {
        pixmap = iconPixmap(QImage(kDefaultIcon));
        QPixmapCache::insert(kIconKeyPrefix, pixmap);
    }
    return pixmap;
}

// Recharge-type icons are a handful of addresses shared by thousands of
// tiles: each is fetched once while tiles wait for it, and kept scaled for
// the process. A failed fetch shows the default icon and is not kept, so a
// later tile tries again.
std::unordered_map<std::string, std::vector<QPointer<DeviceThumbnailItemView>>>& iconWaiters()
{
    // One map for all tiles. A key exists only while its download is pending, since deliverIcon
    // erases it. QPointer turns into null for a tile deleted in the meantime.
    static std::unordered_map<std::string, std::vector<QPointer<DeviceThumbnailItemView>>> waiting;
    return waiting;
}
}

QSize DeviceThumbnailItemView::landscapeSize(int mode)
{
    // Mode 1 is the big size and mode 2 the small one; 0 and any other value give the medium size.
    // Portrait frames are these sizes transposed, e.g. 54x96 in the small mode.
    switch (mode) {
    case 1:
        return QSize(352, 198);
    case 2:
        return QSize(96, 54);
    default:
        return QSize(176, 99);
    }
}

DeviceThumbnailItemView::DeviceThumbnailItemView(QWidget* parent, OpenParams params)
    : ZorBaseView(parent, std::move(params))
    , m_viewModel(std::make_shared<DeviceThumbnailItemViewModel>(this))
    , m_frameSize(kInitialFrameSize)
{
    // The check box must exist before applyFrameSize, because placeNameRow measures it.
    m_cbx = new ElidedCheckBox(this);
    m_cbx->setObjectName("cbx");
    connect(m_cbx, &QCheckBox::clicked, this, &DeviceThumbnailItemView::onCbxClicked);
    // A click on the tile goes through the tile's own signal, so a click emitted from outside
    // takes the same path.
    connect(this, &DeviceThumbnailItemView::sigClicked, this, &DeviceThumbnailItemView::onClicked);
    applyFrameSize();
    // Runs last, once the check box and the frame size are set, since the delegate calls that init
    // may lead to use them.
    m_viewModel->init(initParams());
}

DeviceThumbnailItemView::~DeviceThumbnailItemView() = default;

bool DeviceThumbnailItemView::isSmall() const
{
    return m_sizeMode == kSmallMode;
}

void DeviceThumbnailItemView::applyFrameSize()
{
    // The tile is the frame plus the name row: a medium portrait frame of 99x176 gives a 99x198
    // tile.
    setFixedSize(m_frameSize.width(), m_frameSize.height() + kCheckBoxHeight);
    // Only parts already made are resized here; parts made later read m_frameSize when they are
    // created.
    if (m_frame)
        m_frame->setFixedSize(m_frameSize);
    if (m_accreditLabel)
        m_accreditLabel->setFixedWidth(m_frameSize.width());
    placeNameRow();
    update();
}

// The name row under the picture: the check box and the icon side by side,
// centred, the check box narrowed (its text elided) where the row is short.
void DeviceThumbnailItemView::placeNameRow()
{
    const int rowWidth = m_frameSize.width();
    const int iconWidth = m_icon && !m_icon->isHidden() ? kIconSize : 0;
    // The box is clamped to what the icon leaves of the row. Example: row 54, icon 14, hint 80
    // gives box 40 and left (54-40-14)/2 = 0; a row narrower than the icon gives box 0.
    const int boxWidth = std::max(0, std::min(m_cbx->sizeHint().width(), rowWidth - iconWidth));
    const int left = (rowWidth - boxWidth - iconWidth) / 2;
    const int top = m_frameSize.height();
    m_cbx->setGeometry(left, top, boxWidth, kCheckBoxHeight);
    // The icon sits right after the box, centred in the row: (22-14)/2 = 4 px below the row's top.
    if (iconWidth)
        m_icon->move(left + boxWidth, top + (kCheckBoxHeight - kIconSize) / 2);
}

void DeviceThumbnailItemView::paintEvent(QPaintEvent* event)
{
    const QRect frame(QPoint(0, 0), m_frameSize);
    // A repaint that touches only the name row draws nothing here; the check box and icon paint
    // themselves.
    if (!event->rect().intersects(frame))
        return;
    QPainter painter(this);
    painter.fillRect(frame, kPictureBackground);
    // One pixel is kept free all round, so the screenshot never covers the border drawn last.
    const QRect inside = frame.adjusted(1, 1, -1, -1);
    if (!m_shown.isNull()) {
        painter.save();
        painter.setClipRect(inside);
        // The picture is placed by its logical size (pixels divided by the device pixel ratio),
        // vertically centred, and clipped to the inside. AlignLeft is mirrored in right-to-left
        // layouts.
        const QRect at = QStyle::alignedRect(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter,
                                             m_shown.size() / m_shown.devicePixelRatio(), inside);
        painter.drawPixmap(at.topLeft(), m_shown);
        painter.restore();
    }
    painter.setPen(kPictureBorder);
    painter.setBrush(Qt::NoBrush);
    // Shrunk by one pixel because a one-pixel pen draws the rectangle's right and bottom edges
    // just outside it.
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
}

QGridLayout* DeviceThumbnailItemView::overlayGrid()
{
    // Made on first use. All parts share cell 0,0 and are placed by alignment. show() is needed
    // because a child added to a tile already shown would stay hidden.
    if (!m_frame) {
        m_frame = new QWidget(this);
        m_frame->setFixedSize(m_frameSize);
        QGridLayout* grid = newGridLayout();
        m_frame->setLayout(grid);
        m_frame->show();
    }
    return static_cast<QGridLayout*>(m_frame->layout());
}

// Parts made later would otherwise cover those made earlier.
void DeviceThumbnailItemView::stackOverlayParts()
{
    // The list runs bottom to top: the fault overlay is lowest and the lending label ends up on
    // top.
    for (QWidget* w : { m_faultWidget, m_badgeHolder, static_cast<QWidget*>(m_statusMarker),
                        static_cast<QWidget*>(m_expiringMarker), static_cast<QWidget*>(m_accreditLabel) }) {
        if (w)
            w->raise();
    }
}

QLabel* DeviceThumbnailItemView::newMarker(const char* objectName, Qt::Alignment alignment)
{
    QGridLayout* grid = overlayGrid();
    QLabel* label = newPlainLabel(m_frame, objectName);
    label->setAlignment(Qt::AlignCenter);
    // Reflects the mode at creation time; setThumbnailSize updates the property afterwards.
    label->setProperty("smallsize", isSmall());
    // Stays hidden until setMarker asks for it.
    label->hide();
    grid->addWidget(label, 0, 0, alignment);
    return label;
}

QLabel* DeviceThumbnailItemView::statusMarker()
{
    if (!m_statusMarker) {
        m_statusMarker = newMarker("statuslbl", Qt::AlignTop | Qt::AlignLeft);
        stackOverlayParts();
    }
    return m_statusMarker;
}

QLabel* DeviceThumbnailItemView::expiringMarker()
{
    if (!m_expiringMarker) {
        m_expiringMarker = newMarker("expiringlbl", Qt::AlignTop | Qt::AlignRight);
        // The text is set once, since this marker only ever says one thing.
        m_expiringMarker->setText(tr("About to Expire"));
        stackOverlayParts();
    }
    return m_expiringMarker;
}

QLabel* DeviceThumbnailItemView::accreditLabel()
{
    if (!m_accreditLabel) {
        QGridLayout* grid = overlayGrid();
        m_accreditLabel = newPlainLabel(m_frame, "accreditlbl");
        m_accreditLabel->setAlignment(Qt::AlignCenter);
        m_accreditLabel->setFixedWidth(m_frameSize.width());
        m_accreditLabel->hide();
        // Spans the frame's width along its bottom edge; applyFrameSize and resizeEvent keep that
        // width.
        grid->addWidget(m_accreditLabel, 0, 0, Qt::AlignBottom | Qt::AlignLeft);
        stackOverlayParts();
    }
    return m_accreditLabel;
}

void DeviceThumbnailItemView::makeFaultOverlay()
{
    // Built once; later calls only show, hide or refill it.
    if (m_faultWidget)
        return;
    QGridLayout* grid = overlayGrid();
    m_faultWidget = new QWidget(m_frame);
    m_faultWidget->setObjectName("faultwig");
    m_faultWidget->hide();
    m_faultWidget->setEnabled(false);
    auto* faultLayout = newVBoxLayout();
    m_faultWidget->setLayout(faultLayout);
    // Stretches above and below centre the icon and the text vertically in the frame.
    faultLayout->addStretch();
    m_faultIcon = new QLabel(m_faultWidget);
    m_faultIcon->setObjectName("faulticon");
    m_faultIcon->setScaledContents(true);
    // The size follows the mode at creation; setThumbnailSize resizes the icon later.
    const int icon = isSmall() ? kSmallFaultIconSize : kFaultIconSize;
    m_faultIcon->setFixedSize(icon, icon);
    m_faultIcon->setEnabled(false);
    faultLayout->addWidget(m_faultIcon, 0, Qt::AlignHCenter);
    m_faultLabel = newPlainLabel(m_faultWidget, "faultlbl");
    m_faultLabel->setAlignment(Qt::AlignCenter);
    m_faultLabel->setWordWrap(true);
    m_faultLabel->setEnabled(false);
    faultLayout->addWidget(m_faultLabel, 0, Qt::AlignHCenter);
    faultLayout->addStretch();
    grid->addWidget(m_faultWidget, 0, 0);
    stackOverlayParts();
}

void DeviceThumbnailItemView::makeBadge()
{
    if (m_badgeHolder)
        return;
    QGridLayout* grid = overlayGrid();
    const bool small = isSmall();
    m_badgeHolder = new QWidget(m_frame);
    m_badgeHolder->hide();
    auto* holderLayout = newHBoxLayout();
    // The holder keeps the badge 8 px below the frame's top edge, centred.
    holderLayout->setContentsMargins(0, 8, 0, 0);
    m_badgeHolder->setLayout(holderLayout);
    m_badge = new QWidget(m_badgeHolder);
    m_badge->setObjectName("abnormalwig");
    // Without this a plain QWidget would not paint the background set by the style sheet.
    m_badge->setAttribute(Qt::WA_StyledBackground);
    m_badge->setProperty("smallsize", small);
    m_badge->setFixedHeight(small ? kSmallBadgeHeight : kBadgeHeight);
    auto* badgeLayout = newHBoxLayout();
    badgeLayout->setContentsMargins(8, 0, 8, 0);
    badgeLayout->setSpacing(2);
    m_badge->setLayout(badgeLayout);
    m_badgeDot = new RoundLabel(m_badge);
    const int dot = small ? kSmallBadgeDotSize : kBadgeDotSize;
    m_badgeDot->setFixedSize(dot, dot);
    badgeLayout->addWidget(m_badgeDot, 0, Qt::AlignVCenter);
    m_badgeText = newPlainLabel(m_badge, "abnormaltext");
    m_badgeText->setProperty("smallsize", small);
    badgeLayout->addWidget(m_badgeText, 0, Qt::AlignVCenter);
    holderLayout->addWidget(m_badge);
    grid->addWidget(m_badgeHolder, 0, 0, Qt::AlignTop | Qt::AlignHCenter);
    stackOverlayParts();
}

QLabel* DeviceThumbnailItemView::iconLabel()
{
    if (!m_icon) {
        // A child of the tile, not of the frame, because it sits in the name row that placeNameRow
        // lays out.
        m_icon = new QLabel(this);
        m_icon->setFixedSize(kIconSize, kIconSize);
        m_icon->hide();
    }
    return m_icon;
}

std::string DeviceThumbnailItemView::deviceId() const
{
    return m_viewModel->deviceId();
}

bool DeviceThumbnailItemView::isChecked() const
{
    return m_cbx->isChecked();
}

void DeviceThumbnailItemView::setChecked(bool checked)
{
    m_cbx->setChecked(checked);
}

// setChecked emits no click, so the selection coming from the view model does not go back to it.
void DeviceThumbnailItemView::setSelectedState(bool selected)
{
    setChecked(selected);
}

void DeviceThumbnailItemView::showStoredPicture()
{
    // While the fault overlay is visible the picture stays cleared; setStatus blanked it.
    if (m_faultWidget && !m_faultWidget->isHidden())
        return;
    m_shown = m_landscape ? m_landscapePicture : m_portraitPicture;
    updatePicture();
}

// Qt clips a widget's own repaint against every sibling stacked above it, and
// the grid holds a tile for each device: on a large account that comparison,
// repeated for each of a refresh's pictures, costs far more than drawing
// them. Marking the same area of the grid's container dirty repaints the same
// pixels (the tile and what lies on it) with one such comparison per repaint.
void DeviceThumbnailItemView::updatePicture()
{
    const QRect frame(QPoint(0, 0), m_frameSize);
    if (QWidget* container = parentWidget())
        container->update(frame.translated(pos()));
    else
        update(frame);
}

void DeviceThumbnailItemView::setThumbnail(QPixmap portrait, QPixmap landscape)
{
    // Both orientations are kept so that rotate can switch pictures without a new screenshot.
    m_portraitPicture = std::move(portrait);
    m_landscapePicture = std::move(landscape);
    showStoredPicture();
}

void DeviceThumbnailItemView::setStatus(int kind, QString text)
{
    // The label shows plain text; a status text may mark its line break.
    text.replace(QStringLiteral("<br>"), QStringLiteral("\n"), Qt::CaseInsensitive);
    // Repeating the current kind leaves the picture and icon alone; a repeated kOverlayNone
    // changes nothing at all.
    if (kind == m_overlayKind) {
        // The same kind may carry another status (rebooting, then restoring).
        if (kind != DeviceThumbnailItemViewModel::kOverlayNone && m_faultLabel)
            m_faultLabel->setText(text);
        return;
    }
    // Recorded before the checks, so isNormalState and onClicked follow the newest kind.
    m_overlayKind = kind;
    if (kind == DeviceThumbnailItemViewModel::kOverlayNone) {
        if (m_faultWidget)
            m_faultWidget->hide();
        return;
    }
    if (kind < DeviceThumbnailItemViewModel::kOverlayBusy || kind > DeviceThumbnailItemViewModel::kOverlayIdled)
        return;
    // Cleared and repainted before the overlay appears; showStoredPicture will not bring the
    // picture back while the overlay is visible.
    m_shown = QPixmap();
    updatePicture();
    makeFaultOverlay();
    m_faultIcon->setPixmap(sharedPixmap(kind == DeviceThumbnailItemViewModel::kOverlayBusy ? kBusyIcon : kIdleIcon));
    m_faultLabel->setText(text);
    m_faultWidget->show();
}

void DeviceThumbnailItemView::setMarker(int kind, bool visible)
{
    switch (kind) {
    case DeviceThumbnailItemViewModel::kMarkerOperating:
    case DeviceThumbnailItemViewModel::kMarkerSyncing:
        // Hiding a marker that was never made does nothing, so no label is built just to be
        // hidden.
        if (!visible && !m_statusMarker)
            break;
        // Operating and syncing share one label; the newest kind sets its text.
        statusMarker()->setText(kind == DeviceThumbnailItemViewModel::kMarkerOperating ? tr("Operating")
                                                                                       : tr("Syncing"));
        m_statusMarker->setVisible(visible);
        break;
    case DeviceThumbnailItemViewModel::kMarkerExpiring:
        // The same rule for the expiring marker: it is made only when it is first to be shown.
        if (visible || m_expiringMarker)
            expiringMarker()->setVisible(visible);
        break;
    default:
        break;
    }
}

void DeviceThumbnailItemView::hideMarkers()
{
    for (QLabel* marker : { m_statusMarker, m_expiringMarker }) {
        if (marker)
            marker->hide();
    }
}

void DeviceThumbnailItemView::setFault(int kind, QString text)
{
    // The fault badge is hidden without being built if it doesn't exist yet.
    if (kind == DeviceThumbnailItemViewModel::kBadgeNone) {
        if (m_badgeHolder)
            m_badgeHolder->hide();
        return;
    }
    // Only the red and orange kinds show the badge; any other kind returns and leaves the badge as
    // it was.
    QColor color;
    if (kind == DeviceThumbnailItemViewModel::kBadgeRed)
        color = QColor("#FF3B30");
    else if (kind == DeviceThumbnailItemViewModel::kBadgeOrange)
        color = QColor("#F09A37");
    else
        return;
    makeBadge();
    m_badgeDot->setColor(color);
    m_badgeText->setText(text);
    m_badgeHolder->show();
}

void DeviceThumbnailItemView::setName(std::string name)
{
    const QString text = QString::fromStdString(name);
    m_cbx->setFullText(text);
    // Tool tips guess rich text; the name is always shown as written.
    m_cbx->setToolTip(QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped()));
    // The check box's size hint follows the new text, so the row is placed again.
    placeNameRow();
}

QSize DeviceThumbnailItemView::thumbnailSize()
{
    // Always portrait-shaped: a landscape medium tile with a 176x99 frame answers 99x176.
    return m_landscape ? m_frameSize.transposed() : m_frameSize;
}

void DeviceThumbnailItemView::updateAccreditLabel()
{
    // Accrediting wins over accredited. The label is built only when there is something to show.
    if (m_viewModel->isAccreditDevice()) {
        accreditLabel()->setText(tr("Accrediting"));
        m_accreditLabel->show();
    } else if (m_viewModel->isAccreditedDevice()) {
        accreditLabel()->setText(tr("Accredited"));
        m_accreditLabel->show();
    } else if (m_accreditLabel) {
        m_accreditLabel->hide();
    }
}

void DeviceThumbnailItemView::setIcon(std::string url)
{
    // Forgetting the address also stops a pending download from setting the icon, since
    // deliverIcon compares m_iconUrl.
    if (url.empty()) {
        m_iconUrl.clear();
        if (m_icon && !m_icon->isHidden()) {
            m_icon->hide();
            placeNameRow();
        }
        return;
    }
    // The label is shown before the address check, so a tile already waiting keeps a visible icon.
    if (iconLabel()->isHidden()) {
        m_icon->show();
        placeNameRow();
    }
    if (url == m_iconUrl)
        return;
    m_iconUrl = url;
    QPixmap cached;
    // A cached address is shown at once, with no download and no waiting.
    if (QPixmapCache::find(kIconKeyPrefix + QString::fromStdString(url), &cached)) {
        m_icon->setPixmap(cached);
        return;
    }
    auto& waiters = iconWaiters()[url];
    waiters.emplace_back(this);
    // Only the first waiter for an address starts the download; later tiles join the list.
    if (waiters.size() > 1)
        return; // its download is under way
    auto* downloader = Util::Net::Downloader::create();
    // Both connections lead to deliverIcon. Whichever runs first takes the waiters, and the other
    // finds no key.
    connect(downloader, &Util::Net::Downloader::finishSig, this, &DeviceThumbnailItemView::onIconDownloaded);
    // Should this tile go before the answer comes, the answer still reaches
    // the tiles waiting with it.
    connect(downloader, &Util::Net::Downloader::finishSig, QCoreApplication::instance(),
            [](bool success, std::string url, std::string content) { deliverIcon(success, url, std::move(content)); });
    downloader->start(url);
}

void DeviceThumbnailItemView::onIconDownloaded(bool success, std::string url, std::string out_content)
{
    deliverIcon(success, url, std::move(out_content));
}

void DeviceThumbnailItemView::deliverIcon(bool success, const std::string& url, std::string content)
{
    const auto found = iconWaiters().find(url);
    if (found == iconWaiters().end())
        return; // delivered already
    // The waiters are taken and the key erased before decoding, so a tile asking for this address
    // meanwhile starts a new download.
    std::vector<QPointer<DeviceThumbnailItemView>> waiters = std::move(found->second);
    iconWaiters().erase(found);
    decodeDownloadedImage(QCoreApplication::instance(), success, url, std::move(content),
                          [url, waiters = std::move(waiters)](const QImage& image) {
                              // Starts as the default icon and is replaced only by a decoded
                              // image, which alone is cached.
                              QPixmap pixmap = defaultIcon();
                              if (!image.isNull()) {
                                  pixmap = iconPixmap(image);
                                  QPixmapCache::insert(kIconKeyPrefix + QString::fromStdString(url), pixmap);
                              }
                              for (const auto& tile : waiters) {
                                  // Only the icon asked for last.
                                  if (tile && tile->m_iconUrl == url)
                                      tile->m_icon->setPixmap(pixmap);
                              }
                          });
}

void DeviceThumbnailItemView::setThumbnailSize(int mode)
{
    // An unchanged mode leaves sizes and pictures alone.
    if (mode == m_sizeMode)
        return;
    m_sizeMode = mode;
    const bool small = isSmall();
    // Only the parts made so far; the others start in the mode.
    for (QWidget* w : { static_cast<QWidget*>(m_statusMarker), static_cast<QWidget*>(m_expiringMarker), m_badge,
                        static_cast<QWidget*>(m_badgeText) }) {
        // Only widgets whose property changes are repolished, sparing the restyle on the rest.
        if (w && w->property("smallsize").toBool() != small) {
            w->setProperty("smallsize", small);
            repolish(w);
        }
    }
    if (m_badge) {
        m_badge->setFixedHeight(small ? kSmallBadgeHeight : kBadgeHeight);
        const int dot = small ? kSmallBadgeDotSize : kBadgeDotSize;
        m_badgeDot->setFixedSize(dot, dot);
    }
    if (m_faultIcon) {
        const int icon = small ? kSmallFaultIconSize : kFaultIconSize;
        m_faultIcon->setFixedSize(icon, icon);
    }
    const QSize landscape = landscapeSize(mode);
    // The new frame keeps the orientation: in mode 1 a portrait tile gets 198x352.
    m_frameSize = m_landscape ? landscape : landscape.transposed();
    applyFrameSize();
    // The pictures follow the size until the next screenshot, so that a
    // turn shows neither orientation beyond the frame.
    if (!m_portraitPicture.isNull())
        m_portraitPicture
            = m_portraitPicture.scaled(landscape.transposed(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Example: a 720x1280 portrait screenshot in mode 2 becomes 54x96. Going back to a bigger mode
    // scales that small copy up.
    if (!m_landscapePicture.isNull())
        m_landscapePicture = m_landscapePicture.scaled(landscape, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Redrawn only if a picture was showing, so a blank tile under the overlay stays blank.
    if (!m_shown.isNull())
        showStoredPicture();
}

void DeviceThumbnailItemView::rotate()
{
    // Flips the flag and the frame together; the overlay parts follow the frame through
    // applyFrameSize.
    m_landscape = !m_landscape;
    m_frameSize.transpose();
    applyFrameSize();
    showStoredPicture();
}

void DeviceThumbnailItemView::resizeEvent(QResizeEvent* event)
{
    // The tile's width equals the frame's width, because applyFrameSize fixes both.
    if (m_accreditLabel)
        m_accreditLabel->setFixedWidth(width());
    ZorBaseView::resizeEvent(event);
}

void DeviceThumbnailItemView::onCbxClicked(bool checked)
{
    // The view model is told first, and then the grid hears sigCbxClicked.
    m_viewModel->setSelected(checked);
    Q_EMIT sigCbxClicked(checked);
}

void DeviceThumbnailItemView::onClicked()
{
    // An idled device is recovered; any other state, including busy, opens the device.
    if (m_overlayKind == DeviceThumbnailItemViewModel::kOverlayIdled)
        m_viewModel->recover();
    else
        m_viewModel->routeToCloudPhone();
}

void DeviceThumbnailItemView::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must fall inside the tile, so pressing and then dragging off it cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->pos())) {
        Q_EMIT sigClicked();
        event->accept();
        return;
    }
    // An ignored event goes on to the parent widget.
    event->ignore();
}

void DeviceThumbnailItemView::contextMenuEvent(QContextMenuEvent* event)
{
    // A new menu for each right click; WA_DeleteOnClose frees it once it closes, and popup does
    // not block.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(tr("Reboot"), this, [this] { confirmOperation("reboot"); });
    menu->addAction(tr("Restore devices"), this, [this] { confirmOperation("restore"); });
    // Devices lent out to the user get no replace entry.
    if (!m_viewModel->isAccreditedDevice())
        menu->addAction(tr("Replace device"), this, [this] { m_viewModel->replace(); });
    menu->popup(event->globalPos());
}

void DeviceThumbnailItemView::confirmOperation(const std::string& op)
{
    // Any other operation gets the generic question.
    QString question = tr("Are you sure?");
    if (op == "reboot")
        question = tr("Reboot will kill all processes in phone, are you sure?");
    else if (op == "restore")
        question = tr("Restore will clean all data in phone, are you sure?");
    auto* dialog = qobject_cast<QDialog*>(showMessageBox(question.toStdString()));
    // If the box returned is not a QDialog, nothing is asked and nothing runs.
    if (!dialog)
        return;
    // The operation runs only on acceptance; with the tile as context, the connection ends if the
    // tile goes first.
    connect(dialog, &QDialog::accepted, this, [this, op] {
        if (op == "reboot")
            m_viewModel->reboot();
        else if (op == "restore")
            m_viewModel->restore();
    });
}
