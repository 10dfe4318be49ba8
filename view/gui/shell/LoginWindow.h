#pragma once
#include <memory>
#include <string>

#include "LoginViewModel.h"
#include "ZorBaseWindow.h"

class QCheckBox;
class QCloseEvent;
class QLabel;
class PhoneLineEdit;
class SmsLineEdit;

// The sign-in window (view type 6; first window when no session is stored):
// mobile number and SMS code, the auto-login and agreement boxes. A
// successful sign-in closes it and opens the main window; closing it by hand
// quits the application.
class LoginWindow : public ZorBaseWindow, public LoginViewModel::Delegate {
    Q_OBJECT
public:
    explicit LoginWindow(OpenParams params);
    ~LoginWindow() override;

    // LoginViewModel::Delegate
    void closeWindow() override;
    void setSmsCode(std::string code) override;
    void setAutoLoginChecked(bool checked) override;
    void setAgreeProtocolChecked(bool checked) override;
    void setPhone(std::string phone) override;
    void showLoading(bool show) override;
    void startSmsCountDown(int seconds) override;
    void setSmsBtnDisabled(bool disabled) override;
    void reloginWithCancelDeletion() override;

public Q_SLOTS:
    // Checks the phone and the agreement, then asks for a code.
    void onSmsBtnClicked();
    // Checks phone, agreement and code in that order, then signs in.
    void onLoginBtnClicked(bool cancelAccountDeletion);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setupUi();
    QWidget* createAgreementRow();
    void onLinkActivated(const QString& link);
    bool checkPhoneAndAgreement();

    std::shared_ptr<LoginViewModel> m_viewModel;
    PhoneLineEdit* m_phone = nullptr;
    SmsLineEdit* m_sms = nullptr;
    QCheckBox* m_autoLogin = nullptr;
    QCheckBox* m_agreeProtocol = nullptr;
    // Under the agreement box while a request waits for it to be ticked.
    bool m_closing = false;
};
