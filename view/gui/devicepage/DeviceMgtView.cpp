/*
 * Builds the device page and turns the bar's batch requests into view-model calls. The constructor
 * subscribes to the event bus's cloud-phone routing event, lays out the widgets, then initialises
 * the view model, so any delegate call made during init finds the widgets already built. Reboot
 * and restore ask for confirmation first; the other batch slots call batchOp at once. batchOp
 * checks the type, asks the model whether the current selection may be acted on, and hands the
 * checked devices to the matching model call. The remaining bar actions go straight to the model.
 */
#include "DeviceMgtView.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "DeviceListView.h"
#include "DeviceMgnBarView.h"
#include "DeviceThumbnailView.h"
#include "Log.h"
#include "MarqueeNewsView.h"
#include "ViewHelpers.h"
#include "ZorApplication.h"

namespace {
// Fixed sizes in pixels: the list panel's width, then the heights of the bar and of the news
// banner. The grid takes the space that is left.
constexpr int kDeviceListWidth = 230;
constexpr int kBarHeight = 45;
constexpr int kMarqueeHeight = 24;
}

DeviceMgtView::DeviceMgtView(QWidget* parent)
    : ZorBaseView(parent, OpenParams())
    , m_viewModel(std::make_shared<DeviceMgtViewModel>(this))
{
    // Without an application instance, no routing events reach this page. qOverload picks the
    // signal and slot overloads for this one event type.
    if (ZorApplication* app = ZorApplication::instance()) {
        connect(app->eventBus().get(), qOverload<ZorEventDataType::DeviceItemRouteToCloudPhone>(&ZorEventBus::sigOnZorEvent),
                this, qOverload<ZorEventDataType::DeviceItemRouteToCloudPhone>(&DeviceMgtView::onZorEvent));
    }
    // The widgets must exist before init, because init may already call back into the delegate
    // methods that use them, such as setMarqueeVisible.
    setupUi();
    m_viewModel->init(OpenParams());
}

DeviceMgtView::~DeviceMgtView() = default;

void DeviceMgtView::setupUi()
{
    loadStyleSheet(":/style/devicemgtview.qss");
    QHBoxLayout* layout = newHBoxLayout();
    setLayout(layout);

    auto* list = new DeviceListView(this);
    list->setFixedWidth(kDeviceListWidth);
    connectDeviceList(list);
    layout->addWidget(list);

    QVBoxLayout* right = newVBoxLayout();
    layout->addLayout(right);
    auto* bar = new DeviceMgnBarView(this);
    bar->setFixedHeight(kBarHeight);
    connectBar(bar);
    right->addWidget(bar);
    m_marquee = new MarqueeNewsView(this);
    m_marquee->setFixedHeight(kMarqueeHeight);
    // The banner stays hidden until the model calls setMarqueeVisible(true).
    m_marquee->hide();
    right->addWidget(m_marquee);
    m_thumbnailView = new DeviceThumbnailView(this);
    m_thumbnailView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connectBarAndGrid(bar, m_thumbnailView);
    right->addWidget(m_thumbnailView);
}

void DeviceMgtView::showLoading(bool show)
{
    showLoadingOver(this, show, tr("Loading"));
}

void DeviceMgtView::setMarqueeVisible(bool visible)
{
    m_marquee->setVisible(visible);
}

void DeviceMgtView::batchOp(int type)
{
    using VM = DeviceMgtViewModel;
    // The check relies on the batch types running without gaps from LaunchApp to RootOff. Anything
    // outside that range is logged and dropped.
    if (type < VM::LaunchApp || type > VM::RootOff) {
        LOG_ERROR("unknown type {}", type);
        return;
    }
    // A failed check only shows its message as a toast, and no model call is made.
    VM::BatchDevicesCheck check = m_viewModel->checkBatchDevices();
    if (!check.ok) {
        showToast(check.message, false);
        return;
    }
    switch (type) {
    case VM::LaunchApp:
        m_viewModel->batchLaunchApp(std::move(check.devices));
        break;
    case VM::TerminateApp:
        m_viewModel->batchTerminateApp(std::move(check.devices));
        break;
    case VM::UninstallApp:
        m_viewModel->batchUninstallApp(std::move(check.devices));
        break;
    case VM::Reboot:
        m_viewModel->batchRebootPhones(std::move(check.devices));
        break;
    case VM::Restore:
        m_viewModel->batchRestorePhones(std::move(check.devices));
        break;
    default:
        // Every in-range type not named above lands here. Only RootOn turns root on, so RootOff
        // passes false.
        m_viewModel->batchRoot(type == VM::RootOn, std::move(check.devices));
        break;
    }
}

void DeviceMgtView::confirmThenBatchOp(const QString& question, int type)
{
    // The selection is read only once the user has confirmed.
    auto* dialog = qobject_cast<QDialog*>(showMessageBox(question.toStdString()));
    // If the returned box is not a QDialog, nothing is connected and the operation never runs.
    if (!dialog)
        return;
    connect(dialog, &QDialog::accepted, this, [this, type] { batchOp(type); });
}

void DeviceMgtView::onBatchLaunchAppTriggered()
{
    batchOp(DeviceMgtViewModel::LaunchApp);
}

void DeviceMgtView::onBatchTerminateAppTriggered()
{
    batchOp(DeviceMgtViewModel::TerminateApp);
}

void DeviceMgtView::onRemoteStorageTriggered()
{
    m_viewModel->openRemoteStorage();
}

void DeviceMgtView::onBatchUninstallAppTriggered()
{
    batchOp(DeviceMgtViewModel::UninstallApp);
}

void DeviceMgtView::onBatchRebootPhonesTriggered()
{
    confirmThenBatchOp(tr("Reboot will kill all processes in phone, are you sure?"), DeviceMgtViewModel::Reboot);
}

void DeviceMgtView::onBatchRestorePhonesTriggered()
{
    confirmThenBatchOp(tr("Restore will clean all data in phone, are you sure?"), DeviceMgtViewModel::Restore);
}

void DeviceMgtView::onBatchRootTriggered(bool bOpen)
{
    batchOp(bOpen ? DeviceMgtViewModel::RootOn : DeviceMgtViewModel::RootOff);
}

void DeviceMgtView::onBatchReplacePhonesTriggered()
{
    m_viewModel->batchReplacePhones();
}

void DeviceMgtView::onSyncOperationChecked(bool bChecked)
{
    m_viewModel->syncOperationChecked(bChecked);
}

void DeviceMgtView::onBatchModifyAliasTriggered()
{
    m_viewModel->batchModifyAlias();
}

void DeviceMgtView::onZorEvent(ZorEventDataType::DeviceItemRouteToCloudPhone event)
{
    // The bus carries the id as a std::string, and the model takes a QString.
    m_viewModel->routeToCloudPhone(QString::fromStdString(event.deviceId));
}
