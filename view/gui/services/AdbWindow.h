#pragma once
#include <memory>
#include <string>

#include <QString>

#include "AdbViewModel.h"
#include "ZorBaseWindow.h"

class QLabel;
class QScrollArea;
class QWidget;
class UxDefaultButton;

// Switches ADB debugging of all the user's own cloud phones on and off and
// lists, per device, whether its connection came up. View type 1.
class AdbWindow : public ZorBaseWindow, public AdbViewModel::Delegate {
    Q_OBJECT
public:
    explicit AdbWindow(OpenParams params);
    ~AdbWindow() override;

    void onDebuggingStarted() override;
    void onDebuggingStopped() override;
    void onDeviceResult(bool success, std::string deviceName) override;
    void setIntroText(std::string text) override;

    // What the content label shows while idle: the server's text once it
    // came, a default until then.
    const QString& introText() const { return m_introText; }
    // 0 idle, 1 debugging.
    int state() const { return m_state; }

private:
    enum State { Idle = 0, Debugging = 1 };

    void setupUi();
    QWidget* createTitleBar();
    QWidget* createContent();
    void updateState(int s);
    void onActionClicked();
    void appendDeviceResult(bool success, const std::string& deviceName);
    // The action button answers again once the model told how the last
    // click ended.
    void actionDone();

    std::shared_ptr<AdbViewModel> m_viewModel;
    int m_state = Idle;
    QString m_introText;
    QLabel* m_content = nullptr;
    QLabel* m_results = nullptr;
    QScrollArea* m_resultArea = nullptr;
    UxDefaultButton* m_actionBtn = nullptr;
};
