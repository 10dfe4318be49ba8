#pragma once
// The window of one cloud phone: the device's live screen with a title bar
// above and a control bar at the right, a hidden text field that takes the
// keyboard, the identity and IP-proxy side panels and the statistics
// overlay. Its view model does the negotiation, gateway traffic and device
// operations; the window carries out what the view model asks of it, keeps
// its shape matched to the picture and opens the device tools.
#include <memory>
#include <string>

#include <QRect>
#include <QSize>
#include <QTimer>

#include "CloudPhoneViewModel.h"
#include "ZorBaseWindow.h"

class CloudPhoneInputCapture;
class DebugWidget;
class FlashPhoneView;
class InputLineEdit;
class IpAgentRunPageView;
class PhoneCtrlBar;
class QLabel;
class QMenu;
class QPropertyAnimation;
class TitleBar;
namespace QamRtc {
class RtcView;
}

class CloudPhoneWindow : public ZorBaseWindow, public CloudPhoneViewModel::Delegate {
    Q_OBJECT
public:
    // The size a window opens with.
    static constexpr int kDefaultWidth = 528;
    static constexpr int kDefaultHeight = 901;
    // How long the window waits after the last resize step before it puts
    // the picture's aspect ratio back.
    static constexpr int kAspectLockDelayMs = 80;

    explicit CloudPhoneWindow(OpenParams params);
    ~CloudPhoneWindow() override;

    // What the view model asks of its window.
    void createLocalOffer(std::string deviceId) override;
    void setRemoteOffer(std::string sdp) override;
    void setRemoteAnswer(std::string sdp) override;
    void cancelLocalOffer() override;
    void setScreenRotation(int orientation) override;
    void setInputEnabled(bool enabled) override;
    void setQuality(std::string quality) override;
    void setDeviceName(std::string name) override;
    void setDeviceId(std::string deviceId) override;
    void setDelay(int ms) override;
    void setPacketLoss(double rate) override;
    void bringToFront() override;
    void closeWindow() override;
    void setRoot(bool root) override;
    void showDebugWidget() override;
    void setDebugText(QString text) override;
    void setSyncSwitchVisible(bool visible) override;
    void setFlashPhoneDeviceId(std::string deviceId) override;
    bool enableCamera(bool enable) override;
    bool enableMicrophone(bool enable) override;
    void setLinkState(int state) override;
    bool isPictureLive() override;

    void onExitSizeMove() override;

    // The parts, for whoever drives the window (tests, tools).
    CloudPhoneViewModel* viewModel() const { return m_viewModel.get(); }
    QamRtc::RtcView* rtcView() const { return m_rtcView; }
    TitleBar* titleBar() const { return m_titleBar; }
    PhoneCtrlBar* ctrlBar() const { return m_ctrlBar; }
    InputLineEdit* inputEdit() const { return m_inputEdit; }
    DebugWidget* debugWidget() const { return m_debugWidget; }
    FlashPhoneView* flashPhoneView() const { return m_flashPhoneView; }
    IpAgentRunPageView* ipAgentRunPageView() const { return m_ipAgentRunPageView; }
    // The notice over the picture while the link to the device is down.
    QLabel* linkBanner() const { return m_linkBanner; }
    QMenu* qualityMenu() const { return m_qualityMenu; }
    CloudPhoneInputCapture* inputCapture() const { return m_input; }
    int deviceRotation() const { return m_deviceRotation; }
    bool isInputEnabled() const { return m_inputEnabled; }

Q_SIGNALS:
    void sigSetRoot(bool root);

public Q_SLOTS:
    void onEditFinished(std::string text);
    void onQualityMenu();
    void onVirtualLocation();
    void onShake();
    void onSnapshot();
    void onIPProxy();
    void onLockRotation(bool bVertical);
    void onCLipBoard();
    void onInputTextChange();
    void onKeyPress(int key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildUi();
    void connectCtrlBar();
    void subscribePastes();
    void placeSidePanels();
    // Raises the minimum width to what the title bar's shown parts need.
    void fitTitleBar();
    void onFlashPhone();
    void onReboot();
    // Fits the window to the picture (no-op while maximized).
    void refit();
    // Puts the picture's aspect ratio back after a user resize.
    void lockAspect();
    // Resizes or moves the window without it counting as the user's resize.
    void applyGeometry(const QRect& rect);
    QSize shownVideoSize() const;
    // Opens a device tool (view type) as a window of this one.
    void openTool(int viewType, OpenParams params);

    std::shared_ptr<CloudPhoneViewModel> m_viewModel;
    QamRtc::RtcView* m_rtcView = nullptr;
    InputLineEdit* m_inputEdit = nullptr;
    QMenu* m_qualityMenu = nullptr;
    CloudPhoneInputCapture* m_input = nullptr;
    TitleBar* m_titleBar = nullptr;
    PhoneCtrlBar* m_ctrlBar = nullptr;
    DebugWidget* m_debugWidget = nullptr;
    bool m_debugWidgetShown = false;
    FlashPhoneView* m_flashPhoneView = nullptr;
    IpAgentRunPageView* m_ipAgentRunPageView = nullptr;
    QPropertyAnimation* m_shakeAnimation = nullptr;
    QLabel* m_linkBanner = nullptr;
    bool m_inputEnabled = false;
    bool m_minimumSizeSwapPending = false;
    bool m_rotationLocked = false;
    bool m_lockVertical = false;
    int m_deviceRotation = 0;
    QSize m_defaultSize { kDefaultWidth, kDefaultHeight };
    QSize m_pendingSize;

    // The aspect lock of user resizes: the geometry the window last had by
    // its own doing, and the debounce that waits for the resize to settle.
    QRect m_stableGeometry;
    QTimer m_aspectTimer;
    bool m_applyingGeometry = false;
};
