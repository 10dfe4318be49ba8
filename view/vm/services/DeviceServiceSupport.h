#pragma once
// What the transfer and lending view models share: the SMS captcha of the
// security check, the failure and success toasts, and the guard that lets
// only the newest page request of a list reach its window.
#include <functional>
#include <memory>
#include <string>

#include <QString>

class QObject;

// The part of a window that shows the SMS captcha step.
class SmsCaptchaDelegate {
public:
    virtual void setCaptcha(const QString& captcha) = 0;
    virtual void startCaptchaCountdown(int seconds) = 0;
    virtual void setCaptchaButtonDisabled(bool disabled) = 0;

protected:
    ~SmsCaptchaDelegate() = default;
};

namespace DeviceService {

// Seconds before another code may be asked for when the server names none.
constexpr int kDefaultCaptchaCooldown = 60;
// Country code sent with the account's own number.
inline const std::string kCountryCode = "86";
// Rows per page of every record list.
constexpr int kPageSize = 20;

// A toast in the failure look: refusals, server messages, and the lending
// flow's own success message as well.
void toastFailure(const std::string& text);

// Fetches a rule text from the server-side settings and hands it to show
// while alive lives; a failure leaves the rule as it is.
void fetchRuleText(std::weak_ptr<void> alive, const std::string& group, const std::string& key,
                   std::function<void(const QString&)> show);

// The confirm dialog that tells a step succeeded: no cancel button, the OK
// button highlighted; accepting it runs onAccepted (while context lives).
void showSuccessDialog(QObject* context, const QString& text, std::function<void()> onAccepted);

// Asks the server to send a captcha to phone. The button is disabled while
// the request runs; afterwards it is enabled again, and on success the
// countdown starts (cooldown, or 60 when the server names none) and a code
// the server returned goes into the field. A failure shows the server's
// message. Nothing happens once alive has expired; delegate() may return
// null (the window is gone). The code itself is never logged.
void requestSmsCaptcha(std::weak_ptr<void> alive, std::function<SmsCaptchaDelegate*()> delegate, std::string phone);

// Numbers the page requests of one list: an answer is current only when no
// request of that list was made after it, so a reload makes every answer
// still under way stale.
class LatestRequest {
public:
    int next() { return ++m_serial; }
    bool isCurrent(int serial) const { return serial == m_serial; }

private:
    int m_serial = 0;
};

}
