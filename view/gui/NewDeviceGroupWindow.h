/*
 * Declares the new-group dialog, which is a window and also the delegate of its view model.
 */
#pragma once
#include <memory>

#include "NameInputDialog.h"
#include "NewDeviceGroupViewModel.h"
#include "ZorBaseWindow.h"

// The new-group dialog, view type 19; reads no open parameters.
class NewDeviceGroupWindow : public ZorBaseWindow, public NewDeviceGroupViewModel::Delegate {
    Q_OBJECT
public:
    // Passed as the edit's maxLength; the counter reads "n/7".
    static constexpr int kMaxLength = 7;

    explicit NewDeviceGroupWindow(OpenParams params);
    ~NewDeviceGroupWindow() override;

    // NewDeviceGroupViewModel::Delegate
    void closeWindow() override;
    void showLoading(bool show) override;

public Q_SLOTS:
    void onBtnClicked();
    void onEditTextChanged();

private:
    void setupUi();

    NameInputParts m_parts;
    std::shared_ptr<NewDeviceGroupViewModel> m_viewModel;
};
