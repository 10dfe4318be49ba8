#pragma once
#include <memory>
#include <string>

#include "ModifyDeviceGroupViewModel.h"
#include "NameInputDialog.h"

// The rename dialog, view type 20: "group_id" and "group_name".
class ModifyDeviceGroupWindow : public NameInputWindow, public ModifyDeviceGroupViewModel::Delegate {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 7;

    explicit ModifyDeviceGroupWindow(OpenParams params);
    ~ModifyDeviceGroupWindow() override;

    // ModifyDeviceGroupViewModel::Delegate
    void setGroupNameText(std::string name) override;

public Q_SLOTS:
    void onBtnClicked() override;

private:
    // The sheet, the title bar (buildTitleBar), the content and the edit frame.
    void setupUi();

    std::shared_ptr<ModifyDeviceGroupViewModel> m_viewModel;
};
