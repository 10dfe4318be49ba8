#pragma once
#include <memory>
#include <string>

#include <QObject>

#include "OpenParams.h"

// The SMS confirmation scene of account deletion: asks for the deletion
// code and submits the deletion, which signs the user out.
class DeleteAccountSmsConfirmationViewModel
    : public QObject,
      public std::enable_shared_from_this<DeleteAccountSmsConfirmationViewModel> {
    Q_OBJECT
public:
    class Delegate {
    public:
        virtual void setPhone(std::string phone) = 0;
        virtual void setCaptcha(std::string captcha) = 0;
        virtual void startCountDown(int seconds) = 0;
        virtual void setCaptchaBtnDisabled(bool disabled) = 0;
        virtual void showLoading(bool show) = 0;
        // The view moves on to the "submitted" scene.
        virtual void notifyContinue() = 0;
    };

    explicit DeleteAccountSmsConfirmationViewModel(Delegate* delegate);
    // Shows the signed-in user's phone.
    void init(OpenParams params);

    void sendCaptcha();
    void submit(std::string captcha);

private:
    Delegate* m_delegate;
};
