/*
 * Declares the group-rename dialog. It is both a window and the delegate of its view model, which
 * shares its lifetime through m_viewModel.
 */
#pragma once
#include <memory>
#include <string>

#include "ModifyDeviceGroupViewModel.h"
#include "NameInputDialog.h"
#include "ZorBaseWindow.h"

// The rename dialog, view type 20: "group_id" and "group_name".
class ModifyDeviceGroupWindow : public ZorBaseWindow, public ModifyDeviceGroupViewModel::Delegate {
    Q_OBJECT
public:
    // Becomes the edit's maxLength; the counter then reads "n/7".
    static constexpr int kMaxLength = 7;

    explicit ModifyDeviceGroupWindow(OpenParams params);
    ~ModifyDeviceGroupWindow() override;

    // ModifyDeviceGroupViewModel::Delegate
    void closeWindow() override;
    void showLoading(bool show) override;
    void setGroupNameText(std::string name) override;

public Q_SLOTS:
    void onBtnClicked();
    void onEditTextChanged();

private:
    void setupUi();

    // Filled by setupUi; every pointer is null before it runs.
    NameInputParts m_parts;
    std::shared_ptr<ModifyDeviceGroupViewModel> m_viewModel;
};
