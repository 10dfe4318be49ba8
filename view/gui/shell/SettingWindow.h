#pragma once
#include <memory>
#include <string>

#include "SettingViewModel.h"
#include "ZorBaseWindow.h"

class QComboBox;
class QLabel;

// Settings window, view type 8: the version with its check, the close
// behaviour of the main window, account deletion and the "About Us" links.
class SettingWindow : public ZorBaseWindow, public SettingViewModel::Delegate {
    Q_OBJECT
public:
    explicit SettingWindow(OpenParams params);
    ~SettingWindow() override;

    // SettingViewModel::Delegate
    void setVersion(std::string version) override;
    void setExitStrategy(int strategy) override;
    void closeWindow() override;
    void showLoading(bool show) override;

public Q_SLOTS:
    void onStrategyComboChanged();

private:
    void initUI();

    std::shared_ptr<SettingViewModel> m_viewModel;
    QLabel* m_versionLabel = nullptr;
    QComboBox* m_strategyCombo = nullptr;
};
