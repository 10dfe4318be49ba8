#include "CloudPhoneWindow.h"

#include <algorithm>
#include <utility>

#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPropertyAnimation>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>
#include <nlohmann/json.hpp>

#include "BehaviorModel.h"
#include "CloudPhoneControls.h"
#include "CloudPhoneInput.h"
#include "CloudPhoneSizing.h"
#include "CommonKeys.h"
#include "ConfirmDialog.h"
#include "FlashPhoneView.h"
#include "IpAgentRunPageView.h"
#include "Log.h"
#include "QamRtc/QamRtc.h"
#include "UINotificationModel.h"
#include "UserOperationCmder.h"
#include "ViewFactory.h"
#include "ViewHelpers.h"
#include "ViewTypes.h"
#include "ZorApplication.h"
#include "ZorEventBus.h"

using CloudPhoneSizing::kFrame;

namespace {

constexpr int kMinimumWidth = 318;
constexpr int kMinimumHeight = 528;
// What a window manager's border and title bar usually take, for placing a
// window before its frame is known.
const QSize kDecorationAllowance(8, 40);
// The side panels sit over the picture's right edge, one pixel inside the
// title and control strips.
constexpr int kFlashPhoneWidth = 234;
constexpr int kIpAgentWidth = 280;
constexpr int kShakeMs = 500;

void reportBehavior(const std::string& event, const nlohmann::json& extra = nlohmann::json::object())
{
    if (auto behavior = getModel<BehaviorModel>())
        behavior->OnBehavior(event, extra);
}

}

CloudPhoneWindow::CloudPhoneWindow(OpenParams params)
    : ZorBaseWindow(std::move(params), true)
{
    m_viewModel = std::make_shared<CloudPhoneViewModel>(this);
    buildUi();
    // Audio endpoints coming and going reach the media module through
    // GStreamer's device monitor: the window has nothing to register.
    m_viewModel->init(initParams());
    subscribePastes();

    m_aspectTimer.setSingleShot(true);
    m_aspectTimer.setInterval(kAspectLockDelayMs);
    // Applied while a drag may still be under way too: the end of a resize
    // the window manager runs is not always reported, and a later step of
    // the drag is locked again the same way.
    connect(&m_aspectTimer, &QTimer::timeout, this, &CloudPhoneWindow::lockAspect);
}

CloudPhoneWindow::~CloudPhoneWindow()
{
    m_viewModel.reset();
}

void CloudPhoneWindow::buildUi()
{
    loadStyleSheet(QStringLiteral(":/style/cloudphonewindow.qss"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    QVBoxLayout* layout = newVBoxLayout();
    setLayout(layout);

    m_titleBar = new TitleBar(this);
    m_titleBar->setFixedHeight(kFrame);
    layout->addWidget(m_titleBar);
    setTitleWidget(m_titleBar);
    connect(m_titleBar, &TitleBar::sigMinimized, this, &QWidget::showMinimized);
    connect(m_titleBar, &TitleBar::sigMaximized, this, [this] {
        if (isMaximized())
            showNormal();
        else
            showMaximized();
    });
    connect(m_titleBar, &TitleBar::sigClosed, this, &QWidget::close);
    connect(m_titleBar, &TitleBar::sigSyncSwitch, this, [this](bool open) {
        if (m_viewModel)
            m_viewModel->setSyncOperationState(open);
    });

    QHBoxLayout* row = newHBoxLayout();
    layout->addLayout(row);
    m_rtcView = QamRtc::createRtcWindow(this);
    // The media engine is loaded with the first device window; without it
    // the window can show no picture, and the user is told why.
    std::string engineError;
    if (!QamRtc::loadMediaEngine(&engineError)) {
        LOG_ERROR("cloud phone window without video: media engine missing ({})", engineError);
        if (auto notifications = getModel<UINotificationModel>())
            notifications->showToast(
                tr("The cloud phone's picture cannot be shown: a component of the program is missing. "
                   "Please reinstall the program.")
                    .toStdString(),
                false);
    }
    connect(m_rtcView, &QamRtc::RtcView::sourceFailed, this, [this](bool camera) {
        if (m_viewModel)
            m_viewModel->onRtcSourceFailed(camera);
    });
    m_rtcView->setFocusPolicy(Qt::NoFocus);
    std::weak_ptr<CloudPhoneViewModel> weak = m_viewModel;
    m_rtcView->setMessageSender([weak](std::string text) {
        if (auto vm = weak.lock())
            vm->sendToGateway(std::move(text));
    });
    m_rtcView->installEventFilter(this);
    row->addWidget(m_rtcView);

    m_inputEdit = new InputLineEdit(m_rtcView);
    m_inputEdit->setFixedSize(1, 1);
    m_inputEdit->setUpdatesEnabled(false);
    m_input = new CloudPhoneInputCapture(m_rtcView, m_inputEdit, m_viewModel, this);
    connect(m_inputEdit, &QLineEdit::textChanged, this, &CloudPhoneWindow::onInputTextChange);
    connect(m_inputEdit, &QLineEdit::selectionChanged, this, &CloudPhoneWindow::onInputTextChange);
    connect(m_inputEdit, &QLineEdit::cursorPositionChanged, this, &CloudPhoneWindow::onInputTextChange);
    connect(m_inputEdit, &InputLineEdit::sigKeyPress, this, &CloudPhoneWindow::onKeyPress);
    setInputEnabled(false);

    m_flashPhoneView = new FlashPhoneView(this, OpenParams {});
    m_ipAgentRunPageView = new IpAgentRunPageView(this, initParams());
    placeSidePanels();
    m_flashPhoneView->hide();
    m_ipAgentRunPageView->hide();
    m_input->addSidePanel(m_flashPhoneView);
    m_input->addSidePanel(m_ipAgentRunPageView);

    m_ctrlBar = new PhoneCtrlBar(this);
    m_ctrlBar->setFixedWidth(kFrame);
    row->addWidget(m_ctrlBar);
    connectCtrlBar();

    m_qualityMenu = newQualityMenu(this, m_viewModel);

    m_debugWidget = new DebugWidget(this);
    m_debugWidget->hide();

    m_linkBanner = new QLabel(this);
    m_linkBanner->setObjectName(QStringLiteral("linkbanner"));
    m_linkBanner->setTextFormat(Qt::PlainText);
    m_linkBanner->setWordWrap(true);
    m_linkBanner->setAlignment(Qt::AlignCenter);
    m_linkBanner->setStyleSheet(QStringLiteral("background: rgba(30, 30, 30, 220); color: #FFB020; padding: 6px;"));
    m_linkBanner->hide();

    // A screen lower than the preferred height gets a smaller window of the
    // same shape at once, not only when the first picture refits it.
    QScreen* s = screen();
    const QRect area = s ? s->availableGeometry() : QRect();
    resize(s ? CloudPhoneSizing::initialSize(m_defaultSize, area.size(), kDecorationAllowance) : m_defaultSize);
    if (s) {
        move(area.left() + std::max(0, (area.width() - width() - kDecorationAllowance.width()) / 2),
             area.top() + std::max(0, (area.height() - height() - kDecorationAllowance.height()) / 2));
    }
    m_stableGeometry = geometry();
}

void CloudPhoneWindow::connectCtrlBar()
{
    connect(m_ctrlBar, &PhoneCtrlBar::sigReboot, this, &CloudPhoneWindow::onReboot);
    connect(m_ctrlBar, &PhoneCtrlBar::sigVolume, this, [this](bool add) {
        if (!m_viewModel || !m_viewModel->operationCmder())
            return;
        if (add)
            m_viewModel->operationCmder()->volumeUp();
        else
            m_viewModel->operationCmder()->volumeDown();
    });
    connect(m_ctrlBar, &PhoneCtrlBar::sigRoot, this, [this](bool on) {
        if (m_viewModel)
            m_viewModel->switchRoot(on);
    });
    const auto press = [this](void (UserOperationCmder::*key)()) {
        return [this, key] {
            if (m_viewModel && m_viewModel->operationCmder())
                (m_viewModel->operationCmder()->*key)();
        };
    };
    connect(m_ctrlBar, &PhoneCtrlBar::sigTask, this, press(&UserOperationCmder::pressTask));
    connect(m_ctrlBar, &PhoneCtrlBar::sigHome, this, press(&UserOperationCmder::pressHome));
    connect(m_ctrlBar, &PhoneCtrlBar::sigBack, this, press(&UserOperationCmder::pressBack));
    connect(m_ctrlBar, &PhoneCtrlBar::sigFlashPhone, this, &CloudPhoneWindow::onFlashPhone);
    connect(m_ctrlBar, &PhoneCtrlBar::sigQuality, this, &CloudPhoneWindow::onQualityMenu);
    connect(m_ctrlBar, &PhoneCtrlBar::sigLocation, this, &CloudPhoneWindow::onVirtualLocation);
    connect(m_ctrlBar, &PhoneCtrlBar::sigShake, this, &CloudPhoneWindow::onShake);
    connect(m_ctrlBar, &PhoneCtrlBar::sigSnapshot, this, &CloudPhoneWindow::onSnapshot);
    connect(m_ctrlBar, &PhoneCtrlBar::sigIPProxy, this, &CloudPhoneWindow::onIPProxy);
    connect(m_ctrlBar, &PhoneCtrlBar::sigLockRotation, this, &CloudPhoneWindow::onLockRotation);
    connect(m_ctrlBar, &PhoneCtrlBar::sigClipBoard, this, &CloudPhoneWindow::onCLipBoard);
    connect(this, &CloudPhoneWindow::sigSetRoot, m_ctrlBar, &PhoneCtrlBar::setRoot);
}

void CloudPhoneWindow::subscribePastes()
{
    ZorApplication* app = ZorApplication::instance();
    if (!app || !app->eventBus())
        return;
    ZorEventBus* bus = app->eventBus().get();
    // Every window hears every paste; only the pasted device's window acts.
    connect(bus, qOverload<ZorEventDataType::ClipBoardDirectPaste>(&ZorEventBus::sigOnZorEvent), this,
            [this](ZorEventDataType::ClipBoardDirectPaste paste) {
                if (m_viewModel && paste.deviceId == m_viewModel->deviceId())
                    m_viewModel->inputText(paste.text);
            });
    connect(bus, qOverload<ZorEventDataType::ClipBoardSequencePaste>(&ZorEventBus::sigOnZorEvent), this,
            [this](ZorEventDataType::ClipBoardSequencePaste paste) {
                if (m_viewModel && paste.deviceId == m_viewModel->deviceId())
                    m_viewModel->sequencePaste(paste.texts);
            });
}

// ---- what the view model asks of the window ----

void CloudPhoneWindow::createLocalOffer(std::string deviceId)
{
    std::weak_ptr<CloudPhoneViewModel> weak = m_viewModel;
    m_rtcView->createLocalOffer([weak, deviceId](std::string sdp) {
        if (auto vm = weak.lock())
            vm->onLocalOfferAccived(deviceId, std::move(sdp));
    });
}

void CloudPhoneWindow::setRemoteOffer(std::string sdp)
{
    m_rtcView->setRemoteOffer(sdp);
}

void CloudPhoneWindow::setRemoteAnswer(std::string sdp)
{
    m_rtcView->setRemoteAnswer(sdp);
}

void CloudPhoneWindow::cancelLocalOffer()
{
    m_rtcView->cancelLocalOffer();
}

void CloudPhoneWindow::setScreenRotation(int orientation)
{
    m_deviceRotation = CloudPhoneSizing::rotationOfOrientation(orientation, m_deviceRotation);
    m_rtcView->setRotation(CloudPhoneSizing::lockedRotation(m_deviceRotation, m_rotationLocked, m_lockVertical));
    m_input->setRotationState(m_rotationLocked, m_lockVertical, m_deviceRotation);
    // Follows the latest rotation: two turns while maximized must not leave
    // a stale request behind for the refit on leaving that state.
    m_minimumSizeSwapPending = CloudPhoneSizing::minimumSizeNeedsSwap(minimumSize(), m_deviceRotation,
                                                                       m_rotationLocked, m_lockVertical);
    refit();
}

void CloudPhoneWindow::setInputEnabled(bool enabled)
{
    m_inputEnabled = enabled;
    m_input->setInputEnabled(enabled);
}

void CloudPhoneWindow::setQuality(std::string quality)
{
    checkQuality(m_qualityMenu, quality);
}

void CloudPhoneWindow::setDeviceName(std::string name)
{
    const QString text = QString::fromStdString(name);
    m_titleBar->setName(text);
    setWindowTitle(text);
}

void CloudPhoneWindow::setDeviceId(std::string deviceId)
{
    m_rtcView->setDeviceId(deviceId);
}

void CloudPhoneWindow::setDelay(int ms)
{
    m_titleBar->setDelay(ms);
    fitTitleBar();
}

void CloudPhoneWindow::setPacketLoss(double rate)
{
    m_titleBar->setPacketLoss(rate);
    fitTitleBar();
}

void CloudPhoneWindow::fitTitleBar()
{
    // The window is never narrower than what its title bar needs, so the
    // readouts and the switch are never cut.
    const int need = m_titleBar->minimumSizeHint().width();
    if (minimumWidth() < need)
        setMinimumWidth(need);
}

void CloudPhoneWindow::bringToFront()
{
    showNormal();
    activateWindow();
}

void CloudPhoneWindow::closeWindow()
{
    close();
}

void CloudPhoneWindow::setRoot(bool root)
{
    Q_EMIT sigSetRoot(root);
}

void CloudPhoneWindow::showDebugWidget()
{
    if (m_debugWidgetShown)
        return;
    m_debugWidget->show();
    m_debugWidgetShown = true;
}

void CloudPhoneWindow::setDebugText(QString text)
{
    m_debugWidget->setText(text);
}

void CloudPhoneWindow::setSyncSwitchVisible(bool visible)
{
    m_titleBar->setSyncSwitchVisible(visible);
    fitTitleBar();
}

void CloudPhoneWindow::setFlashPhoneDeviceId(std::string deviceId)
{
    m_flashPhoneView->setDeviceId(std::move(deviceId));
}

void CloudPhoneWindow::setLinkState(int state)
{
    // The picture freezes while the link is down: say so over it, rather
    // than leave an old frame and old readings looking live.
    switch (state) {
    case CloudPhoneViewModel::LinkReconnecting:
        m_linkBanner->setText(tr("Connection to the cloud phone lost, reconnecting..."));
        break;
    case CloudPhoneViewModel::LinkLost:
        m_linkBanner->setText(tr("The connection to the cloud phone could not be restored. Close this window and "
                                 "open the device again."));
        break;
    default:
        m_linkBanner->hide();
        return;
    }
    placeSidePanels();
    m_linkBanner->show();
    m_linkBanner->raise();
}

bool CloudPhoneWindow::isPictureLive()
{
    return m_rtcView->isStreamHealthy();
}

bool CloudPhoneWindow::enableCamera(bool enable)
{
    return m_rtcView->enableCamera(enable);
}

bool CloudPhoneWindow::enableMicrophone(bool enable)
{
    return m_rtcView->enableMicrophone(enable);
}

// ---- user actions ----

void CloudPhoneWindow::onReboot()
{
    auto* dialog = qobject_cast<QDialog*>(showMessageBox(tr("Reboot will kill all processes in phone, are you sure?").toStdString()));
    if (!dialog)
        return;
    std::weak_ptr<CloudPhoneViewModel> weak = m_viewModel;
    connect(dialog, &QDialog::accepted, this, [weak] {
        if (auto vm = weak.lock())
            vm->rebootDevice();
    });
}

void CloudPhoneWindow::onFlashPhone()
{
    if (m_ipAgentRunPageView->isVisible())
        m_ipAgentRunPageView->hide();
    reportBehavior(CommonKeys::kModifyModelClick);
    if (m_flashPhoneView->isVisible())
        m_flashPhoneView->hide();
    else
        m_flashPhoneView->openView();
}

void CloudPhoneWindow::onQualityMenu()
{
    if (!m_qualityMenu)
        m_qualityMenu = newQualityMenu(this, m_viewModel);
    m_qualityMenu->popup(QCursor::pos());
}

void CloudPhoneWindow::openTool(int viewType, OpenParams params)
{
    routeOrTellUnavailable(viewType, this, false, std::move(params));
}

void CloudPhoneWindow::onVirtualLocation()
{
    reportBehavior(CommonKeys::kGpsClick);
    openTool(ViewType::Location, { { "device_id", m_viewModel->deviceId() } });
}

void CloudPhoneWindow::onCLipBoard()
{
    // The count travels as decimal text ("3"), which the clipboard view reads back.
    openTool(ViewType::CloudPhoneClipBoard, { { "device_id", m_viewModel->deviceId() },
                                              { "cloudPhoneNum", std::to_string(m_viewModel->controlledDeviceCount()) } });
}

void CloudPhoneWindow::onShake()
{
    reportBehavior(CommonKeys::kShakeClick);
    if (!m_shakeAnimation) {
        m_shakeAnimation = new QPropertyAnimation(this, "pos", this);
        m_shakeAnimation->setDuration(kShakeMs);
        m_shakeAnimation->setLoopCount(1);
    }
    if (m_shakeAnimation->state() != QAbstractAnimation::Running) {
        const QPoint p = pos();
        static const struct {
            double at;
            int dx;
            int dy;
        } keys[] = { { 0.0, -3, -3 }, { 0.1, 6, 6 }, { 0.2, -6, 6 }, { 0.3, 6, -6 }, { 0.4, -6, -6 }, { 0.5, 6, 6 },
                     { 0.6, -6, 6 },  { 0.7, 6, -6 }, { 0.8, -6, -6 }, { 0.9, 6, 6 }, { 1.0, 0, 0 } };
        for (const auto& k : keys)
            m_shakeAnimation->setKeyValueAt(k.at, p + QPoint(k.dx, k.dy));
        m_shakeAnimation->start();
    }
    m_viewModel->shake();
}

void CloudPhoneWindow::onSnapshot()
{
    reportBehavior(CommonKeys::kSnapshotClick);
    const QString dir = QFileDialog::getExistingDirectory(nullptr, QString(), QString(), QFileDialog::ShowDirsOnly);
    if (dir.isEmpty())
        return;
    LOG_DEBUG("directory selected {}", dir.toStdString());
    m_viewModel->snapshot(dir.toStdString());
}

void CloudPhoneWindow::onIPProxy()
{
    if (m_flashPhoneView->isVisible())
        m_flashPhoneView->hide();
    reportBehavior(CommonKeys::kIpProxyClick);
    if (m_viewModel->isIpProxyValid()) {
        if (m_ipAgentRunPageView->isVisible())
            m_ipAgentRunPageView->hide();
        else
            m_ipAgentRunPageView->openView();
        return;
    }
    auto notifications = getModel<UINotificationModel>();
    QDialog* dialog = notifications
        ? notifications->showConfirmDialog(tr("The current cloud phone has not yet enabled IP proxy").toStdString(), true,
                                           "", "", "", false, true)
        : nullptr;
    // A device lent to this account cannot buy a proxy here: the dialog only informs.
    if (!dialog || m_viewModel->isAccreditedDevice())
        return;
    connect(dialog, &QDialog::accepted, this, [] {
        if (ZorApplication* app = ZorApplication::instance(); app && app->eventBus())
            Q_EMIT app->eventBus()->sigOnZorEvent(ZorEventDataType::ShowIpAgentService {});
    });
}

void CloudPhoneWindow::onLockRotation(bool bVertical)
{
    reportBehavior(CommonKeys::kScreenSwitchClick,
                   nlohmann::json { { "lock_vertical", bVertical }, { "device_id", m_viewModel->deviceId() } });
    m_rotationLocked = true;
    m_lockVertical = bVertical;
    setScreenRotation(m_deviceRotation);
}

void CloudPhoneWindow::onEditFinished(std::string text)
{
    m_input->editFinished(text);
}

void CloudPhoneWindow::onInputTextChange()
{
    m_input->inputTextChanged();
}

void CloudPhoneWindow::onKeyPress(int key)
{
    m_input->keyPressed(key);
}

// ---- events ----

bool CloudPhoneWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (m_input)
        m_input->filter(watched, event);
    return ZorBaseWindow::eventFilter(watched, event);
}

void CloudPhoneWindow::resizeEvent(QResizeEvent* event)
{
    placeSidePanels();
    ZorBaseWindow::resizeEvent(event);
    if (!isVisible() || (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) {
        m_stableGeometry = geometry();
        return;
    }
    // A size the window did not set itself: the user's, or the window system's.
    if (geometry() != m_stableGeometry)
        m_aspectTimer.start();
}

void CloudPhoneWindow::moveEvent(QMoveEvent* event)
{
    ZorBaseWindow::moveEvent(event);
    // A plain move: the next resize is measured from here.
    if (!m_aspectTimer.isActive() && size() == m_stableGeometry.size())
        m_stableGeometry = geometry();
}

void CloudPhoneWindow::closeEvent(QCloseEvent* event)
{
    if (m_viewModel)
        m_viewModel->setStreamHealthy(m_rtcView->isStreamHealthy());
    ZorBaseWindow::closeEvent(event);
}

void CloudPhoneWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange) {
        if (static_cast<QWindowStateChangeEvent*>(event)->oldState() == Qt::WindowMaximized)
            QTimer::singleShot(0, this, &CloudPhoneWindow::refit);
    } else if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        // Touches and Ctrl held on the device are released when focus leaves.
        if (m_viewModel)
            m_viewModel->resetInput();
    }
    ZorBaseWindow::changeEvent(event);
}

void CloudPhoneWindow::onExitSizeMove()
{
    if (!m_pendingSize.isEmpty()) {
        const QSize taken = m_pendingSize;
        m_pendingSize = QSize();
        applyGeometry(QRect(geometry().topLeft(), taken));
        return;
    }
    m_aspectTimer.stop();
    lockAspect();
}

// ---- shape ----

void CloudPhoneWindow::placeSidePanels()
{
    if (m_linkBanner) {
        m_linkBanner->setFixedWidth(std::max(0, width() - kFrame));
        m_linkBanner->adjustSize();
        m_linkBanner->move(0, kFrame);
    }
    if (m_flashPhoneView) {
        m_flashPhoneView->setFixedSize(kFlashPhoneWidth, height() - 48);
        m_flashPhoneView->move(width() - 281, 47);
    }
    if (m_ipAgentRunPageView) {
        m_ipAgentRunPageView->setFixedSize(kIpAgentWidth, height() - 48);
        m_ipAgentRunPageView->move(width() - 327, 47);
    }
}

QSize CloudPhoneWindow::shownVideoSize() const
{
    return CloudPhoneSizing::displayedVideoSize(m_rtcView->videoSize(), m_rtcView->rotation());
}

void CloudPhoneWindow::refit()
{
    if (isMaximized())
        return;
    CloudPhoneSizing::RefitInput in;
    in.window = size();
    in.frame = frameGeometry().size();
    QScreen* s = screen();
    in.available = s ? s->availableSize() : in.frame;
    in.video = shownVideoSize();
    in.swap = m_minimumSizeSwapPending;
    if (m_minimumSizeSwapPending) {
        setMinimumSize(minimumHeight(), minimumWidth());
        m_minimumSizeSwapPending = false;
    }
    const QSize target = CloudPhoneSizing::refit(in);
    if (isInSizeMove())
        m_pendingSize = target;
    else
        applyGeometry(QRect(geometry().topLeft(), target));
}

void CloudPhoneWindow::lockAspect()
{
    const QRect now = geometry();
    QScreen* s = screen();
    if (!isVisible() || !s || (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) {
        m_stableGeometry = now;
        return;
    }
    CloudPhoneSizing::DragInput in;
    in.requested = now;
    in.edge = CloudPhoneSizing::draggedEdge(m_stableGeometry, now);
    in.video = shownVideoSize();
    in.workArea = s->availableSize();
    in.frameAllowance = frameGeometry().size() - now.size() + QSize(kFrame, kFrame);
    applyGeometry(CloudPhoneSizing::aspectLocked(in));
}

void CloudPhoneWindow::applyGeometry(const QRect& rect)
{
    if (geometry() != rect)
        setGeometry(rect);
    // Held to the minimum size, maybe: the next user resize starts from
    // what the window really got.
    m_stableGeometry = geometry();
}
