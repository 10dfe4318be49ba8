/*
 * Draws one device tile of the grid: a frame whose single grid cell stacks the screenshot, a fault
 * overlay, a status badge, corner markers and an accredit label, with a name row of checkbox and
 * icon beneath. The view model pushes state in through the setters, and clicks, checkbox toggles
 * and context-menu choices go back to it. Orientation lives in m_landscape. Stored pictures are
 * rotated to match it, and frame sizes come from landscapeSize, transposed when the tile is
 * portrait. The stored picture is shown only while no fault overlay covers the tile.
 */
#include "DeviceThumbnailItemView.h"

#include <QContextMenuEvent>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTransform>
#include <QVBoxLayout>

#include "ElidedText.h"
#include "Log.h"
#include "RoundLabel.h"
#include "ViewHelpers.h"
#include "netutil.h"

namespace {
// The first size of a new tile, before the grid applies a size mode.
constexpr QSize kInitialFrameSize(97, 179);
constexpr int kFaultIconSize = 40;
constexpr int kSmallFaultIconSize = 20;
constexpr int kBadgeHeight = 24;
constexpr int kSmallBadgeHeight = 12;
constexpr int kBadgeDotSize = 8;
constexpr int kSmallBadgeDotSize = 4;
constexpr int kIconSize = 14;
constexpr int kCheckBoxHeight = 22;
constexpr int kSmallMode = 2;
const char kDefaultIcon[] = ":/img/pic_device_28.png";

QLabel* newPlainLabel(QWidget* parent, const char* objectName)
{
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    // Texts shown here may come from the server.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A quarter turn: counter-clockwise into landscape, clockwise back.
QPixmap turned(const QPixmap& picture, bool toLandscape)
{
    // A null picture comes back unchanged, so rotate can run before any screenshot has arrived.
    if (picture.isNull())
        return picture;
    return picture.transformed(QTransform().rotate(toLandscape ? -90 : 90), Qt::FastTransformation);
}
}

// Mode 1 gives 352 by 198, mode 2 gives 96 by 54 and any other mode 176 by 99. All are landscape
// sizes; callers transpose them for portrait.
QSize DeviceThumbnailItemView::landscapeSize(int mode)
{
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
{
    setupUi();
    m_viewModel->init(initParams());
}

DeviceThumbnailItemView::~DeviceThumbnailItemView() = default;

void DeviceThumbnailItemView::setupUi()
{
    auto* layout = newVBoxLayout();
    setLayout(layout);

    m_frame = new QWidget(this);
    m_frame->setFixedSize(kInitialFrameSize);
    // Every layer below goes into cell 0,0 of this grid. Each one is a later-created sibling of
    // the picture, so it stacks above the earlier layers: picture, fault overlay, badge, markers,
    // accredit label.
    auto* grid = new QGridLayout(m_frame);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    layout->addWidget(m_frame);

    m_thumb = new QLabel(m_frame);
    m_thumb->setObjectName("thumb");
    grid->addWidget(m_thumb, 0, 0);

    m_faultWidget = new QWidget(m_frame);
    m_faultWidget->setObjectName("faultwig");
    m_faultWidget->hide();
    m_faultWidget->setEnabled(false);
    auto* faultLayout = newVBoxLayout();
    m_faultWidget->setLayout(faultLayout);
    faultLayout->addStretch();
    m_faultIcon = new QLabel(m_faultWidget);
    m_faultIcon->setObjectName("faulticon");
    m_faultIcon->setFixedSize(kFaultIconSize, kFaultIconSize);
    m_faultIcon->setEnabled(false);
    faultLayout->addWidget(m_faultIcon, 0, Qt::AlignHCenter);
    m_faultLabel = newPlainLabel(m_faultWidget, "faultlbl");
    m_faultLabel->setAlignment(Qt::AlignCenter);
    m_faultLabel->setWordWrap(true);
    m_faultLabel->setEnabled(false);
    faultLayout->addWidget(m_faultLabel, 0, Qt::AlignHCenter);
    faultLayout->addStretch();
    grid->addWidget(m_faultWidget, 0, 0);

    m_badgeHolder = new QWidget(m_frame);
    auto* holderLayout = newHBoxLayout();
    holderLayout->setContentsMargins(0, 8, 0, 0);
    m_badgeHolder->setLayout(holderLayout);
    m_badge = new QWidget(m_badgeHolder);
    m_badge->setObjectName("abnormalwig");
    m_badge->setAttribute(Qt::WA_StyledBackground);
    m_badge->setFixedHeight(kBadgeHeight);
    auto* badgeLayout = newHBoxLayout();
    badgeLayout->setContentsMargins(8, 0, 8, 0);
    badgeLayout->setSpacing(2);
    m_badge->setLayout(badgeLayout);
    m_badgeDot = new RoundLabel(m_badge);
    m_badgeDot->setFixedSize(kBadgeDotSize, kBadgeDotSize);
    badgeLayout->addWidget(m_badgeDot, 0, Qt::AlignVCenter);
    m_badgeText = newPlainLabel(m_badge, "abnormaltext");
    badgeLayout->addWidget(m_badgeText, 0, Qt::AlignVCenter);
    holderLayout->addWidget(m_badge);
    m_badgeHolder->hide();
    grid->addWidget(m_badgeHolder, 0, 0, Qt::AlignTop | Qt::AlignHCenter);

    auto* markers = newHBoxLayout();
    m_statusMarker = newPlainLabel(m_frame, "statuslbl");
    m_statusMarker->setAlignment(Qt::AlignCenter);
    markers->addWidget(m_statusMarker, 0, Qt::AlignTop | Qt::AlignLeft);
    m_expiringMarker = newPlainLabel(m_frame, "expiringlbl");
    m_expiringMarker->setAlignment(Qt::AlignCenter);
    m_expiringMarker->setText(tr("About to Expire"));
    markers->addWidget(m_expiringMarker, 0, Qt::AlignTop | Qt::AlignRight);
    grid->addLayout(markers, 0, 0);

    m_accreditLabel = newPlainLabel(m_frame, "accreditlbl");
    m_accreditLabel->setAlignment(Qt::AlignCenter);
    // Spans the full tile width; resizeEvent keeps it in step.
    m_accreditLabel->setFixedWidth(width());
    grid->addWidget(m_accreditLabel, 0, 0, Qt::AlignBottom | Qt::AlignLeft);

    hideMarkers();

    m_nameRow = new QWidget(this);
    // Kept as wide as the frame; setThumbnailSize and rotate reset this width whenever the frame
    // changes.
    m_nameRow->setFixedWidth(m_frame->width());
    auto* nameLayout = newHBoxLayout();
    m_nameRow->setLayout(nameLayout);
    nameLayout->addStretch();
    m_cbx = new ElidedCheckBox(m_nameRow);
    m_cbx->setObjectName("cbx");
    m_cbx->setFixedHeight(kCheckBoxHeight);
    nameLayout->addWidget(m_cbx, 0, Qt::AlignVCenter);
    m_icon = new QLabel(m_nameRow);
    m_icon->setFixedSize(kIconSize, kIconSize);
    nameLayout->addWidget(m_icon, 0, Qt::AlignVCenter);
    nameLayout->addStretch();
    layout->addWidget(m_nameRow);
    connect(m_cbx, &QCheckBox::clicked, this, &DeviceThumbnailItemView::onCbxClicked);

    connect(this, &DeviceThumbnailItemView::sigClicked, this, &DeviceThumbnailItemView::onClicked);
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

// Selection set by the grid only changes the checkbox; unlike a user click, it neither reaches the
// view model nor emits sigCbxClicked.
void DeviceThumbnailItemView::setSelectedState(bool selected)
{
    setChecked(selected);
}

void DeviceThumbnailItemView::showStoredPicture()
{
    // While a fault overlay shows, the picture stays stored but is not displayed, so the overlay's
    // cleared screen stays clear.
    if (m_faultWidget->isHidden())
        m_thumb->setPixmap(m_picture);
}

void DeviceThumbnailItemView::setThumbnail(QPixmap portrait)
{
    // Pictures arrive upright and are stored in the tile's current orientation.
    m_picture = m_landscape ? turned(portrait, true) : portrait;
    showStoredPicture();
}

void DeviceThumbnailItemView::setStatus(int kind, QString text)
{
    // The label shows plain text; a status text may mark its line break.
    text.replace(QStringLiteral("<br>"), QStringLiteral("\n"), Qt::CaseInsensitive);
    // A repeat of the kind already shown skips the icon restyle and picture clearing; a repeat of
    // none changes nothing.
    if (kind == m_overlayKind) {
        // The same kind may carry another status (rebooting, then restoring).
        if (kind != DeviceThumbnailItemViewModel::kOverlayNone)
            m_faultLabel->setText(text);
        return;
    }
    m_overlayKind = kind;
    if (kind == DeviceThumbnailItemViewModel::kOverlayNone) {
        m_faultWidget->hide();
        return;
    }
    if (kind < DeviceThumbnailItemViewModel::kOverlayBusy || kind > DeviceThumbnailItemViewModel::kOverlayIdled)
        return;
    // Showing an overlay clears the picture, and showStoredPicture will not put it back while the
    // overlay is visible.
    m_thumb->clear();
    // The busy kind gets the plain icon; every other accepted kind sets the idled property, and
    // repolish makes the style sheet apply it.
    m_faultIcon->setProperty("idled", kind != DeviceThumbnailItemViewModel::kOverlayBusy);
    repolish(m_faultIcon);
    m_faultLabel->setText(text);
    m_faultWidget->show();
}

void DeviceThumbnailItemView::setMarker(int kind, bool visible)
{
    // Operating and syncing share one label, so the last call decides its text, and hiding either
    // kind hides that label.
    switch (kind) {
    case DeviceThumbnailItemViewModel::kMarkerOperating:
        m_statusMarker->setText(tr("Operating"));
        m_statusMarker->setVisible(visible);
        break;
    case DeviceThumbnailItemViewModel::kMarkerSyncing:
        m_statusMarker->setText(tr("Syncing"));
        m_statusMarker->setVisible(visible);
        break;
    case DeviceThumbnailItemViewModel::kMarkerExpiring:
        m_expiringMarker->setVisible(visible);
        break;
    default:
        break;
    }
}

void DeviceThumbnailItemView::hideMarkers()
{
    m_statusMarker->hide();
    m_expiringMarker->hide();
}

void DeviceThumbnailItemView::setFault(int kind, QString text)
{
    if (kind == DeviceThumbnailItemViewModel::kBadgeNone) {
        m_badgeHolder->hide();
        return;
    }
    // Only the red and orange kinds show a badge; any other kind that is not none leaves the badge
    // as it was.
    if (kind == DeviceThumbnailItemViewModel::kBadgeRed)
        m_badgeDot->setColor(QColor("#FF3B30"));
    else if (kind == DeviceThumbnailItemViewModel::kBadgeOrange)
        m_badgeDot->setColor(QColor("#F09A37"));
    else
        return;
    m_badgeText->setText(text);
    m_badgeHolder->show();
}

void DeviceThumbnailItemView::setName(std::string name)
{
    const QString text = QString::fromStdString(name);
    m_cbx->setFullText(text);
    // Tool tips guess rich text; the name is always shown as written.
    m_cbx->setToolTip(QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped()));
}

QSize DeviceThumbnailItemView::thumbnailSize()
{
    // Gives the size in portrait orientation: a landscape frame of 176 by 99 reports 99 by 176.
    const QSize size = m_frame->size();
    return m_landscape ? size.transposed() : size;
}

void DeviceThumbnailItemView::updateAccreditLabel()
{
    if (m_viewModel->isAccreditDevice()) {
        m_accreditLabel->setText(tr("Accrediting"));
        m_accreditLabel->show();
    } else if (m_viewModel->isAccreditedDevice()) {
        m_accreditLabel->setText(tr("Accredited"));
        m_accreditLabel->show();
    } else {
        m_accreditLabel->hide();
    }
}

void DeviceThumbnailItemView::setIcon(std::string url)
{
    if (url.empty()) {
        m_iconUrl.clear();
        m_icon->hide();
        return;
    }
    m_icon->show();
    // The same address again only re-shows the icon; no new download starts.
    if (url == m_iconUrl)
        return;
    m_iconUrl = url;
    loadRemoteImage(this, url, [this, url](const QImage& image) {
        // Only the icon asked for last.
        if (url != m_iconUrl)
            return;
        showIcon(image.isNull() ? QImage(kDefaultIcon) : image);
    });
}

void DeviceThumbnailItemView::showIcon(const QImage& image)
{
    m_icon->setPixmap(QPixmap::fromImage(image.scaled(m_icon->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void DeviceThumbnailItemView::setThumbnailSize(int mode)
{
    if (mode == m_sizeMode)
        return;
    const QSize landscape = landscapeSize(mode);
    // Example: mode 0 on a portrait tile turns 176 by 99 into 99 by 176.
    const QSize size = m_landscape ? landscape : landscape.transposed();
    const bool small = mode == kSmallMode;
    for (QWidget* w : { static_cast<QWidget*>(m_statusMarker), static_cast<QWidget*>(m_expiringMarker), m_badge,
                        static_cast<QWidget*>(m_badgeText) }) {
        // The smallsize property lets the style sheet shrink these widgets; repolish makes the
        // change take effect.
        w->setProperty("smallsize", small);
        repolish(w);
    }
    // Mode 2 gives a 12-pixel badge, a 4-pixel dot and a 20-pixel fault icon; every other mode
    // uses 24, 8 and 40.
    m_badge->setFixedHeight(small ? kSmallBadgeHeight : kBadgeHeight);
    const int dot = small ? kSmallBadgeDotSize : kBadgeDotSize;
    m_badgeDot->setFixedSize(dot, dot);
    const int icon = small ? kSmallFaultIconSize : kFaultIconSize;
    m_faultIcon->setFixedSize(icon, icon);
    m_frame->setFixedSize(size);
    m_nameRow->setFixedWidth(m_frame->width());
    if (!m_picture.isNull()) {
        // Rescaled from the stored picture, which already has the previous mode's size.
        m_picture = m_picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Redisplayed only when the label currently holds a picture, so a screen cleared under an
        // overlay stays cleared.
        if (!m_thumb->pixmap(Qt::ReturnByValue).isNull())
            showStoredPicture();
    }
    m_sizeMode = mode;
}

void DeviceThumbnailItemView::rotate()
{
    m_landscape = !m_landscape;
    // Swapping the frame's sides flips its orientation in place; for example, 99 by 176 becomes
    // 176 by 99.
    m_frame->setFixedSize(m_frame->height(), m_frame->width());
    m_nameRow->setFixedWidth(m_frame->width());
    // Turns counter-clockwise on entering landscape and clockwise on leaving, so two rotations
    // return the picture upright.
    m_picture = turned(m_picture, m_landscape);
    showStoredPicture();
}

void DeviceThumbnailItemView::onCbxClicked(bool checked)
{
    m_viewModel->setSelected(checked);
    Q_EMIT sigCbxClicked(checked);
}

void DeviceThumbnailItemView::onClicked()
{
    // The idled overlay turns a click into recovery; a busy overlay or no overlay opens the cloud
    // phone instead.
    if (m_overlayKind == DeviceThumbnailItemViewModel::kOverlayIdled)
        m_viewModel->recover();
    else
        m_viewModel->routeToCloudPhone();
}

void DeviceThumbnailItemView::mouseReleaseEvent(QMouseEvent* event)
{
    // A press dragged off the tile and released outside does not count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->pos())) {
        Q_EMIT sigClicked();
        event->accept();
        return;
    }
    // Other releases are ignored, so they propagate to the parent widget.
    event->ignore();
}

void DeviceThumbnailItemView::resizeEvent(QResizeEvent* event)
{
    m_accreditLabel->setFixedWidth(width());
    ZorBaseView::resizeEvent(event);
}

void DeviceThumbnailItemView::contextMenuEvent(QContextMenuEvent* event)
{
    auto* menu = new QMenu(this);
    // Deleted when closed, so each right click builds a fresh menu and the previous one does not
    // linger.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(tr("Reboot"), this, [this] { confirmOperation("reboot"); });
    menu->addAction(tr("Restore devices"), this, [this] { confirmOperation("restore"); });
    // Replacement is offered only for devices that are not accredited.
    if (!m_viewModel->isAccreditedDevice())
        menu->addAction(tr("Replace device"), this, [this] { m_viewModel->replace(); });
    menu->popup(event->globalPos());
}

void DeviceThumbnailItemView::confirmOperation(const std::string& op)
{
    QString question = tr("Are you sure?");
    if (op == "reboot")
        question = tr("Reboot will kill all processes in phone, are you sure?");
    else if (op == "restore")
        question = tr("Restore will clean all data in phone, are you sure?");
    // Nothing happens unless the message box is a QDialog; the chosen operation then runs only if
    // the dialog is accepted.
    auto* dialog = qobject_cast<QDialog*>(showMessageBox(question.toStdString()));
    if (!dialog)
        return;
    connect(dialog, &QDialog::accepted, this, [this, op] {
        if (op == "reboot")
            m_viewModel->reboot();
        else if (op == "restore")
            m_viewModel->restore();
    });
}
