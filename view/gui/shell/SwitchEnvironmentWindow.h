#pragma once
#include <memory>
#include <string>
#include <vector>

#include "SwitchEnvironmentViewModel.h"
#include "ZorBaseWindow.h"

class QComboBox;
class QPushButton;

// Server environment switch, view type 22: pick an environment for the next
// start; the client then ends.
class SwitchEnvironmentWindow : public ZorBaseWindow, public SwitchEnvironmentViewModel::Delegate {
    Q_OBJECT
public:
    explicit SwitchEnvironmentWindow(OpenParams params);
    ~SwitchEnvironmentWindow() override;

    // SwitchEnvironmentViewModel::Delegate
    void setEnvironmentNames(std::vector<std::string> names) override;
    void setCurrentEnvironment(int index) override;

    QComboBox* environmentBox() const { return m_environments; }
    QPushButton* okButton() const { return m_ok; }

private:
    void buildUi();

    std::shared_ptr<SwitchEnvironmentViewModel> m_viewModel;
    QComboBox* m_environments = nullptr;
    QPushButton* m_ok = nullptr;
};
