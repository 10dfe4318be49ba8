#pragma once
// Logic of the settings window: the version shown and checked, the close
// behaviour of the main window, the legal pages and licences, and the way
// to account deletion.
#include <memory>
#include <string>

#include <QObject>

#include "OpenParams.h"

class SettingViewModel : public QObject, public std::enable_shared_from_this<SettingViewModel> {
    Q_OBJECT
public:
    class Delegate {
    public:
        virtual void setVersion(std::string version) = 0;
        // Shows the stored close behaviour without storing it again.
        virtual void setExitStrategy(int strategy) = 0;
        virtual void closeWindow() = 0;
        virtual void showLoading(bool show) = 0;
    };

    explicit SettingViewModel(Delegate* delegate);

    // Shows the program's version and the stored close behaviour; the
    // parameters are not read.
    void init(OpenParams params);

    // Asks the server for a newer version under the loading overlay: opens
    // the upgrade prompt over the main window and closes this one when one
    // is due, else a toast (also when the prompt cannot open; the window
    // then stays).
    void checkVersion();

    // Stores the close behaviour at once (normalised).
    void setExitStrategy(int value);
    // 1 and 2 stay, every other value is 0 (ask every time).
    static int toExitStrategy(int value);

    void openPrivacyPolicy();
    void openEula();
    void openThirdPartyServices();
    // The "licenses" entry beside the program, in the file manager.
    void openOpenSourceLicense();
    void deleteAccount();

private:
    Delegate* m_delegate = nullptr;
};
