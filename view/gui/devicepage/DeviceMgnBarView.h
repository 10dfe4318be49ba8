#pragma once
#include <memory>

#include "DeviceMgnBarViewModel.h"
#include "ZorBaseView.h"

class QCheckBox;
class QMenu;
class UxDefaultButton;

// The toolbar above the device tiles: select-all, the batch and device
// menus, the synchronous-operation switch, the IP-proxy and ADB windows, the
// thumbnail size and orientation. It acts on no device itself: the device
// page and the grid receive its signals.
class DeviceMgnBarView : public ZorBaseView, public DeviceMgnBarViewModel::Delegate {
    Q_OBJECT
public:
    explicit DeviceMgnBarView(QWidget* parent = nullptr);
    ~DeviceMgnBarView() override;

    void setSyncOperateVisible(bool visible) override;
    void setSyncOperationChecked(bool checked) override;
    void setDeviceTransferEnabled(bool enabled) override;

    const std::shared_ptr<DeviceMgnBarViewModel>& viewModel() const { return m_viewModel; }

Q_SIGNALS:
    void sigRotateBtnClicked();
    void sigSelectAllChecked(bool checked);
    void sigBatchLaunchAppTriggered();
    void sigBatchTerminateAppTriggered();
    void sigRemoteStorageTriggered();
    void sigBatchUninstallAppTriggered();
    void sigBatchRebootPhonesTriggered();
    void sigBatchRestorePhonesTriggered();
    void sigBatchRootTriggered(bool bOpen);
    void sigDeviceReplaceTriggered();
    void sigBatchModifyAliasTriggered();
    void sigSyncOperationChecked(bool checked);
    // 0 medium, 1 big, 2 small.
    void sigThumbnailSizeChanged(int index);

public Q_SLOTS:
    // Follows the grid's tiles; emits nothing.
    void onGroupCheckStateChanged(bool allChecked);
    void onBatchMgnMenu();
    void onTumbnailSizeMenu();
    void onDeviceMgnMenu();

private:
    void setupUi();
    UxDefaultButton* addButton(const QString& text, const char* objectName);
    // A menu of the bar (its sheet styles it) that deletes itself on close.
    QMenu* newMenu();
    void popupUnder(QMenu* menu, QWidget* button);

    std::shared_ptr<DeviceMgnBarViewModel> m_viewModel;
    QCheckBox* m_selectAll = nullptr;
    UxDefaultButton* m_batchBtn = nullptr;
    UxDefaultButton* m_sizeBtn = nullptr;
    QCheckBox* m_syncBox = nullptr;
    UxDefaultButton* m_deviceBtn = nullptr;
    UxDefaultButton* m_ipAgentBtn = nullptr;
    bool m_deviceTransferVisible = false;
};
