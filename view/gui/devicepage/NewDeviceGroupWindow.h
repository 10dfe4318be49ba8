#pragma once
#include <memory>

#include "NameInputDialog.h"
#include "NewDeviceGroupViewModel.h"

// The new-group dialog, view type 19; reads no open parameters.
class NewDeviceGroupWindow : public NameInputWindow, public NewDeviceGroupViewModel::Delegate {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 7;

    explicit NewDeviceGroupWindow(OpenParams params);
    ~NewDeviceGroupWindow() override;

public Q_SLOTS:
    void onBtnClicked() override;

private:
    // The sheet, the title bar (buildTitleBar), the content and the edit frame.
    void setupUi();

    std::shared_ptr<NewDeviceGroupViewModel> m_viewModel;
};
