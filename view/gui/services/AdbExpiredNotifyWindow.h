#pragma once
#include <memory>

#include "AdbExpiredNotifyViewModel.h"
#include "ZorBaseWindow.h"

class QLabel;

// Tells the user which devices left ADB debugging because they expired.
// Opened by the ADB model; view type 2.
class AdbExpiredNotifyWindow : public ZorBaseWindow, public AdbExpiredNotifyViewModel::Delegate {
    Q_OBJECT
public:
    explicit AdbExpiredNotifyWindow(OpenParams params);
    ~AdbExpiredNotifyWindow() override;

    void setContent(QString text) override;

private:
    void setupUi();

    std::shared_ptr<AdbExpiredNotifyViewModel> m_viewModel;
    QLabel* m_content = nullptr;
};
