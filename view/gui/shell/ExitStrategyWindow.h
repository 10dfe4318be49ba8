#pragma once
#include <memory>

#include "ExitStrategyViewModel.h"
#include "ZorBaseWindow.h"

class QRadioButton;

// Asks what closing the main window should do (hide to the tray or quit),
// can remember the answer, and carries it out. View type 23.
class ExitStrategyWindow : public ZorBaseWindow, public ExitStrategyViewModel::Delegate {
    Q_OBJECT
public:
    explicit ExitStrategyWindow(OpenParams params);
    ~ExitStrategyWindow() override;

public Q_SLOTS:
    void onOKBtnClicked();

private:
    void setupUi();

    std::shared_ptr<ExitStrategyViewModel> m_viewModel;
    QRadioButton* m_toTray = nullptr;
    QRadioButton* m_exitApp = nullptr;
    QRadioButton* m_remember = nullptr;
};
