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
    std::shared_ptr<NewDeviceGroupViewModel> m_viewModel;
};
