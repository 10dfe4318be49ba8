#pragma once
#include <memory>

#include "UpgradeViewModel.h"
#include "ZorBaseWindow.h"

class QLabel;
class QPushButton;

// Offers a new version with its release notes: "Skip" or "Upgrade now". A
// forced upgrade has no "Skip", and closing it ends the client. View type 9.
class UpgradeWindow : public ZorBaseWindow, public UpgradeViewModel::Delegate {
    Q_OBJECT
public:
    explicit UpgradeWindow(OpenParams params);
    ~UpgradeWindow() override;

    void setForceUpgrade(bool force) override;
    void setTips(std::string tips) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setupUi();

    std::shared_ptr<UpgradeViewModel> m_viewModel;
    bool m_force = false;
    QLabel* m_tips = nullptr;
    QPushButton* m_skip = nullptr;
};

// The title strip both upgrade windows share.
QWidget* newUpgradeTitleBar(ZorBaseWindow* window);
