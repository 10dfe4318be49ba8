#pragma once
#include <memory>

#include "DeviceMgtViewModel.h"
#include "ZorBaseView.h"
#include "ZorEventBus.h"

class DeviceThumbnailView;
class MarqueeNewsView;

// The device page of the main window (index 0 of its page stack): the device
// list on the left; the bar, the news banner and the thumbnail grid on the
// right. The bar's batch operations arrive at its slots and go through the
// view model's rules.
class DeviceMgtView : public ZorBaseView, public DeviceMgtViewModel::Delegate {
    Q_OBJECT
public:
    explicit DeviceMgtView(QWidget* parent);
    ~DeviceMgtView() override;

    void showLoading(bool show) override;
    void setMarqueeVisible(bool visible) override;

    // The common road of the seven batch types (DeviceMgtViewModel::BatchType).
    void batchOp(int type);

    MarqueeNewsView* marqueeView() const { return m_marquee; }
    DeviceThumbnailView* thumbnailView() const { return m_thumbnailView; }
    DeviceMgtViewModel* viewModel() const { return m_viewModel.get(); }

    // The bar's operations to the page's slots.
    template <class Bar>
    void connectBar(Bar* bar)
    {
        connect(bar, &Bar::sigBatchLaunchAppTriggered, this, &DeviceMgtView::onBatchLaunchAppTriggered);
        connect(bar, &Bar::sigBatchTerminateAppTriggered, this, &DeviceMgtView::onBatchTerminateAppTriggered);
        connect(bar, &Bar::sigRemoteStorageTriggered, this, &DeviceMgtView::onRemoteStorageTriggered);
        connect(bar, &Bar::sigBatchUninstallAppTriggered, this, &DeviceMgtView::onBatchUninstallAppTriggered);
        connect(bar, &Bar::sigBatchRebootPhonesTriggered, this, &DeviceMgtView::onBatchRebootPhonesTriggered);
        connect(bar, &Bar::sigBatchRestorePhonesTriggered, this, &DeviceMgtView::onBatchRestorePhonesTriggered);
        connect(bar, &Bar::sigBatchRootTriggered, this, &DeviceMgtView::onBatchRootTriggered);
        connect(bar, &Bar::sigDeviceReplaceTriggered, this, &DeviceMgtView::onBatchReplacePhonesTriggered);
        connect(bar, &Bar::sigSyncOperationChecked, this, &DeviceMgtView::onSyncOperationChecked);
        connect(bar, &Bar::sigBatchModifyAliasTriggered, this, &DeviceMgtView::onBatchModifyAliasTriggered);
    }

    // The bar and the grid to each other: rotation, select-all and tile size
    // one way, the grid's check state back to the bar's select-all box.
    template <class Bar, class Grid>
    static void connectBarAndGrid(Bar* bar, Grid* grid)
    {
        connect(bar, &Bar::sigRotateBtnClicked, grid, &Grid::rotateThumbnails);
        connect(bar, &Bar::sigSelectAllChecked, grid, &Grid::onSelectAllChecked);
        connect(bar, &Bar::sigThumbnailSizeChanged, grid, &Grid::onThumbnailSizeChanged);
        connect(grid, &Grid::sigCheckStateChanged, bar, &Bar::onGroupCheckStateChanged);
    }

    // The list panel's refresh request to the view model.
    template <class List>
    void connectDeviceList(List* list)
    {
        auto vm = m_viewModel;
        connect(list, &List::sigRefreshDevices, vm.get(), [vm] { vm->refreshDevices(); });
    }

public Q_SLOTS:
    void onBatchLaunchAppTriggered();
    void onBatchTerminateAppTriggered();
    void onRemoteStorageTriggered();
    void onBatchUninstallAppTriggered();
    void onBatchRebootPhonesTriggered();
    void onBatchRestorePhonesTriggered();
    void onBatchRootTriggered(bool bOpen);
    void onBatchReplacePhonesTriggered();
    void onSyncOperationChecked(bool bChecked);
    void onBatchModifyAliasTriggered();
    void onZorEvent(ZorEventDataType::DeviceItemRouteToCloudPhone event);

private:
    void setupUi();
    // Asks for a confirmation and runs the batch type when the user accepts.
    void confirmThenBatchOp(const QString& question, int type);

    std::shared_ptr<DeviceMgtViewModel> m_viewModel;
    DeviceThumbnailView* m_thumbnailView = nullptr;
    MarqueeNewsView* m_marquee = nullptr;
};
