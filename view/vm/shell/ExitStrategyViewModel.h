#pragma once
#include <memory>

#include <QObject>

#include "OpenParams.h"

// Carries out the answer of the exit-strategy window and, when asked, keeps
// it as the main window's close behaviour ("setting/exitStrategy").
class ExitStrategyViewModel : public QObject, public std::enable_shared_from_this<ExitStrategyViewModel> {
    Q_OBJECT
public:
    // The window asks; the view model has nothing to tell it.
    class Delegate {
    };

    // The stored answers ("setting/exitStrategy").
    static constexpr int kMinimizeToTray = 1;
    static constexpr int kExitApplication = 2;

    explicit ExitStrategyViewModel(Delegate* delegate);
    ~ExitStrategyViewModel() override;

    void init(OpenParams params);

    // remember stores 1 before the windows go to the tray.
    void minimizeToTray(bool remember);
    // remember stores 2 before the program quits.
    void exitApplication(bool remember);

private:
    Delegate* m_delegate;
};
