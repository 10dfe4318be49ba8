#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QSize>
#include <QWidget>

#include "DeviceThumbnailViewModel.h"
#include "ZorBaseView.h"

class DeviceThumbnailItemView;
class FlowLayout;
class QScrollArea;
class UxDefaultButton;

// The last tile of the grid: a button that leads to the purchase page.
class NewDeviceItem : public QWidget {
    Q_OBJECT
public:
    NewDeviceItem();

    // Sizes the button like a device tile of that mode, keeping its
    // orientation; a mode equal to the current one changes nothing.
    void setSizeMode(int mode);
    void rotate();
    UxDefaultButton* button() const { return m_button; }

private:
    int m_sizeMode = 0;
    UxDefaultButton* m_button = nullptr;
};

// The device page's grid of device tiles, followed by the add tile. It
// mirrors the one selection in the tiles' ticks, tells the bar whether every
// tile is ticked, and carries out the bar's select-all, size and rotation.
class DeviceThumbnailView : public ZorBaseView, public DeviceThumbnailViewModel::Delegate {
    Q_OBJECT
public:
    explicit DeviceThumbnailView(QWidget* parent);
    ~DeviceThumbnailView() override;

    void showDevices(std::vector<std::string> ids) override;
    std::vector<std::string> visibleDeviceIds(bool lookAhead) override;
    std::vector<std::pair<std::string, bool>> checkedDevices() override;
    QSize thumbnailRequestSize() override;
    void setDevicesChecked(std::vector<std::string> ids, bool checked) override;
    void removeDevice(std::string id) override;

    // The device tiles in layout order.
    std::vector<DeviceThumbnailItemView*> tiles() const;
    NewDeviceItem* addTile() const;
    int sizeMode() const { return m_sizeMode; }
    DeviceThumbnailViewModel* viewModel() const { return m_viewModel.get(); }

Q_SIGNALS:
    // Whether there is a device tile and every one is ticked.
    void sigCheckStateChanged(bool allChecked);

public Q_SLOTS:
    void rotateThumbnails();
    void onSelectAllChecked(bool checked);
    void onCheckIsCheckAll(bool checked);
    void onThumbnailSizeChanged(int sizeMode);

private:
    void setupUi();

    std::shared_ptr<DeviceThumbnailViewModel> m_viewModel;
    FlowLayout* m_flowLayout = nullptr;
    QWidget* m_contentWidget = nullptr;
    QScrollArea* m_scrollArea = nullptr;
    int m_sizeMode = 0;
};
