#pragma once
#include <memory>
#include <string>

#include "DeleteAccountSmsConfirmationViewModel.h"
#include "ZorBaseView.h"

class QLineEdit;
class QTimer;
class UxDefaultButton;

// Scene 1 of account deletion: the user's phone, the deletion code with its
// "Get Captcha" countdown, and the buttons that cancel or submit.
class DeleteAccountSmsConfirmationView : public ZorBaseView, public DeleteAccountSmsConfirmationViewModel::Delegate {
    Q_OBJECT
public:
    // One countdown step, in ms.
    static constexpr int kDefaultCountDownInterval = 1000;

    explicit DeleteAccountSmsConfirmationView(OpenParams params, QWidget* parent = nullptr);
    ~DeleteAccountSmsConfirmationView() override;

    // DeleteAccountSmsConfirmationViewModel::Delegate
    void setPhone(std::string phone) override;
    void setCaptcha(std::string captcha) override;
    void startCountDown(int seconds) override;
    void setCaptchaBtnDisabled(bool disabled) override;
    void showLoading(bool show) override;
    void notifyContinue() override;

    // The length of one countdown step (the product's 1000 ms by default).
    void setCountDownInterval(int ms);
    int countDownInterval() const { return m_countDownInterval; }
    int secondsLeft() const { return m_secondsLeft; }

Q_SIGNALS:
    void sigClose();
    void sigContinue();

public Q_SLOTS:
    void onCountDown();
    void onSubmit();

private:
    void setupUi();
    void updateCaptchaBtnText();

    QLineEdit* m_phoneLdt = nullptr;
    QLineEdit* m_captchaLdt = nullptr;
    UxDefaultButton* m_captchaBtn = nullptr;
    int m_secondsLeft = 0;
    QTimer* m_timer = nullptr;
    std::shared_ptr<DeleteAccountSmsConfirmationViewModel> m_viewModel;
    int m_countDownInterval = kDefaultCountDownInterval;
};
