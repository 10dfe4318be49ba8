#pragma once
#include <memory>
#include <string>

#include <QObject>

#include "OpenParams.h"
#include "ZorEventBus.h"

// Talks to the user session for the login window: SMS codes, sign-in, the
// account-deletion refusal (code 2104), the stored boxes and phone, and the
// agreement links.
class LoginViewModel : public QObject, public std::enable_shared_from_this<LoginViewModel> {
    Q_OBJECT
public:
    class Delegate {
    public:
        // Sets the window's closing flag, then closes it.
        virtual void closeWindow() = 0;
        virtual void setSmsCode(std::string code) = 0;
        virtual void setAutoLoginChecked(bool checked) = 0;
        virtual void setAgreeProtocolChecked(bool checked) = 0;
        virtual void setPhone(std::string phone) = 0;
        virtual void showLoading(bool show) = 0;
        virtual void startSmsCountDown(int seconds) = 0;
        virtual void setSmsBtnDisabled(bool disabled) = 0;
        // Runs the login again with the cancel-deletion flag.
        virtual void reloginWithCancelDeletion() = 0;
    };

    // The refusal of a login whose account is in its deletion period.
    static constexpr int kAccountUnderDeletingCode = 2104;

    explicit LoginViewModel(Delegate* delegate);
    ~LoginViewModel() override;

    // Follows the session's sign-in and the cancel-deletion event, and shows
    // the stored boxes and phone.
    void init(OpenParams params);

    void sendSmsCode(std::string countryCode, std::string phone);
    void login(bool autoLogin, std::string countryCode, std::string phone, std::string code,
               bool cancelAccountDeletion);
    void setAgreeProtocol(bool agree);

    void openEula();
    void openPrivacyPolicy();
    void openThirdPartyServices();
    void openMinorGuide();

    // Ends the event loop (the normal shut-down follows).
    void quitApplication();

public Q_SLOTS:
    void onZorEvent(ZorEventDataType::CancelAccountDeletionAndLogin);
    void onUserDidLogin();

private:
    Delegate* m_delegate;
};
