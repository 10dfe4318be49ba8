/*
 * Builds the device page's toolbar: a select-all box, batch and device management menus, a sync
 * box that starts hidden, IP agent and ADB shortcuts, a thumbnail size menu and an orientation
 * toggle. Most controls emit a signal for the page to handle, or open another view from the main
 * window through openFromMainWindow, and several also report the click through the view model. The
 * view model is given this view and is initialized only after setupUi. Each menu is built anew on
 * every click and deletes itself when closed.
 */
#include "DeviceMgnBarView.h"

#include <iterator>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QMenu>

#include "CommonKeys.h"
#include "UxDefaultButton.h"
#include "ViewFactory.h"
#include "ViewHelpers.h"
#include "ViewTypes.h"

namespace {
constexpr int kControlHeight = 28;
constexpr int kEdgeSpacing = 20;
constexpr int kGroupSpacing = 14;
constexpr int kMenuButtonSpacing = 5;
const char kMenuDownIcon[] = ":/img/btn_menudown_normal.png";

// Every shortcut that opens another view from this bar goes through here, always naming the main
// window as the view it is opened from.
void openFromMainWindow(int viewType)
{
    routeOrTellUnavailable(viewType, ViewType::Main, false);
}
}

DeviceMgnBarView::DeviceMgnBarView(QWidget* parent)
    : ZorBaseView(parent, OpenParams())
    , m_viewModel(std::make_shared<DeviceMgnBarViewModel>(this))
{
    // Must run before init, because a callback from init such as setSyncOperationChecked uses
    // m_syncBox, which is null until setupUi has built it.
    setupUi();
    // The view model may call back from inside init when a setting is known.
    m_viewModel->init(OpenParams());
}

DeviceMgnBarView::~DeviceMgnBarView() = default;

// Appends the button to the bar's layout, so calls must come after setLayout in setupUi, and their
// order is the bar's left-to-right order. A null objectName leaves the name unset, so the
// stylesheet cannot pick the button out by name.
UxDefaultButton* DeviceMgnBarView::addButton(const QString& text, const char* objectName)
{
    auto* button = new UxDefaultButton(this);
    button->setText(text);
    if (objectName)
        button->setObjectName(objectName);
    button->setFixedHeight(kControlHeight);
    layout()->addWidget(button);
    return button;
}

void DeviceMgnBarView::setupUi()
{
    loadStyleSheet(":/style/devicemgnbarview.qss");
    setAttribute(Qt::WA_StyledBackground);

    // Installed before any addButton call, since addButton adds to layout().
    auto* layout = newHBoxLayout();
    setLayout(layout);
    layout->addSpacing(kEdgeSpacing);

    m_selectAll = new QCheckBox(tr("Select All"), this);
    m_selectAll->setObjectName("selectall");
    m_selectAll->setFixedHeight(kControlHeight);
    // Uses clicked, not toggled: a setChecked call from onGroupCheckStateChanged does not emit
    // clicked, so syncing from the groups never sends sigSelectAllChecked back.
    connect(m_selectAll, &QCheckBox::clicked, this, [this] { Q_EMIT sigSelectAllChecked(m_selectAll->isChecked()); });
    layout->addWidget(m_selectAll);
    layout->addSpacing(kGroupSpacing);

    m_batchBtn = addButton(tr("Batch Management"), "batchmgn");
    m_batchBtn->setIcon(QIcon(kMenuDownIcon));
    // RightToLeft puts the down-arrow icon after the text.
    m_batchBtn->setLayoutDirection(Qt::RightToLeft);
    connect(m_batchBtn, &QPushButton::clicked, this, &DeviceMgnBarView::onBatchMgnMenu);
    layout->addSpacing(kMenuButtonSpacing);

    m_syncBox = new QCheckBox(tr("Sync Operation"), this);
    m_syncBox->setObjectName("sync");
    m_syncBox->setFixedHeight(kControlHeight);
    m_syncBox->setLayoutDirection(Qt::RightToLeft);
    // Stays hidden until setSyncOperateVisible(true).
    m_syncBox->hide();
    connect(m_syncBox, &QCheckBox::clicked, this, [this] {
        const bool checked = m_syncBox->isChecked();
        // The signal goes out before the view model stores the new state.
        Q_EMIT sigSyncOperationChecked(checked);
        m_viewModel->setSyncOperationEnabled(checked);
    });
    layout->addWidget(m_syncBox);
    layout->addSpacing(kMenuButtonSpacing);

    m_deviceBtn = addButton(tr("Device Management"), "devicemgn");
    m_deviceBtn->setIcon(QIcon(kMenuDownIcon));
    m_deviceBtn->setLayoutDirection(Qt::RightToLeft);
    connect(m_deviceBtn, &QPushButton::clicked, this, &DeviceMgnBarView::onDeviceMgnMenu);

    m_ipAgentBtn = addButton(tr("IP Agent"), "ipAgent");
    connect(m_ipAgentBtn, &QPushButton::clicked, this, [this] {
        m_viewModel->report(CommonKeys::kIpAgentClick);
        openFromMainWindow(ViewType::IpAgentOp);
    });

    // The stretch pushes the ADB, size and rotate buttons to the right edge.
    layout->addStretch();

    auto* adb = addButton(tr("ADB debugging"), "adbdebug");
    connect(adb, &QPushButton::clicked, this, [] { openFromMainWindow(ViewType::Adb); });
    layout->addSpacing(kGroupSpacing);

    // Starts with the medium label, which matches index 0 of the size menu.
    m_sizeBtn = addButton(tr("Mediumsize thumbnail"), "thumbnailsize");
    connect(m_sizeBtn, &QPushButton::clicked, this, &DeviceMgnBarView::onTumbnailSizeMenu);
    layout->addSpacing(kGroupSpacing);

    auto* rotate = addButton(tr("Toggle orientation"), "rotate");
    connect(rotate, &QPushButton::clicked, this, &DeviceMgnBarView::sigRotateBtnClicked);
    layout->addSpacing(kEdgeSpacing);
}

void DeviceMgnBarView::setSyncOperationChecked(bool checked)
{
    m_syncBox->setChecked(checked);
}

void DeviceMgnBarView::setSyncOperateVisible(bool visible)
{
    m_syncBox->setVisible(visible);
}

void DeviceMgnBarView::setDeviceTransferEnabled(bool enabled)
{
    // Read only when onDeviceMgnMenu builds a menu, so it changes the next popup, not one already
    // open.
    m_deviceTransferVisible = enabled;
}

void DeviceMgnBarView::onGroupCheckStateChanged(bool allChecked)
{
    if (m_selectAll->isChecked() != allChecked)
        m_selectAll->setChecked(allChecked);
}

QMenu* DeviceMgnBarView::newMenu()
{
    auto* menu = new QMenu(this);
    // Each click makes a new menu parented to the bar, so without this every closed menu would
    // stay alive until the bar is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    return menu;
}

void DeviceMgnBarView::popupUnder(QMenu* menu, QWidget* button)
{
    // The button's geometry is in the bar's coordinates, so mapping its bottom-left through the
    // bar gives the global point just below the button.
    menu->popup(mapToGlobal(button->geometry().bottomLeft()));
}

void DeviceMgnBarView::onBatchMgnMenu()
{
    m_viewModel->reportBulkOperationClick();
    QMenu* menu = newMenu();
    // Only the launch and terminate entries depend on the view model; the others are always
    // listed.
    if (m_viewModel->showBatchStartApp())
        menu->addAction(tr("Batch launch App"), this, &DeviceMgnBarView::sigBatchLaunchAppTriggered);
    if (m_viewModel->showBatchStopApp())
        menu->addAction(tr("Batch terminate App"), this, &DeviceMgnBarView::sigBatchTerminateAppTriggered);
    menu->addAction(tr("Batch upload files"), this, [this] {
        m_viewModel->report(CommonKeys::kUploadingClick);
        Q_EMIT sigRemoteStorageTriggered();
    });
    menu->addAction(tr("Batch uninstall App"), this, &DeviceMgnBarView::sigBatchUninstallAppTriggered);
    menu->addAction(tr("Batch reboot phones"), this, &DeviceMgnBarView::sigBatchRebootPhonesTriggered);
    menu->addAction(tr("Batch restore phones"), this, &DeviceMgnBarView::sigBatchRestorePhonesTriggered);
    // Both root actions share one signal; true asks to open root, false to close it.
    menu->addAction(tr("Batch open root"), this, [this] { Q_EMIT sigBatchRootTriggered(true); });
    menu->addAction(tr("Batch close root"), this, [this] { Q_EMIT sigBatchRootTriggered(false); });
    menu->addAction(tr("Batch modify alias"), this, &DeviceMgnBarView::sigBatchModifyAliasTriggered);
    popupUnder(menu, m_batchBtn);
}

void DeviceMgnBarView::onDeviceMgnMenu()
{
    QMenu* menu = newMenu();
    if (m_deviceTransferVisible) {
        menu->addAction(tr("Device transfer"), this, [this] {
            m_viewModel->report(CommonKeys::kDeviceTransferClick);
            openFromMainWindow(ViewType::DeviceTransfer);
        });
    }
    menu->addAction(tr("Device replace"), this, &DeviceMgnBarView::sigDeviceReplaceTriggered);
    menu->addAction(tr("Device accredit"), this, [this] {
        m_viewModel->report(CommonKeys::kEmpowerTabClick);
        openFromMainWindow(ViewType::DeviceAccredit);
    });
    popupUnder(menu, m_deviceBtn);
}

void DeviceMgnBarView::onTumbnailSizeMenu()
{
    // Listed medium, big, small; the index is the grid's size mode.
    const QString sizes[] = { tr("Mediumsize thumbnail"), tr("Bigsize thumbnail"), tr("Smallsize thumbnail") };
    constexpr int kSmall = 2;
    QMenu* menu = newMenu();
    for (int index = 0; index < int(std::size(sizes)); ++index) {
        const QString text = sizes[index];
        // Text and index are captured by value, so each action keeps its own pair. Choosing the
        // third entry sets the button text to the small label, emits 2 and reports the mini-screen
        // click.
        menu->addAction(text, this, [this, text, index] {
            m_sizeBtn->setText(text);
            Q_EMIT sigThumbnailSizeChanged(index);
            if (index == kSmall)
                m_viewModel->reportMiniScreenClick();
        });
    }
    popupUnder(menu, m_sizeBtn);
}
