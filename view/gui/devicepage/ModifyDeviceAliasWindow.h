#pragma once
#include <memory>
#include <string>

#include "ModifyDeviceAliasViewModel.h"
#include "NameInputDialog.h"

// The alias dialog, view type 21: "device_id" names one device, "devices"
// (JSON array text) one or more.
class ModifyDeviceAliasWindow : public NameInputWindow, public ModifyDeviceAliasViewModel::Delegate {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 20;

    explicit ModifyDeviceAliasWindow(OpenParams params);
    ~ModifyDeviceAliasWindow() override;

    // ModifyDeviceAliasViewModel::Delegate
    void setAliasText(std::string text) override;
    void setTitleText(QString title) override;

public Q_SLOTS:
    void onBtnClicked() override;

private:
    // The sheet, the title bar (buildTitleBar), the content and the edit frame.
    void setupUi();

    std::shared_ptr<ModifyDeviceAliasViewModel> m_viewModel;
};
