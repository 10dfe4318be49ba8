#pragma once
#include <memory>
#include <string>

#include "DeviceRecords.h"
#include "FlashPhoneViewModel.h"
#include "ZorBaseView.h"

class QLabel;
class QPushButton;

// The "Flash Phone" side panel of a device window: shows the device's
// identity read-only, fetches random ones and saves the shown one.
class FlashPhoneView : public ZorBaseView, public FlashPhoneViewModel::Delegate {
    Q_OBJECT
public:
    // The device window passes an empty map and names the device later
    // through setDeviceId; "device_id" in params loads that device at once.
    FlashPhoneView(QWidget* parent, OpenParams params);
    ~FlashPhoneView() override;

    // Names the device and reloads its stored identity (every device switch).
    void setDeviceId(std::string deviceId);

    // FlashPhoneViewModel::Delegate
    void showDeviceModel(CommonDataType::DeviceModelInfo info) override;
    // The panel's own close button: hides and drops an unsaved identity.
    void closeView() override;

    const CommonDataType::DeviceModelInfo& shownDeviceModel() const { return m_shown; }
    QPushButton* closeButton() const { return m_closeBtn; }
    QPushButton* randomButton() const { return m_randomBtn; }
    QPushButton* saveButton() const { return m_saveBtn; }
    std::shared_ptr<FlashPhoneViewModel> viewModel() const { return m_viewModel; }

public Q_SLOTS:
    // Reloads the stored identity and shows the panel.
    void openView();
    void randomGenerateDeviceModel();
    void saveDeviceModel();

private:
    void setupUi();

    std::shared_ptr<FlashPhoneViewModel> m_viewModel;
    CommonDataType::DeviceModelInfo m_shown;
    QPushButton* m_closeBtn = nullptr;
    QPushButton* m_randomBtn = nullptr;
    QPushButton* m_saveBtn = nullptr;
};
